/* The --threads option of sweep and accuracy: 0 for every core, else at most one thread per
 * core (more only share the cores and add overhead). */
#ifndef QUILLET_TOOLS_QSIM_THREAD_COUNT_H
#define QUILLET_TOOLS_QSIM_THREAD_COUNT_H

#include <optional>
#include <string>

namespace qsim::tool {

// nullopt when threads is allowed, else the message naming the cap.
std::optional<std::string> checkThreadCount(unsigned threads);

}  // namespace qsim::tool

#endif
