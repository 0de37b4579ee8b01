// Writing a command's result files and plot into its output folder, and naming them.
#ifndef QUILLET_TOOLS_QSIM_RESULTS_OUTPUT_H
#define QUILLET_TOOLS_QSIM_RESULTS_OUTPUT_H

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/expected.h"

namespace qsim::tool {

// Writes the files (CSV, MAT) and, unless noPlot, the plot; reports failures on stderr and
// lists what was written on stdout. Returns 0 when the files were written, else 1; a plot that
// cannot be drawn is a warning that names the cause.
using WriteFiles = std::function<Expected<std::vector<std::filesystem::path>, std::string>()>;
using WritePlot = std::function<Expected<std::filesystem::path, std::string>()>;
int writeResults(const std::filesystem::path &dir, const WriteFiles &files, const WritePlot &plot,
                 bool noPlot);

// verify's --json summary and --junit report, each made and written only when its path is
// given (not empty); failures are reported on stderr. 0 when each asked for was written, else 1.
int writeVerifyReports(const std::string &jsonPath,
                       const std::function<nlohmann::ordered_json()> &summary,
                       const std::string &junitPath, const std::function<std::string()> &junit);

}  // namespace qsim::tool

#endif  // QUILLET_TOOLS_QSIM_RESULTS_OUTPUT_H
