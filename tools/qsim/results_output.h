// Writing a command's result files and plot into its output folder, and naming them.
#ifndef QUILLET_TOOLS_QSIM_RESULTS_OUTPUT_H
#define QUILLET_TOOLS_QSIM_RESULTS_OUTPUT_H

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qsim::tool {

// Writes the files (CSV, MAT) and, unless noPlot, the plot; reports failures on stderr and
// lists what was written on stdout. Returns 0 when the files were written, else 1; a plot that
// cannot be drawn is a warning that names the cause.
using WriteFiles =
    std::function<bool(std::vector<std::filesystem::path> &written, std::string &error)>;
using WritePlot = std::function<bool(std::filesystem::path &png, std::string &error)>;
int writeResults(const std::filesystem::path &dir, const WriteFiles &files, const WritePlot &plot,
                 bool noPlot);

}  // namespace qsim::tool

#endif  // QUILLET_TOOLS_QSIM_RESULTS_OUTPUT_H
