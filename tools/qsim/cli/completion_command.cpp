/*
 * Declares the two commands that print text generated from qsim's own option tables, and runs
 * whichever was parsed. Both take the records from describeCommands() and differ just in the
 * writer that formats them.
 */
#include "completion_command.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "command_reference.h"
#include "completion.h"
#include "deferred_options.h"
#include "exit_status.h"
#include "version_info.h"

namespace qsim::tool {

void addCompletionCommands(CLI::App &app, CompletionCommands &c) {
    c.completion = app.add_subcommand(
        "completion", "Print a shell completion script: qsim completion bash (or zsh)");
    // The callback keeps a reference to c, which must therefore outlive the parsing of the command
    // line.
    addWhenChosen(*c.completion, [&c] {
        c.completion->add_option("shell", c.shell, "bash or zsh")
            ->required()
            ->check(CLI::IsMember({"bash", "zsh"}));
    });
    c.completion->footer(
        "Examples:\n  source <(qsim completion bash)\n"
        "  qsim completion zsh > ~/.zfunc/_qsim\n"
        "An installed qsim has it in share/bash-completion/completions/qsim already.");
    c.manPage = app.add_subcommand("man-page", "Print the manual page qsim.1 (roff)");
    c.manPage->group("");  // for the build, which installs it
}

int completionCommand(CLI::App &app, const CompletionCommands &c) {
    const std::vector<CommandReference> commands = describeCommands(app);
    if (c.manPage->parsed())
        std::cout << manPage(commands, versionInfo().version);
    else if (c.shell == "zsh")
        std::cout << zshCompletion(commands);
    else
        std::cout << bashCompletion(commands);
    // Flushing first brings a failed write to light, such as on a full disk, so that it changes
    // the exit status.
    std::cout.flush();
    return std::cout ? kExitSuccess : kExitFailed;
}

}  // namespace qsim::tool
