/* qsim verify --targets: the application on each PIL target (and native SIL beside them, for
 * the step rate) against the direct call on the host, in one table with a verdict per target. */
#ifndef QUILLET_TOOLS_QSIM_VERIFY_TARGETS_H
#define QUILLET_TOOLS_QSIM_VERIFY_TARGETS_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/signals.h"
#include "run_command.h"

namespace qsim::tool {

// The targets a --targets value names ("all" or a comma-separated list), or why it names none.
std::optional<std::string> parseTargetList(const std::string &text,
                                           std::vector<std::string> &targets);

// Where the results go besides the table; each path already checked for writing.
struct TargetOutputs {
    std::optional<std::filesystem::path> dir;  // summary, series, MAT-file and plot
    bool noPlot = false;
    std::string json;    // "" = none
    std::string junit;   // "" = none
    std::string report;  // folder for report.html, "" = none
};

// Runs every target on perStep (one input per step of sim), side by side in child qsims (at
// most one per core; a stop request ends them all in order), compares each at the steps in
// compared (where the block has a sample hit), prints the table and writes the outputs; 0 when
// every target ran and is bit-identical (with nanAny, when every one differs at most in NaN bits)
// and every output was written. base must already end where sim ends.
int verifyTargets(const RunOptions &base, const std::vector<std::string> &targets, bool nanAny,
                  const InputSignal &perStep, const SimulationOptions &sim,
                  const std::vector<int64_t> &compared, const TargetOutputs &outputs);

}  // namespace qsim::tool

#endif
