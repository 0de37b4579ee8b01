// The multi-threaded accuracy scan against a plain one-thread loop over the same inputs.
#include "accuracy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Quillet.h"
#include "sin_cos.h"
#include "ulp.h"

namespace qa = qsim::analysis;

namespace {

constexpr double kPi = 3.14159265358979323846;

qa::AccuracyOptions small_scan() {
    qa::AccuracyOptions o;
    o.threads = 4;
    o.q31Stride = 1u << 16;
    o.floatStride = 8191;
    o.bins = 64;
    o.progress = qa::Progress::Style::Silent;
    return o;
}

const qa::RoutineAccuracy &find(const std::vector<qa::RoutineAccuracy> &results, const char *name) {
    for (const auto &r : results) {
        if (r.name == name) return r;
    }
    throw std::runtime_error(std::string("no result for ") + name);
}

TEST(Accuracy, Q15MatchesAPlainLoopOverAllInputs) {
    auto results = qa::measureAccuracy(small_scan());
    ASSERT_EQ(results.size(), 7u);
    double worst = 0;
    std::uint32_t worst_key = 0;
    for (std::uint32_t key = 0; key < 0x10000; ++key) {
        auto v = static_cast<std::int16_t>(key);
        double e = qa::q15LsbError(sin_q15(v, &SIN_COEFS_Q15_DEFAULT), std::sin(v * kPi / 32768));
        if (e > worst) worst = e, worst_key = key;
    }
    const auto &r = find(results, "sin_q15");
    EXPECT_EQ(r.stats.count, 65536u);
    EXPECT_EQ(r.stats.maxUnits, worst);
    EXPECT_EQ(r.stats.maxUnitsKey, worst_key);
    EXPECT_DOUBLE_EQ(r.stats.maxAbs, worst / 32768);
    EXPECT_LT(r.stats.maxUnits, 4.0) << "Q15 sine should be within a few LSBs";
}

TEST(Accuracy, Q31GridAndEdgesMatchAPlainLoop) {
    auto o = small_scan();
    auto results = qa::measureAccuracy(o);
    const auto &r = find(results, "cos_q31");
    // The grid: 65536 angles from -pi; the edges: 129 values around each of 8 centres, less
    // the centres themselves, which are on the grid.
    EXPECT_EQ(r.stats.count, 65536u + 8 * 128);
    double worst = 0;
    for (std::uint64_t i = 0; i < 65536; ++i) {
        auto v = static_cast<std::int32_t>(0x80000000u + static_cast<std::uint32_t>(i << 16));
        worst = std::max(
            worst, qa::q31LsbError(cos_q31(v, &SIN_COEFS_Q31_DEFAULT), std::cos(v * kPi / 0x1p31)));
    }
    EXPECT_GE(r.stats.maxUnits, worst);
    // The reported place reproduces the reported error.
    auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.stats.maxUnitsKey));
    EXPECT_EQ(qa::q31LsbError(cos_q31(v, &SIN_COEFS_Q31_DEFAULT), r.exact(r.stats.maxUnitsKey)),
              r.stats.maxUnits);
}

TEST(Accuracy, FloatScanMatchesAPlainLoopAndCoversBothSigns) {
    auto o = small_scan();
    auto results = qa::measureAccuracy(o);
    const std::uint64_t half = (qa::floatBits(o.floatLimit) & 0x7FFFFFFF) + 1ull;
    qa::ErrorStats expected;
    for (std::uint64_t i = 0; i < 2 * half; i += o.floatStride) {
        auto bits = static_cast<std::uint32_t>(i < half ? i : (i - half) | 0x80000000u);
        float x = qa::floatFromBits(bits);
        float y = custom_output_fcn(x);
        double exact = 2 * std::sin(double(x)) + 2 * std::cos(double(x));
        expected.add(bits, std::fabs(y - exact), qa::floatUlpError(y, exact));
    }
    const auto &r = find(results, "custom_output_fcn");
    EXPECT_EQ(r.stats.count, expected.count);
    EXPECT_EQ(r.stats.maxAbs, expected.maxAbs);
    EXPECT_EQ(r.stats.maxAbsKey, expected.maxAbsKey);
    EXPECT_EQ(r.stats.maxUnits, expected.maxUnits);
    EXPECT_EQ(r.stats.maxUnitsKey, expected.maxUnitsKey);
    // Every bin of the envelope saw inputs, and the envelope holds the largest error.
    double widest = 0;
    for (const auto &bin : r.envelope) {
        ASSERT_FALSE(bin.empty);
        widest = std::max({widest, -bin.low, bin.high});
    }
    EXPECT_EQ(widest, r.stats.maxAbs);
    EXPECT_NE(r.inputText(r.stats.maxAbsKey).find("(0x"), std::string::npos);
}

TEST(Accuracy, SineOfSmallAnglesIsExactInput) {
    // |x| < 2^-13 returns x, within half an ULP of sin(x): the largest ULP error of sin_float
    // therefore lies elsewhere, at an angle of at least 2^-13.
    auto results = qa::measureAccuracy(small_scan());
    const auto &r = find(results, "sin_float");
    EXPECT_GE(std::fabs(r.angle(r.stats.maxUnitsKey)), 0x1p-13);
    EXPECT_GT(r.stats.maxUnits, 1.0);
}

}  // namespace
