/* qsim's commands and options as plain records, read from the same CLI11 tables that --help
 * prints: the source of the shell completion scripts and the manual page, so that neither can
 * drift from the options qsim takes. */
#ifndef QSIM_TOOL_COMMAND_REFERENCE_H
#define QSIM_TOOL_COMMAND_REFERENCE_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace qsim::tool {

enum class ValueKind { None, Text, File, Directory, Choice };

struct OptionReference {
    std::vector<std::string> names;  // "-q", "--quiet"
    std::string description;
    std::string valueName;  // "MODE", "FILE", ... (empty for a flag)
    ValueKind kind = ValueKind::None;
    std::vector<std::string> values;  // Choice: what the option takes
    bool list = false;                // a comma-separated list of the values
};

struct CommandReference {
    std::string name;  // empty for qsim itself
    std::string description;
    std::string footer;
    std::vector<OptionReference> options;
};

// qsim itself first, then every visible command; adds every command's deferred options first.
std::vector<CommandReference> describeCommands(CLI::App &app);

}  // namespace qsim::tool

#endif
