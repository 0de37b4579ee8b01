/* qsim sweep --target NAME with --exhaustive or --range: the on-target sweep (target_sweep.h)
 * of the target's sweep program, compared with the host's direct call. */
#ifndef QSIM_TOOL_TARGET_SWEEP_COMMAND_H
#define QSIM_TOOL_TARGET_SWEEP_COMMAND_H

#include <optional>
#include <string>

#include "sweep_shard.h"

namespace qsim::tool {

struct TargetSweepOptions {
    std::string target;
    std::optional<std::string> range;  // "FIRST:LAST" in bit patterns; else all 2^32
    unsigned threads = 0;              // sweep programs at once (0 = every core)
    std::string nanPolicy = "exact";   // "any": NaN-only differences pass
    std::string pluginDir;             // searched first for the target's sweep program
    std::string junit;                 // JUnit XML of the verdict ("" = not written)
    std::string json;                  // --json: the summary as JSON ("" = not written)
    SweepShard shard;                  // the part of the range swept
    double timeoutSeconds = 10.0;      // --xil-timeout: a program silent this long is stopped
};

// 0 when every input's output is the host's bit for bit (or differs only in NaNs and
// nanPolicy is "any"), 1 otherwise, 2 for a usage error (unknown target, missing emulator or
// program, bad range).
int targetSweepCommand(const TargetSweepOptions &opts);

// FIRST:LAST, each a bit pattern in hexadecimal (0x prefix optional) or decimal, FIRST <= LAST.
std::optional<std::string> parseSweepRange(const std::string &text, std::uint32_t &first,
                                           std::uint32_t &last);

}  // namespace qsim::tool

#endif
