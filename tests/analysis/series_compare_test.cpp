/*
 * Checks the bitwise comparison of two recorded float series and the accuracy statistics taken
 * against the exact function. The comparison tests start from a four-step fixture, change chosen
 * steps or the length, and look at the mismatch count and the details kept for the first mismatch.
 * Steps are changed through their bit patterns, so the distance in ULPs is known beforehand. The
 * accuracy tests round the exact function to float, shift some results by known ULP counts and
 * check which step is named as the worst.
 */
#include "series_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ulp.h"

namespace qa = qsim::analysis;

namespace {

// The three vectors share one index: step 1 has time 0.001, input 0.5 and expected output 2.7.
// Tests that check first->t or first->u depend on these values.
struct Series {
    std::vector<double> t{0.0, 0.001, 0.002, 0.003};
    std::vector<float> u{0.0f, 0.5f, -1.0f, 2.0f};
    std::vector<float> expected{2.0f, 2.7f, -0.6f, 1.0f};
};

TEST(CompareBits, IdenticalSeriesHaveNoMismatch) {
    Series s;
    auto r = qa::compareBits(s.t, s.u, s.expected, s.expected);
    EXPECT_TRUE(r.identical());
    EXPECT_EQ(r.mismatches, 0u);
    EXPECT_FALSE(r.first.has_value());
    EXPECT_EQ(r.maxUlpDistance, 0u);
}

TEST(CompareBits, ReportsFirstMismatchWithBitsAndCountsAll) {
    Series s;
    auto actual = s.expected;
    // Flipping the lowest bit moves the value by one ULP; adding 3 to the bits of step 3 moves
    // that one by three, which sets maxUlpDistance.
    actual[1] = qa::floatFromBits(qa::floatBits(actual[1]) ^ 1u);
    actual[3] = qa::floatFromBits(qa::floatBits(actual[3]) + 3u);
    auto r = qa::compareBits(s.t, s.u, s.expected, actual);
    EXPECT_FALSE(r.identical());
    EXPECT_EQ(r.mismatches, 2u);
    ASSERT_TRUE(r.first.has_value());
    EXPECT_EQ(r.first->index, 1u);
    EXPECT_EQ(r.first->t, 0.001);
    EXPECT_EQ(r.first->u, 0.5f);
    EXPECT_EQ(r.first->expectedBits, qa::floatBits(s.expected[1]));
    EXPECT_EQ(r.first->actualBits, qa::floatBits(s.expected[1]) ^ 1u);
    EXPECT_FALSE(r.first->missing);
    EXPECT_EQ(r.maxUlpDistance, 3u);
}

TEST(CompareBits, SignedZerosAndNaNPayloadsAreDifferentBits) {
    Series s;
    auto expected = s.expected;
    expected[0] = 0.0f;
    // floatUlpDistance puts both changed steps at distance 0, so the two mismatches can only come
    // from comparing bits.
    expected[2] = qa::floatFromBits(0x7FC00000);
    auto actual = expected;
    actual[0] = -0.0f;
    actual[2] = qa::floatFromBits(0x7FC00001);
    auto r = qa::compareBits(s.t, s.u, expected, actual);
    EXPECT_EQ(r.mismatches, 2u);
    ASSERT_TRUE(r.first);
    EXPECT_EQ(r.first->index, 0u);
    EXPECT_EQ(r.first->actualBits, 0x80000000u);
    // Same NaN bits match.
    actual[0] = 0.0f;
    actual[2] = expected[2];
    EXPECT_TRUE(qa::compareBits(s.t, s.u, expected, actual).identical());
}

TEST(CompareBits, ShortAndLongSeriesAreMismatches) {
    Series s;
    // Steps 2 and 3 lose their actual value and each counts as a mismatch.
    std::vector<float> shorter(s.expected.begin(), s.expected.begin() + 2);
    auto r = qa::compareBits(s.t, s.u, s.expected, shorter);
    EXPECT_EQ(r.mismatches, 2u);
    ASSERT_TRUE(r.first);
    EXPECT_EQ(r.first->index, 2u);
    EXPECT_TRUE(r.first->missing);
    EXPECT_EQ(r.first->t, 0.002);

    auto longer = s.expected;
    longer.push_back(1.0f);
    r = qa::compareBits(s.t, s.u, s.expected, longer);
    // The surplus value sits at index 4, past the end of t and u.
    EXPECT_EQ(r.mismatches, 1u);
    ASSERT_TRUE(r.first);
    EXPECT_TRUE(r.first->extra);
    EXPECT_EQ(r.first->index, 4u);
}

TEST(AccuracyAgainstExact, FindsLargestErrorsAndWhere) {
    std::vector<float> u{0.0f, 1.0f, 0.25f};
    std::vector<float> y;
    for (float x : u) y.push_back(static_cast<float>(qa::exactOutput(x)));
    EXPECT_EQ(qa::exactOutput(0.0f), 2.0);
    // Step 2 off by 3 ULPs, step 1 off by a larger absolute amount but fewer ULPs is impossible
    // at equal magnitude, so put a 2-ULP error on the larger value.
    y[1] = qa::floatFromBits(qa::floatBits(y[1]) + 2);
    y[2] = qa::floatFromBits(qa::floatBits(y[2]) + 3);
    auto stats = qa::accuracyAgainstExact(u, y);
    EXPECT_EQ(stats.count, 3u);
    EXPECT_EQ(stats.maxUnitsKey, 2u);
    // Rounding the exact value to float already costs up to half a ULP, so a shift of 3 lands
    // between 2.5 and 3.5.
    EXPECT_GT(stats.maxUnits, 2.5);
    EXPECT_LT(stats.maxUnits, 3.5);
    EXPECT_NEAR(stats.maxAbs, 3 * qa::floatUlpAt(qa::exactOutput(0.25f)), 1e-7);
}

TEST(AccuracyAgainstExact, NonFiniteInputsAreSkippedAndNaNResultsAreInfinite) {
    std::vector<float> u{NAN, INFINITY, 0.0f};
    std::vector<float> y{NAN, NAN, NAN};
    auto stats = qa::accuracyAgainstExact(u, y);
    // Only input 0.0 is scored; its exact result is 2.0, so a NaN output counts as an infinite
    // error at index 2.
    EXPECT_EQ(stats.skipped, 2u);
    EXPECT_EQ(stats.count, 1u);
    EXPECT_EQ(stats.maxUnits, INFINITY);
    EXPECT_EQ(stats.maxAbs, INFINITY);
    EXPECT_EQ(stats.maxAbsKey, 2u);
}

}  // namespace
