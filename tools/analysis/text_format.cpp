/*
 * Turns bit patterns into fixed-width, zero-padded hex and text into CSV fields, without shared
 * state.
 */
#include "text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qsim::analysis {

std::string hex32(std::uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(bits));
    return text;
}

std::string hex16(std::uint16_t bits) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(bits));
    return text;
}

std::string csvField(std::string_view text) {
    // Plain text is returned unchanged; otherwise quotes are doubled, so a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace qsim::analysis
