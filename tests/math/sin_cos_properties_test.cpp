// Properties of the sine/cosine routines that hold bit for bit by their
// construction: quarter-turn identities, symmetry, NaN propagation, and the
// default coefficient records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "bits.h"
#include "q15_primitives.h"
#include "q31_primitives.h"
#include "sin_cos.h"

namespace {

// Each coefficient is compared by bit pattern, so a change in the last bit fails even where the
// decimal value looks the same. The fixed-point ones are cast to the unsigned type of their own
// width first: k2 of the Q15 record is -21165, which reads as 0xAD53.
TEST(DefaultRecords, BitPatterns) {
    EXPECT_EQ(hex32(bitsOf(SIN_COEFS_FLOAT_DEFAULT.k0)), hex32(0xB941DCB9));
    EXPECT_EQ(hex32(bitsOf(SIN_COEFS_FLOAT_DEFAULT.k1)), hex32(0x3C082EA2));
    EXPECT_EQ(hex32(bitsOf(SIN_COEFS_FLOAT_DEFAULT.k2)), hex32(0xBE2AA7C0));
    EXPECT_EQ(hex32(static_cast<uint32_t>(SIN_COEFS_Q31_DEFAULT.k0)), hex32(0x0002E0F0));
    EXPECT_EQ(hex32(static_cast<uint32_t>(SIN_COEFS_Q31_DEFAULT.k1)), hex32(0xFFB34B4D));
    EXPECT_EQ(hex32(static_cast<uint32_t>(SIN_COEFS_Q31_DEFAULT.k2)), hex32(0x0519822E));
    EXPECT_EQ(hex32(static_cast<uint32_t>(SIN_COEFS_Q31_DEFAULT.k3)), hex32(0xD6A86118));
    EXPECT_EQ(hex32(static_cast<uint32_t>(SIN_COEFS_Q31_DEFAULT.k4)), hex32(0x6487FE1D));
    EXPECT_EQ(hex16(static_cast<uint16_t>(SIN_COEFS_Q15_DEFAULT.k0)), hex16(0xFF72));
    EXPECT_EQ(hex16(static_cast<uint16_t>(SIN_COEFS_Q15_DEFAULT.k1)), hex16(0x0A2C));
    EXPECT_EQ(hex16(static_cast<uint16_t>(SIN_COEFS_Q15_DEFAULT.k2)), hex16(0xAD53));
    EXPECT_EQ(hex16(static_cast<uint16_t>(SIN_COEFS_Q15_DEFAULT.k3)), hex16(0x4910));
    // Field order is part of the record's contract.
    static_assert(sizeof(sin_coefs_float) == 3 * sizeof(float));
    static_assert(sizeof(sin_coefs_q31) == 5 * sizeof(int32_t));
    static_assert(sizeof(sin_coefs_q15) == 4 * sizeof(int16_t));
    // The last field sits directly before the end of each record: k2 at byte 8 of 12 here. A
    // reordering that moves it fails even though the sizes still match.
    EXPECT_EQ(offsetof(sin_coefs_float, k2), 2 * sizeof(float));
    EXPECT_EQ(offsetof(sin_coefs_q31, k4), 4 * sizeof(int32_t));
    EXPECT_EQ(offsetof(sin_coefs_q15, k3), 3 * sizeof(int16_t));
}

const sin_coefs_q15 *const kQ15 = &SIN_COEFS_Q15_DEFAULT;
const sin_coefs_q31 *const kQ31 = &SIN_COEFS_Q31_DEFAULT;
const sin_coefs_float *const kFloat = &SIN_COEFS_FLOAT_DEFAULT;

// The 16-bit range stands for one full turn, so 0xC000 is -pi/2 and the identity is sin(x) = cos(x
// - pi/2). The addition has to wrap: -32768 - 16384 becomes 16384, the same angle one turn on.
TEST(SinCosQ15, CosineIsSineOfShiftedAngleForAllInputs) {
    // The counter is an int because an int16_t can't reach 32768, so the loop would not end.
    for (int i = -32768; i < 32768; ++i) {
        int16_t x = static_cast<int16_t>(i);
        ASSERT_EQ(sin_q15(x, kQ15), cos_q15(q15_add(x, q15_from_bits(0xC000)), kQ15))
            << hex16(uint16_t(x));
    }
}

// The peak shows why the negation must saturate: the sine at -0x4000 is -32768, whose negative
// doesn't fit and becomes 0x7FFF. The input -32768 is left out as it has no positive counterpart.
TEST(SinCosQ15, SineIsOddForAllInputs) {
    // For x > 0 the routine ends in a saturating negation of the result at -x.
    for (int i = 1; i < 32768; ++i) {
        int16_t x = static_cast<int16_t>(i);
        ASSERT_EQ(sin_q15(x, kQ15), q15_neg_sat(sin_q15(q15_neg(x), kQ15))) << hex16(uint16_t(x));
    }
}

TEST(SinCosQ15, StaysCloseToTheSineForAllInputs) {
    const double kQ15Tolerance = 8e-5;  // about 2.6 LSB
    for (int i = -32768; i < 32768; ++i) {
        int16_t x = static_cast<int16_t>(i);
        double angle = std::ldexp(double(i), -15) * M_PI;
        // The saturated peak, 32767/32768, is about 3.1e-5 below 1.0 and so stays within the
        // tolerance.
        ASSERT_NEAR(std::ldexp(double(sin_q15(x, kQ15)), -15), std::sin(angle), kQ15Tolerance) << i;
        ASSERT_NEAR(std::ldexp(double(cos_q15(x, kQ15)), -15), std::cos(angle), kQ15Tolerance) << i;
    }
}

// All powers of two and their neighbours, both signs, then random values.
std::vector<int32_t> q31_sample() {
    std::vector<int32_t> xs = {0, Q31_MIN, Q31_MAX};
    // The exponent stops at 30 because bit 31 alone is Q31_MIN, already in the list. Some values
    // repeat, such as 0 from 1 - 1, which does no harm.
    for (int e = 0; e < 31; ++e)
        for (int32_t d : {-1, 0, 1}) {
            int32_t v = q31_add(static_cast<int32_t>(1u << e), d);
            xs.push_back(v);
            xs.push_back(q31_neg(v));
        }
    // The fixed seed gives the same inputs in each run, so a failing value can be reproduced.
    std::mt19937 gen(0x5151u);
    for (int i = 0; i < 3000000; ++i) xs.push_back(static_cast<int32_t>(gen()));
    return xs;
}

TEST(SinCosQ31, CosineIsSineOfShiftedAngle) {
    for (int32_t x : q31_sample())
        ASSERT_EQ(sin_q31(x, kQ31), cos_q31(q31_add(x, q31_from_bits(0xC0000000)), kQ31))
            << hex32(uint32_t(x));
}

TEST(SinCosQ31, SineIsOdd) {
    for (int32_t x : q31_sample()) {
        // Negative inputs are exercised through the call at -x. Q31_MIN is skipped because its
        // negative can't be represented.
        if (x > 0) {
            ASSERT_EQ(sin_q31(x, kQ31), q31_neg_sat(sin_q31(q31_neg(x), kQ31)))
                << hex32(uint32_t(x));
        }
    }
}

// Every 4099th bit pattern over the whole float range, plus both zeros.
std::vector<float> float_sample() {
    std::vector<float> xs = {0.0f, -0.0f};
    // The counter needs 64 bits: a 32-bit one would wrap before reaching the limit. The step
    // yields about 1.05 million values, NaNs and huge magnitudes among them.
    for (uint64_t b = 1; b < (1ull << 32); b += 4099)
        xs.push_back(singleOf(static_cast<uint32_t>(b)));
    return xs;
}

TEST(SinCosFloat, SineIsOddCosineIsEven) {
    for (float x : float_sample()) {
        if (std::isnan(x)) continue;
        SCOPED_TRACE(hex32(bitsOf(x)));
        // Comparing bits rather than floats tells -0.0 from 0.0, which compare equal as numbers.
        ASSERT_EQ(hex32(bitsOf(sin_float(-x, kFloat))), hex32(bitsOf(-sin_float(x, kFloat))));
        ASSERT_EQ(hex32(bitsOf(cos_float(-x, kFloat))), hex32(bitsOf(cos_float(x, kFloat))));
    }
}

TEST(SinCosFloat, StaysCloseToTheSineOnItsDomain) {
    const double kFloatTolerance = 3e-6;
    for (float x : float_sample()) {
        // Written as a negated comparison, this also skips NaN, for which the comparison is false.
        if (!(std::fabs(x) <= 3.1415927f)) continue;
        ASSERT_NEAR(sin_float(x, kFloat), std::sin(double(x)), kFloatTolerance) << hex32(bitsOf(x));
        ASSERT_NEAR(cos_float(x, kFloat), std::cos(double(x)), kFloatTolerance) << hex32(bitsOf(x));
    }
}

TEST(SinCosFloat, NaNInGivesNaNOut) {
    // Quiet and signalling NaNs of both signs. Only NaN-ness is checked below, so the sign and
    // payload of the result are left open here.
    const uint32_t nans[] = {0x7FC00000, 0xFFC00000, 0x7F800001, 0xFF812345, 0x7FFFFFFF};
    for (uint32_t b : nans) {
        float x = singleOf(b);
        EXPECT_TRUE(std::isnan(sin_float(x, kFloat))) << hex32(b);
        EXPECT_TRUE(std::isnan(cos_float(x, kFloat))) << hex32(b);
    }
}

}  // namespace
