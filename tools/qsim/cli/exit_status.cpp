/* qsim's usage errors. */
#include "exit_status.h"

#include "log.h"

namespace qsim::tool {

// Logging and the status are joined so that a caller can end with a single return; the hint
// follows on its own line.
int usageError(std::string_view command, const std::string &message) {
    const std::string help =
        command.empty() ? "qsim --help" : "qsim " + std::string(command) + " --help";
    log::error(message + "\nRun '" + help + "' for usage.");
    return kExitUsage;
}

}  // namespace qsim::tool
