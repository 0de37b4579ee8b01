// A command's options added once the command is chosen on the command line, before its own
// arguments are parsed. Building CLI11's options for every command costs more than the rest of
// qsim's start-up, and a run uses one command: qsim --help builds none of them.
#ifndef QUILLET_TOOLS_QSIM_DEFERRED_OPTIONS_H
#define QUILLET_TOOLS_QSIM_DEFERRED_OPTIONS_H

#include <CLI/CLI.hpp>

#include <functional>

namespace qsim::tool {

// Runs add when command is chosen; additions to one command run in the order they were made.
void addWhenChosen(CLI::App &command, std::function<void()> add);

// Runs every addition still waiting, for every command: the whole option tables, for the shell
// completion and the manual page.
void addAllDeferred();

}  // namespace qsim::tool

#endif  // QUILLET_TOOLS_QSIM_DEFERRED_OPTIONS_H
