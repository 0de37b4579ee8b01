/* qsim's leveled messages. */
#include "log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace qsim::tool::log {
namespace {

// Writes leveled messages to standard error and makes outside text printable for them. The four
// message functions go through write, which drops what the current level does not allow and puts
// out the rest under a mutex; the level itself is atomic and needs no lock. shown and validUtf8
// share escaped, which asks utf8Length which high bytes may stay. The message functions do not
// escape their text, so callers pass outside text through shown first.
std::atomic<Level> current{Level::Info};
std::mutex writeMutex;

void write(Level at, const char *prefix, const std::string &text) {
    if (!enabled(at)) return;
    std::lock_guard lock(writeMutex);
    std::string line = std::string("qsim: ") + prefix + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The length of the valid UTF-8 sequence of two or more bytes at text[i], or 0.
size_t utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF are continuation bytes, so
    // none of them counts as a lead.
    size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
    // Checked before the loop, which would otherwise read past the end when the text stops inside
    // a sequence.
    if (n == 0 || i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;
    if (lead == 0xED && byte(i + 1) > 0x9F) return 0;
    if (lead == 0xF0 && byte(i + 1) < 0x90) return 0;
    if (lead == 0xF4 && byte(i + 1) > 0x8F) return 0;
    return n;
}

}  // namespace

void setLevel(Level level) { current.store(level); }
// Relies on the order of Level: Error is 0 and so passes at every setting, while at Warning (1) an
// Info message (2) is dropped.
bool enabled(Level level) { return static_cast<int>(level) <= static_cast<int>(current.load()); }

std::optional<Level> parseLevel(std::string_view name) {
    if (name == "error") return Level::Error;
    if (name == "warning") return Level::Warning;
    if (name == "info") return Level::Info;
    if (name == "debug") return Level::Debug;
    return std::nullopt;
}

void error(const std::string &text) { write(Level::Error, "error: ", text); }
void warning(const std::string &text) { write(Level::Warning, "warning: ", text); }
void info(const std::string &text) { write(Level::Info, "", text); }
void debug(const std::string &text) { write(Level::Debug, "debug: ", text); }

namespace {

// Bytes outside printable ASCII and valid UTF-8 as \xNN; control characters too unless kept.
std::string escaped(std::string_view text, bool keepControls) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 || keepControls) && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (size_t n = c >= 0x80 ? utf8Length(text, i) : 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", c);
        out += escape;
        // Only one byte is consumed, so scanning resumes right after a bad lead: the bytes C3 41
        // become \xC3 followed by A.
        ++i;
    }
    return out;
}

}  // namespace

std::string shown(std::string_view text) { return escaped(text, false); }
std::string validUtf8(std::string_view text) { return escaped(text, true); }

}  // namespace qsim::tool::log
