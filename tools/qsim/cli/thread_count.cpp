/* The --threads option's cap. */
#include "thread_count.h"

#include "parallel.h"

namespace qsim::tool {

// Compares the requested count with the machine's core count and words the refusal; 0 is never
// above the cap, so it passes.
std::optional<std::string> checkThreadCount(unsigned threads) {
    const unsigned cores = qsim::analysis::defaultThreadCount();
    if (threads <= cores) return std::nullopt;
    return "--threads " + std::to_string(threads) + ": at most " + std::to_string(cores) +
           " (the cores of this machine; more threads only share them); 0 = every core";
}

}  // namespace qsim::tool
