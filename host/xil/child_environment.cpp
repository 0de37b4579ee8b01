/*
 * Filters a null-terminated environment array down to the entries a child gets. childEnvironment()
 * walks the array twice, first for the user's list of extra names, then to copy each entry whose
 * name passes a fixed rule, a prefix or that list. emulatorVariablePrefix() turns a program path
 * into a string of the form the prefix list takes.
 */
#include "host/xil/child_environment.h"

#include <algorithm>
#include <cctype>

namespace qsim::xil {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // Without the size test the subtraction would wrap for a short text and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool passesToChild(std::string_view name, const std::vector<std::string> &prefixes) {
    if (name == "PATH" || name == "TMPDIR" || name == "LANG" || startsWith(name, "LC_"))
        return true;
    // ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS, TSAN_OPTIONS: a sanitized build's runtime.
    if (endsWith(name, "SAN_OPTIONS")) return true;
    // An empty prefix would match every name, and emulatorVariablePrefix() returns one when it
    // finds no usable name.
    for (const std::string &prefix : prefixes)
        if (!prefix.empty() && startsWith(name, prefix)) return true;
    return false;
}

std::vector<std::string> childEnvironment(const char *const *environment,
                                          const std::vector<std::string> &prefixes) {
    // getenv's view: the first entry of a name is its value.
    std::vector<std::string_view> named;
    const std::string passKey = std::string(kPassEnvironmentVariable) + "=";
    for (const char *const *entry = environment; entry && *entry; ++entry) {
        std::string_view list(*entry);
        if (!startsWith(list, passKey)) continue;
        list.remove_prefix(passKey.size());
        while (!list.empty()) {
            // Without a colon find() gives npos, which the minimum turns into the list's length.
            // For "A::B" the names are A and B, as the empty one between is skipped.
            const size_t colon = std::min(list.find(':'), list.size());
            if (colon > 0) named.push_back(list.substr(0, colon));
            // Steps over the colon too, clamped for the last name, which has none after it.
            list.remove_prefix(std::min(colon + 1, list.size()));
        }
        break;
    }
    std::vector<std::string> passed;
    for (const char *const *entry = environment; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        const std::string_view name = text.substr(0, equals);
        // The collected names are views into the environment's strings, so the array must stay
        // unchanged until this loop ends.
        if (passesToChild(name, prefixes) ||
            std::find(named.begin(), named.end(), name) != named.end())
            passed.emplace_back(text);
    }
    return passed;
}

std::string emulatorVariablePrefix(std::string_view program) {
    const size_t slash = program.rfind('/');
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
    program = program.substr(0, program.find('-'));
    std::string prefix;
    for (char c : program) {
        // One character outside letters and digits discards the whole prefix: "run.sh" gives an
        // empty result, while "emu-arm" has been cut to "emu" and gives "EMU_".
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
        prefix += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return prefix.empty() ? prefix : prefix + "_";
}

}  // namespace qsim::xil
