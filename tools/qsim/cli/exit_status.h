/* qsim's exit statuses and its one way of ending a command on a usage error. */
#ifndef QUILLET_TOOLS_QSIM_EXIT_STATUS_H
#define QUILLET_TOOLS_QSIM_EXIT_STATUS_H

#include <string>
#include <string_view>

namespace qsim::tool {

// What qsim's exit status says; an interrupted command ends with 128 + the signal's number
// (interruptExitStatus in host/interrupt.h).
enum ExitStatus : int {
    kExitSuccess = 0,  // the command did what was asked; every verdict passed
    kExitFailed = 1,   // the run or a verdict failed
    kExitUsage = 2,    // usage or file error, found before the run where it can be
};

// Logs message with the pointer to 'qsim <command> --help' ('qsim --help' for no command) and
// answers kExitUsage.
int usageError(std::string_view command, const std::string &message);

}  // namespace qsim::tool

#endif
