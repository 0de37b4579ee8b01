// The six sine/cosine routines with the default records, on known angles.
#include <gtest/gtest.h>

#include "bits.h"
#include "sin_cos.h"

namespace {

// One row is a routine, its input and its result, the last two as bit patterns. The function
// pointer lets sine and cosine share a table and a loop.
struct FloatCase {
    const char *name;
    float (*fn)(float, const sin_coefs_float *);
    uint32_t x, expected;
};

// The results are those of the polynomial, not the nearest floats to the true values: 0x3F800005
// is five steps of 2^-23 above 1.0. The rows at pi and pi/2 aren't zero because the float inputs
// miss those angles. The float for pi is about 8.74e-8 too large, so its sine is about -8.74e-8,
// or 0xB3BBBBE1, and the cosine at pi/2 is half of that.
const FloatCase kFloatCases[] = {
    {"sin_float", sin_float, 0x3727C5AC, 0x3727C5AC},  // 1e-5: small argument, returned as is
    {"sin_float", sin_float, 0x80000000, 0x80000000},  // -0.0 keeps its sign
    {"sin_float", sin_float, 0x00000000, 0x00000000},
    {"sin_float", sin_float, 0x38FFFFFF, 0x38FFFFFF},  // just below 2^-13
    {"sin_float", sin_float, 0x39000000, 0x39000000},  // 2^-13: polynomial, same value
    {"sin_float", sin_float, 0x3F800000, 0x3F576AAD},  // 1.0
    {"sin_float", sin_float, 0xBF000000, 0xBEF5775F},  // -0.5
    {"sin_float", sin_float, 0x40400000, 0x3E1081C5},  // 3.0, folded
    {"sin_float", sin_float, 0x3FC90FDB, 0x3F800005},  // pi/2: peak above 1.0
    {"sin_float", sin_float, 0x40490FDB, 0xB3BBBBE1},  // pi: the correction shows
    {"cos_float", cos_float, 0x3F800000, 0x3F0A5151},  // 1.0
    {"cos_float", cos_float, 0xBF000000, 0x3F60A945},  // -0.5
    {"cos_float", cos_float, 0x3F000000, 0x3F60A945},  // 0.5
    {"cos_float", cos_float, 0x40400000, 0xBF7D704A},  // 3.0
    {"cos_float", cos_float, 0x00000000, 0x3F800005},  // 0: peak above 1.0
    {"cos_float", cos_float, 0x40490FDB, 0xBF800005},  // pi
    {"cos_float", cos_float, 0x3FC90FDB, 0xB33BBBE1},  // pi/2: the correction shows
};

TEST(SinCosFloat, KnownAngles) {
    for (const FloatCase &c : kFloatCases) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex32(c.x) + ")");
        // The bit comparison is what makes the -0.0 row meaningful, since a float comparison would
        // accept 0.0 there.
        EXPECT_EQ(hex32(bitsOf(c.fn(singleOf(c.x), &SIN_COEFS_FLOAT_DEFAULT))), hex32(c.expected));
    }
}

// The patterns are unsigned because 0x80000000 doesn't fit an int32_t and would be a narrowing
// error inside the braces of the table.
struct Q31Case {
    const char *name;
    int32_t (*fn)(int32_t, const sin_coefs_q31 *);
    uint32_t x, expected;
};

// An input x stands for the angle pi * x / 2^31, so 0x20000000 is pi/4. Its result is 0x5A827E94
// where the exact sine rounds to 0x5A82799A, a gap of 1274 steps or about 6e-7. A row must
// therefore be taken from the routine's arithmetic, not from a better sine.
const Q31Case kQ31Cases[] = {
    {"sin_q31", sin_q31, 0x00000000, 0x00000000},
    {"sin_q31", sin_q31, 0x80000000, 0x00000000},  // -pi
    {"sin_q31", sin_q31, 0x40000000, 0x7FFFFFFF},  // pi/2: saturated, then negated
    {"sin_q31", sin_q31, 0xC0000000, 0x80000000},  // -pi/2: exactly -1.0
    {"sin_q31", sin_q31, 0x20000000, 0x5A827E94},  // pi/4
    {"sin_q31", sin_q31, 0x60000000, 0x5A827E94},  // 3pi/4
    {"sin_q31", sin_q31, 0x00000001, 0x00000004},
    {"sin_q31", sin_q31, 0xFFFFFFFF, 0xFFFFFFFC},
    {"sin_q31", sin_q31, 0x7FFFFFFF, 0x00000004},
    {"sin_q31", sin_q31, 0x12345678, 0x374E9DA6},
    {"cos_q31", cos_q31, 0x00000000, 0x7FFFFFFF},
    {"cos_q31", cos_q31, 0x40000000, 0x00000000},
    {"cos_q31", cos_q31, 0xC0000000, 0x00000000},
    {"cos_q31", cos_q31, 0x80000000, 0x80000000},
    {"cos_q31", cos_q31, 0x7FFFFFFF, 0x80000000},
    {"cos_q31", cos_q31, 0x60000000, 0xA57D816C},
    {"cos_q31", cos_q31, 0x12345678, 0x736F3296},
};

TEST(SinCosQ31, KnownAngles) {
    for (const Q31Case &c : kQ31Cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex32(c.x) + ")");
        EXPECT_EQ(hex32(static_cast<uint32_t>(c.fn(q31_from_bits(c.x), &SIN_COEFS_Q31_DEFAULT))),
                  hex32(c.expected));
    }
}

struct Q15Case {
    const char *name;
    int16_t (*fn)(int16_t, const sin_coefs_q15 *);
    uint16_t x, expected;
};

// These rows can't be had by cutting the Q31 rows to 16 bits: the cosine of 0x1234 is 0x7370,
// while that of 0x12345678 in the Q31 table starts with 0x736F.
const Q15Case kQ15Cases[] = {
    {"sin_q15", sin_q15, 0x0000, 0x0000}, {"sin_q15", sin_q15, 0x4000, 0x7FFF},
    {"sin_q15", sin_q15, 0xC000, 0x8000}, {"sin_q15", sin_q15, 0x8000, 0x0000},
    {"sin_q15", sin_q15, 0x2000, 0x5A83}, {"sin_q15", sin_q15, 0x0001, 0x0004},
    {"sin_q15", sin_q15, 0x1234, 0x374E}, {"sin_q15", sin_q15, 0xBEEF, 0x800C},
    {"cos_q15", cos_q15, 0x0000, 0x7FFF}, {"cos_q15", cos_q15, 0x4000, 0x0000},
    {"cos_q15", cos_q15, 0x8000, 0x8000}, {"cos_q15", cos_q15, 0x7FFF, 0x8000},
    {"cos_q15", cos_q15, 0x6000, 0xA57D}, {"cos_q15", cos_q15, 0x1234, 0x7370},
};

TEST(SinCosQ15, KnownAngles) {
    for (const Q15Case &c : kQ15Cases) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex16(c.x) + ")");
        // The cast to uint16_t keeps a negative result at four hex digits, in the form of the
        // expected value.
        EXPECT_EQ(hex16(static_cast<uint16_t>(c.fn(q15_from_bits(c.x), &SIN_COEFS_Q15_DEFAULT))),
                  hex16(c.expected));
    }
}

}  // namespace
