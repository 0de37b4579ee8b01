// Runs gnuplot on a script file. The script and its data files sit in one folder; gnuplot runs
// with that folder as its working directory and is started with an argument vector (no shell),
// so the script refers to its files by plain names of our own and no outside text becomes part
// of a command.
#ifndef QUILLET_TOOLS_ANALYSIS_GNUPLOT_H
#define QUILLET_TOOLS_ANALYSIS_GNUPLOT_H

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/expected.h"
#include "host/interrupt.h"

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

// A private folder beside a command's results for one plot's script, data files and gnuplot's
// log: only the finished image moves into the results folder (keep), the rest is removed with
// the folder when the scratch is dropped.
class PlotScratch {
public:
    // Creates dir/.plot-XXXXXX; check ok() (error() says why not).
    explicit PlotScratch(const std::filesystem::path &dir);
    ~PlotScratch();
    PlotScratch(const PlotScratch &) = delete;
    PlotScratch &operator=(const PlotScratch &) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string &error() const { return error_; }
    const std::filesystem::path &path() const { return path_; }
    // Checks that image (a file name in the scratch folder) is a PNG and renames it into dir:
    // its new path, or why it cannot be kept.
    Expected<std::filesystem::path, std::string> keep(const std::string &image,
                                                      const std::filesystem::path &dir);

private:
    std::filesystem::path path_;
    std::string error_;
    std::optional<qsim::RemovedOnAbruptEnd> removal_;  // a second stop signal removes it too
};

// A gnuplot single-quoted string literal holding text (quotes doubled, nothing else special);
// for titles and labels that carry text we did not write ourselves.
std::string gnuplotQuote(std::string_view text);

// Whether path holds a PNG image: the 8-byte signature and a header chunk (width, height > 0).
bool isPngFile(const std::filesystem::path &path, unsigned *width = nullptr,
               unsigned *height = nullptr);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_GNUPLOT_H
