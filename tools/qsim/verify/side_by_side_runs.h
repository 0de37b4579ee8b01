/* Runs of one input in several modes or targets at once, each in a child qsim of its own: the
 * XIL host services are process-wide (one set of host functions, one application, one stop
 * hook), so two runs in one qsim would share them. Each child is `qsim run` in its own process
 * group with a private folder for its input, output and summary; at most one child per core
 * runs at a time, and a stop request reaches every running child, which ends its run in order. */
#ifndef QUILLET_TOOLS_QSIM_SIDE_BY_SIDE_RUNS_H
#define QUILLET_TOOLS_QSIM_SIDE_BY_SIDE_RUNS_H

#include <functional>
#include <string>
#include <vector>

#include "run_command.h"

namespace qsim::tool {

struct SideBySideRun {
    RunOptions options;  // mode, target and everything else of the run
    std::string label;   // for messages
};

struct SideBySideResult {
    std::string error;  // why the run did not complete ("" when it did)
    ModeRunResult run;  // log of a completed run; steps, wall time and whether it started always
};

// Runs each of runs on perStep (one input per step), at most limit at a time (0: one per core);
// started(i) and ended(i) are called as run i starts and ends. When a stop is requested no
// further run starts and the running ones are asked to stop; the results are then incomplete.
std::vector<SideBySideResult> runSideBySide(const std::vector<SideBySideRun> &runs,
                                            const InputSignal &perStep, unsigned limit,
                                            const std::function<void(size_t)> &started,
                                            const std::function<void(size_t)> &ended);

}  // namespace qsim::tool

#endif
