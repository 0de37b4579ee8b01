/* qsim verify: the three modes and the direct in-process call on the same input, compared bit
 * for bit, with accuracy against the exact function, results files and a plot. */
#ifndef QUILLET_TOOLS_QSIM_VERIFY_COMMAND_H
#define QUILLET_TOOLS_QSIM_VERIFY_COMMAND_H

#include <optional>
#include <string>

#include "run_command.h"

namespace CLI {
class App;
}

namespace qsim::tool {

struct VerifyOptions {
    RunOptions run;         // input, times, protocol, plug-in folder, XIL settings
    std::string outputDir;  // empty = qsim-verify-<timestamp>
    bool noPlot = false;    // --no-plot: skip the PNG
    std::string targets;    // --targets: PIL targets instead of the three modes ("" = modes)
    std::string nanPolicy = "exact";  // --nan-policy: exact | any (NaN bits not compared)
    std::string json;                 // --json: the summary as JSON ("" = not written)
    std::string junit;                // --junit: JUnit XML, one test case per mode and target
    std::string report;               // --report: folder for report.html ("" = not written)
};

CLI::App *addVerifyCommand(CLI::App &app, VerifyOptions &opts);
// 0 when every mode ran and matches the direct call bit for bit and the results were written;
// 1 otherwise; 2 for a usage error.
int verifyCommand(const VerifyOptions &opts);

}  // namespace qsim::tool

#endif
