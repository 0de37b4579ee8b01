// The classification of a target's outputs against the direct call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "target_verdict.h"

namespace {

using qsim::tool::TargetVerdict;

// Copies the bits instead of converting the number: 0x3f800000 gives 1.0f, not 1065353216.0f.
// memcpy does this without breaking the aliasing rules.
float fromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

TEST(TargetVerdict, ClassifiesBitPatterns) {
    using qsim::tool::Difference;
    // The patterns stay integers because float comparison would hide what is tested: a NaN is
    // unequal even to itself, and -0 equals +0.
    struct Case {
        uint32_t expected, actual;
        Difference kind;
    };
    const Case cases[] = {
        {0x3f800000u, 0x3f800000u, Difference::Identical},
        {0x7fc00000u, 0x7fc00000u, Difference::Identical},  // the same NaN
        {0xffc00000u, 0x7fc00000u, Difference::NanOnly},    // sign
        {0x7fc00000u, 0x7f800001u, Difference::NanOnly},    // quiet against signalling payload
        {0x7f800000u, 0x7fc00000u, Difference::Value},      // infinity is no NaN
        {0x7fc00000u, 0xff800000u, Difference::Value},
        {0x00000000u, 0x80000000u, Difference::Value},  // -0 for +0
        {0x3f800000u, 0x3f800001u, Difference::Value},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.expected << " " << c.actual);
        EXPECT_EQ(qsim::tool::classifyDifference(c.expected, c.actual), c.kind);
    }
}

TEST(TargetVerdict, ClassifiesTheDifferences) {
    // These two quiet NaNs differ only in the top bit, the sign; payloadNan differs from posNan
    // only in the lowest mantissa bit.
    const float negNan = fromBits(0xffc00000u), posNan = fromBits(0x7fc00000u);
    const float payloadNan = fromBits(0x7fc00001u);
    const std::vector<double> t = {0.0, 0.001, 0.002, 0.003};
    const std::vector<float> u = {0.5f, 1.0f, INFINITY, 2.0f};
    // The reference for every case below. Its NaN at step 2 lets a case change the sign or payload
    // there without touching the numbers at the other steps.
    const std::vector<float> expected = {1.0f, 2.0f, negNan, 3.0f};
    // NaN-only and value differences are counted apart, but one value difference decides the kind.
    // The case with one ulp and a NaN has a count of 1 in both, yet its text speaks only of the
    // value step. A run that is too short has both counts at 0, and its text gives the steps that
    // did arrive, here 2 of 4.
    struct Case {
        const char *what;
        std::vector<float> actual;
        TargetVerdict::Kind kind;
        size_t nanSteps, valueSteps;
        const char *text;
    };
    const Case cases[] = {
        {"the same bits", expected, TargetVerdict::Kind::Identical, 0, 0, "bit-identical"},
        {"NaN sign",
         {1.0f, 2.0f, posNan, 3.0f},
         TargetVerdict::Kind::NanOnly,
         1,
         0,
         "NaN sign/payload only (1 step)"},
        {"NaN payload",
         {1.0f, 2.0f, payloadNan, 3.0f},
         TargetVerdict::Kind::NanOnly,
         1,
         0,
         "NaN sign/payload only (1 step)"},
        {"one ulp and a NaN",
         {1.0f, std::nextafter(2.0f, 3.0f), posNan, 3.0f},
         TargetVerdict::Kind::Value,
         1,
         1,
         "differs in value (1 step)"},
        {"a number for a NaN",
         {1.0f, 2.0f, 0.0f, 3.0f},
         TargetVerdict::Kind::Value,
         0,
         1,
         "differs in value (1 step)"},
        {"-0 for +0",
         {1.0f, 2.0f, negNan, -3.0f},
         TargetVerdict::Kind::Value,
         0,
         1,
         "differs in value (1 step)"},
        {"too short", {1.0f, 2.0f}, TargetVerdict::Kind::Incomplete, 0, 0, "incomplete (2 steps)"},
    };
    for (const Case &c : cases) {
        // Names the failing case, since all of them share the same expectations.
        SCOPED_TRACE(c.what);
        const TargetVerdict v = qsim::tool::judgeTarget(t, u, expected, c.actual);
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.nanSteps, c.nanSteps);
        EXPECT_EQ(v.valueSteps, c.valueSteps);
        EXPECT_EQ(qsim::tool::verdictText(v), c.text);
    }
    // One difference of each kind, to show that they are listed apart. The next float above 2.0f
    // (0x40000000) is 0x40000001, at step 1, where t is 0.001 and u is 1.
    const std::vector<float> mixed = {1.0f, std::nextafter(2.0f, 3.0f), posNan, 3.0f};
    const TargetVerdict v = qsim::tool::judgeTarget(t, u, expected, mixed);
    // The size must be asserted, not just expected, because the next check reads element 0.
    ASSERT_EQ(v.valueFirst.size(), 1u);
    EXPECT_EQ(qsim::tool::differenceText(v.valueFirst[0]),
              "t=0.001 u=1 expected 0x40000000 actual 0x40000001");
    ASSERT_EQ(v.nanFirst.size(), 1u);
    // Steps count from 0, so the NaN in the third place is step 2.
    EXPECT_EQ(v.nanFirst[0].step, 2u);
}

}  // namespace
