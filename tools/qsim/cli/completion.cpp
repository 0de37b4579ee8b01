/* Shell completion scripts for qsim: commands, options, the values of options that take a fixed
 * set, file and folder names where a path is expected. */
#include "completion.h"

namespace qsim::tool {
namespace {

// The separator goes in once out has text, so an empty list gives an empty string and {"a", "b"}
// gives "a b".
std::string joined(const std::vector<std::string> &words, const char *between = " ") {
    std::string out;
    for (const std::string &w : words) out += (out.empty() ? "" : between) + w;
    return out;
}

// Text inside a single-quoted shell word.
std::string singleQuoted(const std::string &text) {
    std::string out;
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes it'\''s. The caller writes the outer quotes.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
}

// A zsh _arguments description: brackets and colons escaped, one line.
std::string zshDescription(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') c = ' ';
        // These characters delimit the parts of an _arguments spec: "range [0:1]" becomes "range
        // \[0\:1\]".
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    // Shell quoting comes last; done earlier, the backslash it adds for a quote would itself be
    // escaped by the loop.
    return singleQuoted(out);
}

// Writes the case branches that complete an option's value, one for each of its names, keyed by
// command and previous word as _qsim joins them: "run:--output) _qsim_files; return ;;". For
// qsim's own options the part before the colon is empty.
std::string bashValueCase(const CommandReference &c, const OptionReference &o) {
    std::string pattern;
    for (const std::string &n : o.names) pattern += (pattern.empty() ? "" : "|") + n;
    std::string action;
    switch (o.kind) {
        case ValueKind::File:
            action = "_qsim_files";
            break;
        case ValueKind::Directory:
            action = "_qsim_dirs";
            break;
        case ValueKind::Choice:
            action =
                std::string(o.list ? "_qsim_list" : "_qsim_words") + " '" + joined(o.values) + "'";
            break;
        default:
            // Free text has nothing to suggest; the empty reply and the return after it keep _qsim
            // from offering option or command names in its place.
            action = "COMPREPLY=()";
            break;
    }
    const std::string command = c.name.empty() ? "" : c.name;
    std::string cases;
    for (const std::string &n : o.names)
        cases += "        " + command + ":" + n + ") " + action + "; return ;;\n";
    return cases;
}

}  // namespace

// Builds the script in order: helpers, the search for the command among the words before the
// cursor, a case for option values, a case for option names, and the fallback. In _qsim_list the
// items already typed become a prefix: for "sil,p" the head is "sil,", "p" is completed, and the
// reply is "sil,pil". No space is added after it, so another comma can follow.
std::string bashCompletion(const std::vector<CommandReference> &commands) {
    std::vector<std::string> names;
    // qsim itself has an empty name, which would put an empty pattern among the command names.
    for (const CommandReference &c : commands)
        if (!c.name.empty()) names.push_back(c.name);
    std::string out =
        "# bash completion for qsim (written by qsim completion bash)\n"
        "_qsim_words() { COMPREPLY=($(compgen -W \"$1\" -- \"$cur\")); }\n"
        "_qsim_list() {  # the last item of a comma-separated list\n"
        "    local head=\"\"\n"
        "    [[ $cur == *,* ]] && head=\"${cur%,*},\"\n"
        "    COMPREPLY=($(compgen -P \"$head\" -W \"$1\" -- \"${cur##*,}\"))\n"
        "    compopt -o nospace 2>/dev/null\n"
        "}\n"
        "_qsim_files() { compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); "
        "}\n"
        "_qsim_dirs() { compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\")); "
        "}\n"
        "_qsim() {\n"
        "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "    local command=\"\" i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case \"${COMP_WORDS[i]}\" in\n"
        "            " +
        joined(names, "|") +
        ") command=\"${COMP_WORDS[i]}\"; break ;;\n"
        "        esac\n"
        "    done\n"
        "    case \"$command:$prev\" in\n";
    // Flags get no branch: the word after a flag is not its value and must go on to the completion
    // of options and commands below.
    for (const CommandReference &c : commands)
        for (const OptionReference &o : c.options)
            if (o.kind != ValueKind::None) out += bashValueCase(c, o);
    out += "    esac\n    local options\n    case \"$command\" in\n";
    for (const CommandReference &c : commands) {
        std::vector<std::string> words;
        for (const OptionReference &o : c.options)
            words.insert(words.end(), o.names.begin(), o.names.end());
        words.push_back("--help");
        // The empty name is written as a quoted empty string, the pattern that matches while no
        // command has been typed.
        out += "        " + std::string(c.name.empty() ? "\"\"" : c.name) + ") options='" +
               joined(words) + "' ;;\n";
    }
    // A word starting with a dash gets option names, even before a command. The shells of the
    // completion command are written out here because describe() leaves positionals out of the
    // records.
    out +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        _qsim_words \"$options\"\n"
        "    elif [[ -z $command ]]; then\n"
        "        _qsim_words '" +
        joined(names) +
        "'\n"
        "    elif [[ $command == completion ]]; then\n"
        "        _qsim_words 'bash zsh'\n"
        "    fi\n"
        "}\n"
        "complete -F _qsim qsim\n";
    return out;
}

// The first record must be qsim itself, as describeCommands() orders them, and the list must not
// be empty: front() supplies the options accepted before a command.
std::string zshCompletion(const std::vector<CommandReference> &commands) {
    std::string out =
        "#compdef qsim\n# zsh completion for qsim (written by qsim completion zsh)\n"
        "_qsim() {\n    local -a commands\n    commands=(\n";
    for (const CommandReference &c : commands)
        if (!c.name.empty()) {
            std::string d;
            // _describe splits each entry at a colon into name and description, so colons within
            // the description are escaped.
            for (char ch : c.description) d += ch == ':' ? std::string("\\:") : std::string(1, ch);
            out += "        '" + c.name + ":" + singleQuoted(d) + "'\n";
        }
    out += "    )\n";
    // Builds the _arguments specs of one record, used for qsim itself and for each command. A flag
    // gets no action and so takes no value; the other kinds add ":message:action".
    auto arguments = [](const CommandReference &c) {
        std::string spec;
        for (const OptionReference &o : c.options) {
            std::string action;
            switch (o.kind) {
                case ValueKind::None:
                    break;
                case ValueKind::File:
                    action = ":file:_files";
                    break;
                case ValueKind::Directory:
                    action = ":folder:_files -/";
                    break;
                case ValueKind::Choice:
                    // A list goes through _sequence, which completes comma-separated items one
                    // after another; a single choice is the plain form "(a b)".
                    action = o.list ? ":" + o.valueName + ":_sequence compadd - " + joined(o.values)
                                    : ":" + o.valueName + ":(" + joined(o.values) + ")";
                    break;
                case ValueKind::Text:
                    // The action of a single space tells _arguments that a value is expected but
                    // that there are no matches to offer.
                    action = ":" + o.valueName + ": ";
                    break;
            }
            // Each name gets a spec of its own, so "-q" and "--quiet" both appear with the same
            // description. The leading backslash and newline continue the shell command line.
            for (const std::string &n : o.names)
                spec += " \\\n            '" + n + "[" + zshDescription(o.description) + "]" +
                        singleQuoted(action) + "'";
        }
        return spec;
    };
    // The first word sets the state to command, later ones to option. The "*::" form narrows words
    // to the remaining arguments, so $words[1] in the inner case is the command's name.
    out += "    _arguments -C" + arguments(commands.front()) +
           " \\\n            '1: :->command' '*:: :->option' && return\n"
           "    case $state in\n"
           "        command) _describe -t commands 'qsim command' commands ;;\n"
           "        option)\n            case $words[1] in\n";
    for (const CommandReference &c : commands) {
        if (c.name.empty()) continue;
        // The shell argument of the completion command is added by hand, as it is not among the
        // options.
        out += "                " + c.name + ") _arguments" + arguments(c) +
               (c.name == "completion" ? " \\\n            '1:shell:(bash zsh)'" : "") + " ;;\n";
    }
    out += "            esac ;;\n    esac\n}\n_qsim \"$@\"\n";
    return out;
}

}  // namespace qsim::tool
