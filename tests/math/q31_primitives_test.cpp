// Q31 primitives: the wrap, saturate and rounding rules on their edges.
#include <gtest/gtest.h>

#include "bits.h"
#include "q31_primitives.h"

namespace {

// Checks the Q31 operations on the edges of their range with tables of bit patterns, then checks
// q31_mul against an exact wide product for pseudo-random operands. Operations are grouped by
// signature, one table and one loop for each shape, and rows reach the operation through a
// function pointer or, for q31_mac, a direct call. Operands travel as uint32_t patterns and are
// turned into int32_t just before the call. Adding a case means adding a row; an operation with a
// new signature needs its own struct and loop.
struct Unary {
    const char *name;
    int32_t (*fn)(int32_t);
    uint32_t a, expected;
};

// The wrapping and saturating forms differ at one input, 0x80000000: its negative, 2^31, does not
// fit, so q31_neg and q31_abs return it unchanged and q31_neg_sat returns 0x7FFFFFFF.
const Unary kUnary[] = {
    {"q31_neg", q31_neg, 0x80000000, 0x80000000},
    {"q31_neg", q31_neg, 0x00000001, 0xFFFFFFFF},
    {"q31_neg", q31_neg, 0x7FFFFFFF, 0x80000001},
    {"q31_neg", q31_neg, 0x00000000, 0x00000000},
    {"q31_neg_sat", q31_neg_sat, 0x80000000, 0x7FFFFFFF},
    {"q31_neg_sat", q31_neg_sat, 0x80000001, 0x7FFFFFFF},
    {"q31_neg_sat", q31_neg_sat, 0x7FFFFFFF, 0x80000001},
    {"q31_neg_sat", q31_neg_sat, 0xFFFFFFFF, 0x00000001},
    {"q31_abs", q31_abs, 0x80000000, 0x80000000},
    {"q31_abs", q31_abs, 0x80000001, 0x7FFFFFFF},
    {"q31_abs", q31_abs, 0xFFFFFFFF, 0x00000001},
    {"q31_abs", q31_abs, 0x7FFFFFFF, 0x7FFFFFFF},
    {"q31_abs", q31_abs, 0x00000000, 0x00000000},
};

TEST(Q31Primitives, UnaryTable) {
    for (const Unary &c : kUnary) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex32(c.a) + ")");
        EXPECT_EQ(hex32(static_cast<uint32_t>(c.fn(q31_from_bits(c.a)))), hex32(c.expected));
    }
}

struct Binary {
    const char *name;
    int32_t (*fn)(int32_t, int32_t);
    uint32_t a, b, expected;
};

// Products drop 31 bits toward minus infinity, not toward zero. For 0xC0000001 * 3 the exact
// quotient is about -1.5, so the result is -2 (0xFFFFFFFE), where truncation would give -1. The
// saturating product departs from the wrapping one at -1 * -1, whose +1.0 has no Q31 pattern.
const Binary kBinary[] = {
    {"q31_add", q31_add, 0x7FFFFFFF, 0x00000001, 0x80000000},
    {"q31_add", q31_add, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFF},
    {"q31_add", q31_add, 0x12345678, 0x11111111, 0x23456789},
    {"q31_mul", q31_mul, 0x80000000, 0x80000000, 0x80000000},
    {"q31_mul", q31_mul, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFF},  // -2^-31 * 2^-31 floors to -2^-31
    {"q31_mul", q31_mul, 0x00000001, 0x00000001, 0x00000000},
    {"q31_mul", q31_mul, 0x40000000, 0x40000000, 0x20000000},  // 0.5 * 0.5
    {"q31_mul", q31_mul, 0x80000000, 0x40000000, 0xC0000000},  // -1 * 0.5
    {"q31_mul", q31_mul, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFE},
    {"q31_mul", q31_mul, 0x80000000, 0x7FFFFFFF, 0x80000001},
    {"q31_mul", q31_mul, 0xC0000001, 0x00000003, 0xFFFFFFFE},  // negative product floors
    {"q31_mul_sat", q31_mul_sat, 0x80000000, 0x80000000, 0x7FFFFFFF},
    {"q31_mul_sat", q31_mul_sat, 0x80000000, 0x7FFFFFFF, 0x80000001},
    {"q31_mul_sat", q31_mul_sat, 0xFFFFFFFF, 0x00000001, 0xFFFFFFFF},
};

TEST(Q31Primitives, BinaryTable) {
    for (const Binary &c : kBinary) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex32(c.a) + ", " + hex32(c.b) + ")");
        EXPECT_EQ(hex32(static_cast<uint32_t>(c.fn(q31_from_bits(c.a), q31_from_bits(c.b)))),
                  hex32(c.expected));
    }
}

// The shift count has its own type and is printed in decimal in the trace, unlike the operand.
struct Shift {
    const char *name;
    int32_t (*fn)(int32_t, uint16_t);
    uint32_t a;
    uint16_t n;
    uint32_t expected;
};

