// The non-finite constants: zero before initialisation, exact bit patterns after, and the
// infinity and NaN tests.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>

#include "nonfinite.h"

namespace {

// Holds raw bits rather than floating-point values, because a NaN compares unequal even to itself
// and -0.0 compares equal to 0.0.
struct Patterns {
    uint64_t inf, minusInf, nan;
    uint32_t infS, minusInfS, nanS;
};

Patterns current() {
    return {std::bit_cast<uint64_t>(infDouble),      std::bit_cast<uint64_t>(minusInfDouble),
            std::bit_cast<uint64_t>(nanDouble),      std::bit_cast<uint32_t>(infSingle),
            std::bit_cast<uint32_t>(minusInfSingle), std::bit_cast<uint32_t>(nanSingle)};
}

// Taken during static initialisation, before any test (or registration) runs initNonFinite.
const Patterns atStart = current();

// Both NaNs are quiet with the sign bit set: in 0xFFC00000 the sign, the eight exponent bits and
// the top fraction bit are 1.
void expectTablePatterns(const Patterns &p) {
    EXPECT_EQ(p.inf, 0x7FF0000000000000u);
    EXPECT_EQ(p.minusInf, 0xFFF0000000000000u);
    EXPECT_EQ(p.nan, 0xFFF8000000000000u);
    EXPECT_EQ(p.infS, 0x7F800000u);
    EXPECT_EQ(p.minusInfS, 0xFF800000u);
    EXPECT_EQ(p.nanS, 0xFFC00000u);
}

TEST(NonFinite, ZeroBeforeInitialisation) {
    // An OR is 0 only when each operand is 0, so one check covers three constants.
    EXPECT_EQ(atStart.inf | atStart.minusInf | atStart.nan, 0u);
    EXPECT_EQ(atStart.infS | atStart.minusInfS | atStart.nanS, 0u);
}

TEST(NonFinite, ExactPatternsWhateverSizeIsPassedAndAgain) {
    // The repeated 8 at the end shows that another call after other sizes still leaves the same
    // patterns.
    for (size_t size : {size_t{8}, size_t{4}, size_t{0}, size_t{8}}) {
        initNonFinite(size);
        expectTablePatterns(current());
    }
}

TEST(NonFinite, BuildFunctionsGiveThePatterns) {
    // Checks the build functions' return values, so it does not depend on initNonFinite having
    // run.
    expectTablePatterns(
        {std::bit_cast<uint64_t>(buildInfDouble()), std::bit_cast<uint64_t>(buildMinusInfDouble()),
         std::bit_cast<uint64_t>(buildNaNDouble()), std::bit_cast<uint32_t>(buildInfSingle()),
         std::bit_cast<uint32_t>(buildMinusInfSingle()),
         std::bit_cast<uint32_t>(buildNaNSingle())});
}

TEST(NonFinite, InfinityTests) {
    // Must come before the tables, which copy infDouble and the others when they are built;
    // without it those entries could still be zero.
    initNonFinite(8);
    // The finite limits sit next to infinity: DBL_MAX is 0x7FEFFFFFFFFFFFFF, one below infinity's
    // pattern. The NaNs share infinity's exponent and differ in the fraction, so a test of the
    // exponent alone would fail here.
    const struct {
        double d;
        bool inf;
    } doubles[] = {{infDouble, true},    {minusInfDouble, true},
                   {nanDouble, false},   {std::bit_cast<double>(0x7FF8000000000000u), false},
                   {DBL_MAX, false},     {-DBL_MAX, false},
                   {0.0, false},         {-0.0, false},
                   {DBL_TRUE_MIN, false}};
    for (const auto &c : doubles) EXPECT_EQ(isInfDouble(c.d), c.inf) << c.d;
    const struct {
        float f;
        bool inf;
    } singles[] = {{infSingle, true},  {minusInfSingle, true},
                   {nanSingle, false}, {std::bit_cast<float>(0x7FC00000u), false},
                   {FLT_MAX, false},   {-FLT_MAX, false},
                   {0.0f, false},      {FLT_TRUE_MIN, false}};
    for (const auto &c : singles) EXPECT_EQ(isInfSingle(c.f), c.inf) << c.f;
}

TEST(NonFinite, NaNTests) {
    initNonFinite(8);
    // 0x7FF0000000000001 has the same upper 32 bits as infinity and only the lowest fraction bit
    // set, so a NaN test must look at the low word too. 0x7F800001 is the single counterpart.
    const struct {
        double d;
        bool nan;
    } doubles[] = {{nanDouble, true},
                   {std::bit_cast<double>(0x7FF8000000000000u), true},
                   {std::bit_cast<double>(0x7FF0000000000001u), true},
                   {infDouble, false},
                   {minusInfDouble, false},
                   {0.0, false},
                   {DBL_MAX, false}};
    for (const auto &c : doubles) EXPECT_EQ(isNaNDouble(c.d), c.nan) << c.d;
    // Both signs of infinity must give false, since they have the NaN exponent but a zero
    // fraction.
    const struct {
        float f;
        bool nan;
    } singles[] = {{nanSingle, true},
                   {std::bit_cast<float>(0x7FC00000u), true},
                   {std::bit_cast<float>(0x7F800001u), true},
                   {infSingle, false},
                   {minusInfSingle, false},
                   {0.0f, false}};
    for (const auto &c : singles) EXPECT_EQ(isNaNSingle(c.f), c.nan) << c.f;
}

}  // namespace
