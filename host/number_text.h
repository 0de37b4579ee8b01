/* Numbers as text, one way for every message, trace, report and result file of the host and its
 * tools: the shortest text that reads back to the same bits. */
#ifndef QUILLET_HOST_NUMBER_TEXT_H
#define QUILLET_HOST_NUMBER_TEXT_H

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qsim {

namespace number_text_detail {

// "nan" or "-nan", with the payload below the quiet bit as "(0x...)" when it has one: strtod and
// strtof read each back to the same bits.
inline std::string nanText(bool negative, std::uint64_t payload) {
    std::string text = negative ? "-nan" : "nan";
    if (payload != 0) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "(0x%llx)", static_cast<unsigned long long>(payload));
        text += hex;
    }
    return text;
}

// Written as a user writes times and values: 0.001, not 0.0010000000000000000208; 0.0001 and
// 100000, not 1e-04 and 1e+05. Only magnitudes outside [1e-6, 1e16) take an exponent.
inline std::string finiteText(double v) {
    char text[40];  // the longest fixed form in that range, -0.0000012345678901234567, takes 25
    const double magnitude = std::fabs(v);
    const bool fixed = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e16);
    const auto r = fixed ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed)
                         : std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace number_text_detail

// The shortest text that reads back as v: "1e-07", "0.001", "100000", "inf", "-inf", "nan",
// "-nan", "nan(0x1)".
inline std::string numberText(double v) {
    if (std::isnan(v)) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return number_text_detail::nanText((bits >> 63) != 0, bits & 0x7FFFFFFFFFFFFull);
    }
    return number_text_detail::finiteText(v);
}

// The same for a single: the shortest digits that read back as this float, in the shorter of
// the fixed and the exponent form ("1e-05", "0.0001"), as the signal files have always had them.
inline std::string numberText(float v) {
    if (std::isnan(v)) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        return number_text_detail::nanText((bits >> 31) != 0, bits & 0x3FFFFFu);
    }
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace qsim

#endif  // QUILLET_HOST_NUMBER_TEXT_H
