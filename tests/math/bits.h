// Bit-pattern helpers shared by the math and model tests: the single-precision ones from
// tests/support, the Q-format views and hex texts.
#ifndef QUILLET_TESTS_MATH_BITS_H
#define QUILLET_TESTS_MATH_BITS_H

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "float_bits.h"

using qsim::testing::bitsOf;
using qsim::testing::singleOf;

inline int32_t q31_from_bits(uint32_t b) { return static_cast<int32_t>(b); }
inline int16_t q15_from_bits(uint16_t b) { return static_cast<int16_t>(b); }

inline std::string hex32(uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%08X", v);
    return s;
}

inline std::string hex16(uint16_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%04X", v);
    return s;
}

#endif  // QUILLET_TESTS_MATH_BITS_H
