/* The option tables read back from CLI11's App objects. */
#include "command_reference.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "deferred_options.h"
#include "host/xil/pil_targets.h"
#include "modes.h"

namespace qsim::tool {
namespace {

// Options whose value is a path: files, or folders.
const std::map<std::string, ValueKind> kPathOptions = {
    {"--input", ValueKind::File},
    {"--output", ValueKind::File},
    {"--json", ValueKind::File},
    {"--junit", ValueKind::File},
    {"--save-state", ValueKind::File},
    {"--load-state", ValueKind::File},
    {"--output-dir", ValueKind::Directory},
    {"--report", ValueKind::Directory},
    {"--plugin-dir", ValueKind::Directory},
    {"--target-files-dir", ValueKind::Directory},
};

// The names come from the target table itself, so a target added there reaches the completion
// scripts and the manual page without a change here.
std::vector<std::string> targetNames() {
    std::vector<std::string> names;
    for (const xil::TargetInfo &t : xil::targetTable()) names.push_back(t.name);
    return names;
}

// The members of an IsMember check, from its description "{a,b,c}".
std::vector<std::string> members(const CLI::Option &option) {
    // The result stays empty when the type name has no braces, which leaves the option's kind as
    // it was.
    std::vector<std::string> values;
    // CLI11 appends a check's description to the type name, so the set can follow other text:
    // "TEXT:{bash,zsh}" is cut to "bash,zsh" and split into two values.
    std::string text = option.get_type_name();
    const std::size_t open = text.find('{'), close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return values;
    text = text.substr(open + 1, close - open - 1);
    std::size_t start = 0;
    // The bound includes the end of the text: after a trailing comma start equals the size, and
    // the last pass yields an empty value, which is dropped.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string value = text.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!value.empty()) values.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values;
}

// Fills the record in steps that override each other: a path option from the table, then a fixed
// set of values, which turns any kind into Choice. The option needs at least one name, which
// describe() ensures by skipping positionals.
OptionReference describeOption(const CLI::Option &option, const std::string &command) {
    OptionReference o;
    for (const std::string &s : option.get_snames()) o.names.push_back("-" + s);
    for (const std::string &l : option.get_lnames()) o.names.push_back("--" + l);
    o.description = option.get_description();
    // An option that can stand without a value counts as a flag too; its kind stays None and its
    // valueName empty.
    if (option.get_expected_min() == 0) return o;  // a flag
    // Long names are appended after the short ones, so this is a long name whenever the option has
    // one. The comparisons below and the substr(2) further down rely on that.
    const std::string name = o.names.back();
    o.kind = ValueKind::Text;
    if (auto path = kPathOptions.find(name); path != kPathOptions.end()) o.kind = path->second;
    o.values = members(option);
    if (name == "--target") o.values = targetNames();
    if (name == "--targets") {
        o.values = targetNames();
        // "all" is accepted besides the names in the table, so it is put in front of them.
        o.values.insert(o.values.begin(), "all");
        o.list = true;
    }
    if (name == "--modes") {
        // The same option takes different modes by command, which is why the command's name is
        // passed down to here.
        o.values = modeNames(command == "sweep" ? kListedMode : kVerifyMode);
        o.list = true;
    }
    if (!o.values.empty()) o.kind = ValueKind::Choice;
    switch (o.kind) {
        case ValueKind::File:
            o.valueName = "FILE";
            break;
        case ValueKind::Directory:
            o.valueName = "DIR";
            break;
        default: {
            // Drops the two dashes and makes a placeholder of the rest: "--stop-time" becomes
            // "STOP_TIME".
            o.valueName = name.substr(2);
            std::replace(o.valueName.begin(), o.valueName.end(), '-', '_');
            for (char &c : o.valueName) c = static_cast<char>(std::toupper(c));
        }
    }
    return o;
}

CommandReference describe(const CLI::App &app, const std::string &name) {
    CommandReference c;
    c.name = name;
    c.description = app.get_description();
    c.footer = app.get_footer();
    for (const CLI::Option *option : app.get_options()) {
        if (option->get_lnames().empty() && option->get_snames().empty()) continue;  // positional
        c.options.push_back(describeOption(*option, name));
    }
    return c;
}

}  // namespace

std::vector<CommandReference> describeCommands(CLI::App &app) {
    // Must come before the tables are read: a command that was not chosen still has its options
    // waiting and would be described without them.
    addAllDeferred();
    std::vector<CommandReference> commands{describe(app, "")};
    // With a filter argument, even an empty one, CLI11 returns the declared subcommands; without
    // one it would return just those parsed.
    for (const CLI::App *sub : app.get_subcommands({})) {
        if (sub->get_group().empty()) continue;  // hidden
        CommandReference c = describe(*sub, sub->get_name());
        // The positional word of `qsim completion SHELL`.
        if (c.name == "completion") c.footer = "SHELL is bash or zsh. " + c.footer;
        commands.push_back(std::move(c));
    }
    return commands;
}

}  // namespace qsim::tool
