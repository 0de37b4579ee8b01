// Single-precision primitives: one rounding per operation, sign-bit rules.
#include <gtest/gtest.h>

#include <limits>

#include "bits.h"
#include "float_primitives.h"

namespace {

struct Mac {
    uint32_t a, b, c, expected;
    const char *why;
};

const Mac kMac[] = {
    // (1 + 2^-12)^2 - 1 = 2^-11 + 2^-24 exactly; rounding the product to single
    // precision first would lose 2^-24 and give 0x3A000000.
    {0xBF800000, 0x3F800800, 0x3F800800, 0x3A000400, "product not rounded on its own"},
    // a + b*c = 1 + 2^-23 + 2^-24 - 2^-70: double rounding lands on the tie and
    // goes to even (0x3F800002); a single-rounding fused multiply-add in single
    // precision would give 0x3F800001.
    {0x3F800001, 0x3F800001, 0x337FFFFE, 0x3F800002, "sum rounded to double, then to float"},
    {0x3F800000, 0x40000000, 0x40400000, 0x40E00000, "1 + 2*3"},
    {0x00000000, 0x80000000, 0x3F800000, 0x00000000, "+0 + (-0) is +0"},
    {0x80000000, 0x80000000, 0x3F800000, 0x80000000, "-0 + (-0) is -0"},
    {0x7F7FFFFF, 0x7F7FFFFF, 0x3F800000, 0x7F800000, "overflow rounds to +inf"},
};

TEST(FloatPrimitives, MacRoundsOnce) {
    for (const Mac &c : kMac) {
        SCOPED_TRACE(std::string("float_mac(") + hex32(c.a) + ", " + hex32(c.b) + ", " +
                     hex32(c.c) + "): " + c.why);
        EXPECT_EQ(hex32(bitsOf(float_mac(singleOf(c.a), singleOf(c.b), singleOf(c.c)))),
                  hex32(c.expected));
    }
}

struct Binary {
    const char *name;
    float (*fn)(float, float);
    uint32_t a, b, expected;
};

const Binary kBinary[] = {
    {"float_add", float_add, 0x3F800000, 0x33800000, 0x3F800000},  // 1 + 2^-24: tie to even
    {"float_add", float_add, 0x3F800001, 0x33800000, 0x3F800002},  // tie, odd goes up
    {"float_add", float_add, 0x3F800000, 0xBF800000, 0x00000000},  // x - x is +0
    {"float_sub", float_sub, 0x40490FDB, 0x40490FDB, 0x00000000},
    {"float_sub", float_sub, 0x00000000, 0x00000000, 0x00000000},
    {"float_sub", float_sub, 0x80000000, 0x00000000, 0x80000000},  // -0 - 0 is -0
    {"float_sub", float_sub, 0x3F800000, 0x33000000, 0x3F800000},  // 1 - 2^-25 rounds to 1
    {"float_mul", float_mul, 0x3F800800, 0x3F800800, 0x3F801000},  // 1 + 2^-11 + 2^-24 rounded
    {"float_mul", float_mul, 0x80000000, 0x3F800000, 0x80000000},
    {"float_mul", float_mul, 0x7F7FFFFF, 0x40000000, 0x7F800000},
};

TEST(FloatPrimitives, BinaryTable) {
    for (const Binary &c : kBinary) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex32(c.a) + ", " + hex32(c.b) + ")");
        EXPECT_EQ(hex32(bitsOf(c.fn(singleOf(c.a), singleOf(c.b)))), hex32(c.expected));
    }
}

struct Unary {
    const char *name;
    float (*fn)(float);
    uint32_t a, expected;
};

const Unary kUnary[] = {
    {"float_abs", float_abs, 0x80000000, 0x80000000},  // -0.0 keeps its sign bit
    {"float_abs", float_abs, 0x00000000, 0x00000000},
    {"float_abs", float_abs, 0xBF800000, 0x3F800000},
    {"float_abs", float_abs, 0x3F800000, 0x3F800000},
    {"float_abs", float_abs, 0xFF800000, 0x7F800000},  // -inf
    {"float_abs", float_abs, 0xFFC00001, 0xFFC00001},  // NaN unchanged, sign too
    {"float_abs", float_abs, 0x7FC00000, 0x7FC00000},
    {"float_abs", float_abs, 0x80000001, 0x00000001},  // smallest subnormal
    {"float_neg", float_neg, 0x00000000, 0x80000000},
    {"float_neg", float_neg, 0x80000000, 0x00000000},
    {"float_neg", float_neg, 0x3F800000, 0xBF800000},
    {"float_neg", float_neg, 0x7FC00000, 0xFFC00000},  // NaN: sign bit flipped
    {"float_neg", float_neg, 0xFFC01234, 0x7FC01234},
    {"float_neg", float_neg, 0x7F800000, 0xFF800000},
};

TEST(FloatPrimitives, SignTable) {
    for (const Unary &c : kUnary) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex32(c.a) + ")");
        EXPECT_EQ(hex32(bitsOf(c.fn(singleOf(c.a)))), hex32(c.expected));
    }
}

// float_mac is a + b*c formed in double and rounded once, for any operands.
TEST(FloatPrimitives, MacEqualsDoubleSumRoundedOnce) {
    uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 32);
    };
    for (int i = 0; i < 100000; ++i) {
        // Exponents kept moderate so that some sums cancel and some do not.
        auto pick = [&] {
            return singleOf((next() & 0x807FFFFFu) | ((110u + next() % 40u) << 23));
        };
        float a = pick(), b = pick(), c = pick();
        volatile double prod = static_cast<double>(b) * static_cast<double>(c);
        volatile double sum = static_cast<double>(a) + prod;
        float expected = static_cast<float>(sum);
        ASSERT_EQ(hex32(bitsOf(float_mac(a, b, c))), hex32(bitsOf(expected)))
            << hex32(bitsOf(a)) << " " << hex32(bitsOf(b)) << " " << hex32(bitsOf(c));
    }
}

}  // namespace
