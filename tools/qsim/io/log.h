/* qsim's messages on standard error, by level: errors always, then warnings, notes (info) and
 * debug lines as --log-level or -q/--quiet allow. Standard output carries only results. */
#ifndef QUILLET_TOOLS_QSIM_LOG_H
#define QUILLET_TOOLS_QSIM_LOG_H

#include <optional>
#include <string>
#include <string_view>

namespace qsim::tool::log {

enum class Level { Error, Warning, Info, Debug };

void setLevel(Level level);
bool enabled(Level level);
// "error", "warning", "info" or "debug"; nullopt for anything else.
std::optional<Level> parseLevel(std::string_view name);

void error(const std::string &text);    // "qsim: error: <text>"
void warning(const std::string &text);  // "qsim: warning: <text>"
void info(const std::string &text);     // "qsim: <text>"
void debug(const std::string &text);    // "qsim: debug: <text>"

// Text from outside (file contents, names) as it may appear in a message: bytes that are not
// printable ASCII or part of valid UTF-8 (control characters, stray high bytes) become \xNN.
std::string shown(std::string_view text);

// The same for a document that escapes control characters itself (JSON): only the bytes that
// are not part of valid UTF-8 become \xNN; valid text is unchanged.
std::string validUtf8(std::string_view text);

}  // namespace qsim::tool::log

#endif
