/* qsim completion bash|zsh: the shell completion script on standard output; and the hidden
 * qsim man-page, the manual page that the build installs. */
#ifndef QSIM_TOOL_COMPLETION_COMMAND_H
#define QSIM_TOOL_COMPLETION_COMMAND_H

#include <string>

namespace CLI {
class App;
}

namespace qsim::tool {

struct CompletionCommands {
    CLI::App *completion = nullptr;
    CLI::App *manPage = nullptr;
    std::string shell;  // bash or zsh
};

void addCompletionCommands(CLI::App &app, CompletionCommands &commands);
// For whichever of the two was chosen: the script or the page from app's option tables.
int completionCommand(CLI::App &app, const CompletionCommands &commands);

}  // namespace qsim::tool

#endif
