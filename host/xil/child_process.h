/* What every program the host starts shares between fork and exec, and how its end is told. */
#ifndef QUILLET_HOST_XIL_CHILD_PROCESS_H
#define QUILLET_HOST_XIL_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>

namespace qsim::xil {

// In the child right after fork: it dies with the process that forked it (and does not start at
// all when that one is already gone), it runs in its own process group so the terminal's
// signals reach the host only, it starts with no signal blocked, and its standard input is
// /dev/null. Only async-signal-safe calls. Signal dispositions are the caller's to set after.
void prepareChildAfterFork(pid_t parent) noexcept;

// In a child that shares its parent's memory (vfork), before any signal is unblocked: every
// signal the parent catches goes back to its default action, so that no handler of the parent's
// can run in the child and write the parent's memory. Ignored signals stay ignored.
void resetCaughtSignals() noexcept;

// Closes every descriptor from `from` on (async-signal-safe; for the child after fork).
void closeDescriptorsFrom(int from) noexcept;

// "exited with status N" or "was killed by signal N (name)".
std::string describeWaitStatus(int waitStatus);

}  // namespace qsim::xil

#endif
