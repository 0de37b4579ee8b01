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

namespace {
template <typename T>
std::string shortestText(T x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char text[40];
    // Without exponent in the range users write numbers in (0.0001 and 100000, not 1e-04 and
    // 1e+05); the longest such double, -0.0000012345678901234567, takes 25 characters.
    const T magnitude = std::fabs(x);
    const bool fixed = magnitude == 0 || (magnitude >= T(1e-6) && magnitude < T(1e16));
    auto result = fixed ? std::to_chars(text, text + sizeof text, x, std::chars_format::fixed)
                        : std::to_chars(text, text + sizeof text, x);
    return std::string(text, result.ptr);
}
}  // namespace

std::string shortest(float x) { return shortestText(x); }
std::string shortest(double x) { return shortestText(x); }

std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace qsim::analysis