// Counts run from 0 to 31. The right shift copies the sign bit, so 0x80000000 shifted by 31 is -1.
// In the last two rows the sign alone cannot reveal the overflow: 0x50000000 shifted by 2 wraps to
// 0x40000000, still positive, so q31_shl_sat has to detect every lost bit and not just a changed
// sign.
const Shift kShift[] = {
    {"q31_shl", q31_shl, 0x40000000, 1, 0x80000000},
    {"q31_shl", q31_shl, 0xC0000001, 1, 0x80000002},
    {"q31_shl", q31_shl, 0x80000000, 1, 0x00000000},
    {"q31_shl", q31_shl, 0xFFFFFFFF, 31, 0x80000000},
    {"q31_shl", q31_shl, 0x12345678, 0, 0x12345678},
    {"q31_shr", q31_shr, 0x80000000, 31, 0xFFFFFFFF},
    {"q31_shr", q31_shr, 0x80000000, 1, 0xC0000000},
    {"q31_shr", q31_shr, 0x7FFFFFFF, 31, 0x00000000},
    {"q31_shr", q31_shr, 0xFFFFFFFF, 5, 0xFFFFFFFF},
    {"q31_shr", q31_shr, 0x12345678, 4, 0x01234567},
    {"q31_shl_sat", q31_shl_sat, 0x40000000, 1, 0x7FFFFFFF},
    {"q31_shl_sat", q31_shl_sat, 0xC0000000, 1, 0x80000000},  // fits exactly
    {"q31_shl_sat", q31_shl_sat, 0xBFFFFFFF, 1, 0x80000000},  // saturates
    {"q31_shl_sat", q31_shl_sat, 0x3FFFFFFF, 1, 0x7FFFFFFE},
    {"q31_shl_sat", q31_shl_sat, 0x00000000, 1, 0x00000000},
    {"q31_shl_sat", q31_shl_sat, 0x00000000, 31, 0x00000000},
    {"q31_shl_sat", q31_shl_sat, 0x00000001, 30, 0x40000000},
    {"q31_shl_sat", q31_shl_sat, 0x00000001, 31, 0x7FFFFFFF},
    {"q31_shl_sat", q31_shl_sat, 0xFFFFFFFF, 31, 0x80000000},  // -1 << 31 fits exactly
    {"q31_shl_sat", q31_shl_sat, 0xFFFFFFFE, 31, 0x80000000},
    {"q31_shl_sat", q31_shl_sat, 0x12345678, 0, 0x12345678},
    // Overflows that keep the sign bit: bits other than the sign are lost all the same.
    {"q31_shl_sat", q31_shl_sat, 0x50000000, 2, 0x7FFFFFFF},
    {"q31_shl_sat", q31_shl_sat, 0xB0000000, 2, 0x80000000},
};

TEST(Q31Primitives, ShiftTable) {
    for (const Shift &c : kShift) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex32(c.a) + ", " + std::to_string(c.n) + ")");
        EXPECT_EQ(hex32(static_cast<uint32_t>(c.fn(q31_from_bits(c.a), c.n))), hex32(c.expected));
    }
}

struct Mac {
    uint32_t a, b, c, expected;
};

// In the first row the product is 0x7FFFFFFE, and adding 0x7FFFFFFF gives 0xFFFFFFFD, a negative
// number. In the third, -1 * 1 floors to -1 and takes 5 down to 4; rounding toward zero would
// leave 5.
const Mac kMac[] = {
    {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFD},  // wraps, no saturation
    {0x00000000, 0x80000000, 0x80000000, 0x80000000},  // the +1.0 product wraps
    {0x00000005, 0xFFFFFFFF, 0x00000001, 0x00000004},  // truncated product floors
    {0x40000000, 0x40000000, 0x40000000, 0x60000000},
};

TEST(Q31Primitives, MacTable) {
    for (const Mac &c : kMac) {
        SCOPED_TRACE("q31_mac(" + hex32(c.a) + ", " + hex32(c.b) + ", " + hex32(c.c) + ")");
        EXPECT_EQ(hex32(static_cast<uint32_t>(
                      q31_mac(q31_from_bits(c.a), q31_from_bits(c.b), q31_from_bits(c.c)))),
                  hex32(c.expected));
    }
}

// q31_mul is floor(a*b / 2^31) wrapped to 32 bits, for any operands.
TEST(Q31Primitives, MulIsFlooredExactProduct) {
    // The fixed seed makes every run use the same operands, so a failure can be reproduced. The
    // state update relies on unsigned wraparound modulo 2^64.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        int32_t a = static_cast<int32_t>(state >> 32);
        // Both operands come from one state, a from the upper half and b from the lower. The
        // lowest bit of b alternates from pass to pass, because multiplier and increment are both
        // odd.
        int32_t b = static_cast<int32_t>(state);
        // __int128 is a GCC and Clang extension, so this test needs a compiler that has it.
        __int128 p = static_cast<__int128>(a) * b;
        // Floors by hand: a negative p is made positive, rounded up and negated again. For p = -1
        // that is -((1 + 2^31 - 1) >> 31) = -1, and the shift is applied to a positive number
        // only.
        __int128 q = p >= 0 ? p / (static_cast<__int128>(1) << 31)
                            : -((-p + ((static_cast<__int128>(1) << 31) - 1)) >> 31);
        // The quotient leaves the int32_t range only when both operands are -2^31: it is then
        // 2^31, and going through the unsigned types wraps it to 0x80000000.
        int32_t expected = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(q)));
        ASSERT_EQ(q31_mul(a, b), expected)
            << hex32(static_cast<uint32_t>(a)) << " * " << hex32(static_cast<uint32_t>(b));
    }
}

}  // namespace
