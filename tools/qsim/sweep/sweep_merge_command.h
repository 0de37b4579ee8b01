/* qsim sweep-merge PART.json...: the parts of one sweep run on several machines, checked to be
 * one whole sweep and put together: the same table, verdict and exit status as the sweep on one
 * machine, and the same result files. */
#ifndef QSIM_TOOL_SWEEP_MERGE_COMMAND_H
#define QSIM_TOOL_SWEEP_MERGE_COMMAND_H

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qsim::tool {

struct SweepMergeOptions {
    std::vector<std::string> parts;  // the parts' --json files
    std::string json;                // the merged summary ("" = not written)
    std::string junit;               // JUnit XML, one case per mode or the target
    std::string report;              // DIR/report.html
};

CLI::App *addSweepMergeCommand(CLI::App &app, SweepMergeOptions &opts);
// 0 when the merged sweep matches everywhere, 1 when it does not (or a result file failed),
// 2 when the parts are not one whole sweep (naming the parts to run) or an option is wrong.
int sweepMergeCommand(const SweepMergeOptions &opts);

}  // namespace qsim::tool

#endif
