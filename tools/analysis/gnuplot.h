// Runs gnuplot on a script file. The script and its data files sit in one folder; gnuplot runs
// with that folder as its working directory and is started with an argument vector (no shell),
// so the script refers to its files by plain names of our own and no outside text becomes part
// of a command.
#ifndef QUILLET_TOOLS_ANALYSIS_GNUPLOT_H
#define QUILLET_TOOLS_ANALYSIS_GNUPLOT_H

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace qsim::analysis {

struct GnuplotRun {
    bool ok = false;
    std::string error;  // what failed, when not ok
};

// Runs `gnuplot scriptName` in dir; gnuplot's own messages go to dir/gnuplot.log. Waits at
// most timeout for it to end, then kills it and reports the timeout. The program is looked up
// in PATH unless QSIM_GNUPLOT names it.
GnuplotRun runGnuplot(const std::filesystem::path &dir, const std::string &scriptName,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A gnuplot single-quoted string literal holding text (quotes doubled, nothing else special);
// for titles and labels that carry text we did not write ourselves.
std::string gnuplotQuote(std::string_view text);

// Whether path holds a PNG image: the 8-byte signature and a header chunk (width, height > 0).
bool isPngFile(const std::filesystem::path &path, unsigned *width = nullptr,
               unsigned *height = nullptr);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_GNUPLOT_H
