/* qsim.1: the manual page, from the same option tables as --help. */
#include "completion.h"

namespace qsim::tool {
namespace {

// Text for roff: backslashes and hyphens escaped, no line beginning with a control character.
std::string roff(const std::string &text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // roff takes a line that begins with '.' or an apostrophe for a request and would swallow
        // the text. The zero-width \& in front prevents that: ".so" becomes "\&.so".
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // The flag starts out true so that the very first character is checked, and each newline
        // in the text sets it again.
        lineStart = c == '\n';
    }
    return out;
}

std::string optionHeading(const OptionReference &o) {
    std::string out;
    // The separator goes in before every name but the first: -o and --output give \fB\-o\fR,
    // \fB\-\-output\fR.
    for (const std::string &n : o.names)
        out += (out.empty() ? "" : ", ") + ("\\fB" + roff(n) + "\\fR");
    if (!o.valueName.empty()) out += " \\fI" + roff(o.valueName) + "\\fR";
    return out;
}

std::string optionsSection(const CommandReference &c) {
    std::string out;
    for (const OptionReference &o : c.options) {
        out += ".TP\n" + optionHeading(o) + "\n" + roff(o.description);
        if (o.kind == ValueKind::Choice)
            out += " (" + std::string(o.list ? "comma-separated: " : "one of: ") + [&] {
                std::string v;
                // The values are joined unescaped and pass through roff() once as a whole;
                // escaping them here as well would print stray backslashes.
                for (const std::string &s : o.values) v += (v.empty() ? "" : ", ") + s;
                return roff(v);
            }() + ")";
        out += "\n";
    }
    return out;
}

// A footer: its lines as they stand (examples are indented).
std::string preformatted(const std::string &text) {
    if (text.empty()) return "";
    // .fi counts as a request only at the start of a line, so a newline is added when the text
    // lacks one. The check for empty text above keeps back() valid.
    return ".PP\n.nf\n" + roff(text) + (text.back() == '\n' ? "" : "\n") + ".fi\n";
}

}  // namespace

std::string manPage(const std::vector<CommandReference> &commands, const std::string &version) {
    // The first entry must be qsim itself and the list must not be empty, as front() needs an
    // element. The loop below starts at 1 for the same reason.
    const CommandReference &qsim = commands.front();
    std::string out = ".TH QSIM 1 \"\" \"qsim " + roff(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\nqsim \\- runs and verifies the model Quillet in every form it ships in\n";
    out += ".SH SYNOPSIS\n.B qsim\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fICOMMAND OPTIONS\\fR]\n";
    out += ".SH DESCRIPTION\n" + roff(qsim.description) + "\n";
    out += ".SH OPTIONS\n" + optionsSection(qsim);
    out += ".SH COMMANDS\n";
    for (std::size_t i = 1; i < commands.size(); ++i) {
        const CommandReference &c = commands[i];
        out += ".SS \"qsim " + roff(c.name) + "\"\n" + roff(c.description) + "\n";
        out += optionsSection(c);
        out += preformatted(c.footer);
    }
    out += ".SH NOTES\n" + preformatted(qsim.footer);
    out +=
        ".SH FILES\nqsim finds its plug-ins, the Quillet program and the transport library beside "
        "itself, or in \\fB\\-\\-plugin\\-dir\\fR or \\fBQSIM_PLUGIN_DIR\\fR.\n";
    return out;
}

}  // namespace qsim::tool
