/* Numbers in the host's messages and trace. */
#ifndef QUILLET_HOST_NUMBER_TEXT_H
#define QUILLET_HOST_NUMBER_TEXT_H

#include <charconv>
#include <string>

namespace qsim {

// The shortest text that reads back as v: 0.001, not 0.0010000000000000000208; "inf", "nan".
inline std::string numberText(double v) {
    char text[32];  // the longest double, -2.2250738585072014e-308, takes 24
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

}  // namespace qsim

#endif  // QUILLET_HOST_NUMBER_TEXT_H
