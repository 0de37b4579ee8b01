/* Numbers in the host's messages and trace. */
#ifndef QUILLET_HOST_NUMBER_TEXT_H
#define QUILLET_HOST_NUMBER_TEXT_H

#include <charconv>
#include <cmath>
#include <string>

namespace qsim {

// The shortest text that reads back as v, written as a user writes times and values: 0.001, not
// 0.0010000000000000000208; 0.0001 and 100000, not 1e-04 and 1e+05. Only magnitudes outside
// [1e-6, 1e16) take an exponent (1e-07, 1e+16); "inf", "nan".
inline std::string numberText(double v) {
    char text[40];  // the longest fixed form in that range, -0.0000012345678901234567, takes 25
    const double magnitude = std::fabs(v);
    const bool fixed = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e16);
    const auto r = fixed ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed)
                         : std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace qsim

#endif  // QUILLET_HOST_NUMBER_TEXT_H
