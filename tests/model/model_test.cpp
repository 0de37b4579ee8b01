// The model's entries and its custom output function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../math/bits.h"
#include "../math/reference_vectors.h"
#include "Quillet.h"
#include "sin_cos.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 2*sin_float(u) + 2*cos_float(u) through the library's out-of-line routines,
// each product rounded, then the sum.
float two_sin_plus_two_cos(float in) {
    volatile float two_s = 2.0f * sin_float(in, &SIN_COEFS_FLOAT_DEFAULT);
    volatile float two_c = 2.0f * cos_float(in, &SIN_COEFS_FLOAT_DEFAULT);
    return two_s + two_c;
}

TEST(QuilletModel, DataStartsAtZero) {
    // Each test runs in its own process under ctest; in a plain run of the
    // binary this test comes first, before anything has run the model.
    EXPECT_EQ(hex32(bitsOf(u)), hex32(0));
    EXPECT_EQ(hex32(bitsOf(y)), hex32(0));
}

TEST(QuilletModel, InitializeClearsOutputWhateverTheInput) {
    for (float in : {0.0f, 1.0f, -3.0f, 1e30f, kNaN}) {
        u = in;
        y = 123.0f;
        Quillet_initialize();
        EXPECT_EQ(hex32(bitsOf(y)), hex32(0x00000000));
        EXPECT_EQ(hex32(bitsOf(u)), hex32(bitsOf(in))) << "initialize must not touch u";
    }
}

TEST(QuilletModel, OutputEntryWritesTheCustomOutputAndKeepsNoState) {
    for (float in : {0.0f, -0.0f, 1.0f, -0.5f, 3.0f, -3.1415927f, 1.5707964f, 1e-5f}) {
        SCOPED_TRACE("u = " + hex32(bitsOf(in)));
        u = in;
        Quillet_output(&u, &y);
        EXPECT_EQ(hex32(bitsOf(y)), hex32(bitsOf(custom_output_fcn(in))));
        float first = y;
        Quillet_output(&u, &y);
        EXPECT_EQ(hex32(bitsOf(y)), hex32(bitsOf(first))) << "no hidden state";
        float out = 0.0f;
        custom_block_outputs(&in, &out);
        EXPECT_EQ(hex32(bitsOf(out)), hex32(bitsOf(first)));
        EXPECT_EQ(hex32(bitsOf(u)), hex32(bitsOf(in))) << "the output entry must not touch u";
    }
}

// Every 1021st float bit pattern: custom_output_fcn equals 2*sin + 2*cos of the
// library routines, and 2*(s + c) wherever no product overflows.
TEST(QuilletModel, CustomOutputIsTwiceSinePlusCosine) {
    long compared_with_sum = 0;
    for (uint64_t b = 0; b < (1ull << 32); b += 1021) {
        float in = singleOf(static_cast<uint32_t>(b));
        float got = custom_output_fcn(in);
        float expected = two_sin_plus_two_cos(in);
        if (std::isnan(expected)) {
            ASSERT_TRUE(std::isnan(got)) << hex32(bitsOf(in));
            continue;
        }
        ASSERT_EQ(hex32(bitsOf(got)), hex32(bitsOf(expected))) << "u = " << hex32(bitsOf(in));
        float s = sin_float(in, &SIN_COEFS_FLOAT_DEFAULT);
        float c = cos_float(in, &SIN_COEFS_FLOAT_DEFAULT);
        if (std::isfinite(2.0f * s) && std::isfinite(2.0f * c)) {
            volatile float sum = s + c;
            ASSERT_EQ(hex32(bitsOf(got)), hex32(bitsOf(2.0f * sum))) << "u = " << hex32(bitsOf(in));
            ++compared_with_sum;
        }
    }
    EXPECT_GT(compared_with_sum, 1000000);
}

TEST(QuilletModel, NaNInGivesNaNOut) {
    for (uint32_t b : {0x7FC00000u, 0xFFC00000u, 0x7F800001u}) {
        float out = custom_output_fcn(singleOf(b));
        EXPECT_TRUE(std::isnan(out)) << hex32(b);
    }
}

// Each product is rounded before the sum, with no fused multiply-add. Far
// outside the angle range the products overflow on their own:
// - at -1.0e6 both 2*sin and 2*cos overflow, with opposite signs, so the sum
//   is NaN; fusing either product into the sum gives an infinity instead;
// - at -988203.0 only 2*cos overflows and the exact 2*sin + 2*cos is about
//   3.75e33: fusing 2*cos into the sum, or computing 2*(s + c), gives that
//   finite value instead of +inf.
TEST(QuilletModel, ProductsRoundedBeforeTheSum) {
    float both_overflow = singleOf(0xC9742400);  // -1.0e6
    float cos_overflows = singleOf(0xC97142B0);  // -988203.0
    for (float in : {both_overflow, cos_overflows}) {
        float s = sin_float(in, &SIN_COEFS_FLOAT_DEFAULT);
        float c = cos_float(in, &SIN_COEFS_FLOAT_DEFAULT);
        ASSERT_TRUE(std::isfinite(s) && std::isfinite(c)) << hex32(bitsOf(in));
        ASSERT_TRUE(std::isinf(2.0f * c)) << hex32(bitsOf(in));
    }
    ASSERT_TRUE(std::isinf(2.0f * sin_float(both_overflow, &SIN_COEFS_FLOAT_DEFAULT)));
    ASSERT_TRUE(std::isfinite(2.0f * sin_float(cos_overflows, &SIN_COEFS_FLOAT_DEFAULT)));

    float got = custom_output_fcn(both_overflow);
    EXPECT_TRUE(std::isnan(got)) << "got " << hex32(bitsOf(got));
    EXPECT_EQ(hex32(bitsOf(custom_output_fcn(cos_overflows))), hex32(0x7F800000));
}

TEST(QuilletModel, ReferenceVectorsBitExact) {
    std::vector<ReferenceRow> rows = load_reference_rows(QUILLET_REFERENCE_FILE);
    const double kCustomTolerance = 6e-6;  // twice the float routines' error, plus rounding
    int checked = 0;
    for (const ReferenceRow &r : rows) {
        if (r.routine != "custom_output_fcn") continue;
        SCOPED_TRACE("line " + std::to_string(r.line) + ": u = " + hex32(r.input));
        float in = singleOf(r.input);
        float got = custom_output_fcn(in);
        EXPECT_EQ(hex32(bitsOf(got)), hex32(r.expected));
        if (std::fabs(in) <= 3.1415927f) {
            EXPECT_NEAR(got, r.true_value, kCustomTolerance);
        }
        ++checked;
    }
    EXPECT_GT(checked, 400) << "cannot read " << QUILLET_REFERENCE_FILE;
}

}  // namespace
