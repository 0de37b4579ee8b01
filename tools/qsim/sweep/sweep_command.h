/* qsim sweep: many inputs (all 2^32 bit patterns, or a structured and random sample) through
 * the modes, each output compared bit for bit with the direct in-process call. */
#ifndef QUILLET_TOOLS_QSIM_SWEEP_COMMAND_H
#define QUILLET_TOOLS_QSIM_SWEEP_COMMAND_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_command.h"

namespace CLI {
class App;
}

namespace qsim::tool {

struct SweepCommandOptions {
    bool exhaustive = false;
    std::uint64_t count = 1000000;
    std::vector<std::string> modes;  // empty = normal,modelref (exhaustive) or all three
    unsigned threads = 0;            // 0 = every core (in-process modes)
    std::uint64_t seed = 1;
    std::optional<std::size_t> stepsPerMessage;  // SIL steps per host message; default by protocol
    unsigned silInstances = 4;         // SIL blocks (each with its own Quillet) run in parallel
    RunOptions run;                    // protocol, plug-in folder, XIL settings
    std::string target;                // on-target sweep (with --exhaustive or --range)
    std::optional<std::string> range;  // FIRST:LAST in bit patterns (on-target sweep)
    std::string nanPolicy = "exact";   // on-target sweep: "any" accepts NaN-only differences
    std::string json;                  // --json: the summary as JSON ("" = not written)
    std::string junit;                 // --junit: one JUnit test case per mode ("" = none)
    std::string shard;                 // --shard K/N or auto/N ("" = the whole sweep)
};

CLI::App *addSweepCommand(CLI::App &app, SweepCommandOptions &opts);
// 0 when every mode matches the direct call on every input; 1 otherwise; 2 usage error.
int sweepCommand(const SweepCommandOptions &opts);

}  // namespace qsim::tool

#endif
