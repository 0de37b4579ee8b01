/*
 * Checks the ULP and fixed-point error measures against values worked out by hand. Inputs are
 * mostly bit patterns or powers of two, which makes the expected results exact and lets the tests
 * compare without a tolerance. The distance functions count steps between two floats, while the
 * error functions divide the gap to an exact double by the spacing or LSB at that point.
 */
#include "ulp.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace qa = qsim::analysis;

namespace {

float f(std::uint32_t bits) { return qa::floatFromBits(bits); }

struct DistanceCase {
    const char *what;
    std::uint32_t a, b;
    std::uint64_t distance;
};

TEST(FloatUlpDistance, CountsRepresentableFloatsAcrossSignsAndZeros) {
    // Distance is counted in steps along a line on which both zeros are one point. From 1.0 down
    // to zero takes 0x3F800000 steps, and the same again to -1.0, hence the doubled value.
    const DistanceCase cases[] = {
        {"same value", 0x3F800000, 0x3F800000, 0},
        {"+0 and -0 are one point", 0x00000000, 0x80000000, 0},
        {"next float up", 0x3F800000, 0x3F800001, 1},
        {"across a binade", 0x3F7FFFFF, 0x3F800000, 1},
        {"smallest denormals of opposite sign", 0x00000001, 0x80000001, 2},
        {"-0 to smallest positive denormal", 0x80000000, 0x00000001, 1},
        {"1.0 and -1.0", 0x3F800000, 0xBF800000, 2ull * 0x3F800000},
        {"FLT_MAX to infinity", 0x7F7FFFFF, 0x7F800000, 1},
        {"-inf to +inf", 0xFF800000, 0x7F800000, 2ull * 0x7F800000},
        {"two NaNs with different payloads", 0x7FC00000, 0xFFC00001, 0},
        {"NaN against a number", 0x7FC00000, 0x3F800000, qa::kUlpDistanceNaN},
        {"number against NaN", 0x00000000, 0x7F800001, qa::kUlpDistanceNaN},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qa::floatUlpDistance(f(c.a), f(c.b)), c.distance) << c.what;
        EXPECT_EQ(qa::floatUlpDistance(f(c.b), f(c.a)), c.distance) << c.what << " (swapped)";
    }
}

TEST(FloatUlpSignedDifference, SignFollowsOrderAndNaNPropagates) {
    EXPECT_EQ(qa::floatUlpSignedDifference(f(0x3F800001), f(0x3F800000)), 1.0);
    // For negative floats a larger bit pattern means a smaller value, so one step up in bits gives
    // -1.
    EXPECT_EQ(qa::floatUlpSignedDifference(f(0xBF800001), f(0xBF800000)), -1.0);
    EXPECT_EQ(qa::floatUlpSignedDifference(f(0x00000001), f(0x80000001)), 2.0);
    EXPECT_TRUE(std::isnan(qa::floatUlpSignedDifference(NAN, 1.0f)));
}

TEST(FloatUlpAt, IsTheFloatSpacingAtTheExactMagnitude) {
    EXPECT_EQ(qa::floatUlpAt(1.0), 0x1p-23);
    EXPECT_EQ(qa::floatUlpAt(1.9999), 0x1p-23);
    EXPECT_EQ(qa::floatUlpAt(-2.0), 0x1p-22);
    EXPECT_EQ(qa::floatUlpAt(0.75), 0x1p-24);
    // Spacing stops shrinking here: denormals and zero share the step of 2^-149.
    EXPECT_EQ(qa::floatUlpAt(0x1p-126), 0x1p-149);
    EXPECT_EQ(qa::floatUlpAt(0x1p-130), 0x1p-149);
    EXPECT_EQ(qa::floatUlpAt(0.0), 0x1p-149);
    // The value is beyond the float range, so the spacing stays at that of the largest finite
    // floats, 2^(127-23).
    EXPECT_EQ(qa::floatUlpAt(1e300), 0x1p104);
}

TEST(FloatUlpError, MeasuresAgainstTheExactValue) {
    EXPECT_EQ(qa::floatUlpError(1.0f, 1.0), 0.0);
    EXPECT_EQ(qa::floatUlpError(f(0x3F800001), 1.0), 1.0);
    // The exact value lies halfway between 1.0 and the next float: 2^-24 divided by the spacing
    // 2^-23 is 0.5.
    EXPECT_EQ(qa::floatUlpError(1.0f, 1.0 + 0x1p-24), 0.5);
    // Signs do not matter, and -0 is an exact zero.
    EXPECT_EQ(qa::floatUlpError(-0.0f, 0.0), 0.0);
    EXPECT_EQ(qa::floatUlpError(f(0x80000001), 0x1p-149), 2.0);
    EXPECT_EQ(qa::floatUlpError(NAN, NAN), 0.0);
    EXPECT_EQ(qa::floatUlpError(NAN, 1.0), INFINITY);
    EXPECT_EQ(qa::floatUlpError(1.0f, NAN), INFINITY);
    EXPECT_EQ(qa::floatUlpError(INFINITY, 1.0), INFINITY);
    EXPECT_EQ(qa::floatUlpError(INFINITY, INFINITY), 0.0);
}

TEST(FixedPointLsbError, ScalesByTheFormat) {
    EXPECT_EQ(qa::q31LsbError(0x7FFFFFFF, 1.0), 1.0);  // +1.0 is not representable
    EXPECT_EQ(qa::q31LsbError(INT32_MIN, -1.0), 0.0);
    // In this format 2^-30 is 2^-30 * 2^31 = 2 LSBs, so the raw value 4 is 2 away.
    EXPECT_EQ(qa::q31LsbError(4, 0x1p-30), 2.0);
    EXPECT_EQ(qa::q15LsbError(0x7FFF, 1.0), 1.0);
    // The exact value is -2.5 LSBs, so half LSBs must survive without rounding.
    EXPECT_EQ(qa::q15LsbError(-3, 0x1p-15 * -2.5), 0.5);
}

}  // namespace
