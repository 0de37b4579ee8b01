/* The boards' stack high-water mark, measured by one short PIL run of each board's firmware
 * (qsim run with $QSIM_PIL_STACK_REPORT=1), the boards side by side. */
#ifndef QUILLET_TOOLS_QSIM_STACK_USE_RUN_H
#define QUILLET_TOOLS_QSIM_STACK_USE_RUN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/expected.h"

namespace qsim::tool {

struct StackUse {
    std::uint32_t deepest = 0;  // bytes from the stack's top to the deepest word written
    std::uint32_t size = 0;     // the program stack's size in bytes
};

// The firmware's report line in a run's standard error, if there is one.
std::optional<StackUse> parseStackUseReport(const std::string &errorOutput);

// The steps of the measuring run (--stop-time at the default 1 ms step).
inline constexpr const char *kStackRunStopTime = "0.1";

// Runs each named bare-metal target's firmware once, all at the same time, and answers its
// figures or why there are none, in the order of `targets`. pluginDir is passed on as
// --plugin-dir when not empty. Every run ends within its --xil-timeout.
std::vector<Expected<StackUse, std::string>> measureStackUse(
    const std::vector<std::string> &targets, const std::string &pluginDir);

}  // namespace qsim::tool

#endif
