// Q15 primitives: wrap, saturate and rounding rules on their edges.
#include <gtest/gtest.h>

#include "bits.h"
#include "q15_primitives.h"

namespace {

// Checks the Q15 operations against written-out bit patterns, then checks q15_mac against a model
// in wider integers. The table tests share one path: operands are stored as unsigned patterns,
// converted to int16_t, passed to the operation, and the result is compared as a hex string. One
// EXPECT line serves a whole table, so the trace text is what identifies the failing row. The
// unnamed namespace matters, because sibling test files define different types under the same
// names, such as Binary and Mac.
struct Binary {
    const char *name;
    int16_t (*fn)(int16_t, int16_t);
    uint16_t a, b, expected;
};

// The same operands appear under the wrapping and the saturating form to show where they part.
// 0x7000 + 0x7000 is 57344, which wraps to 0xE000 but saturates to 0x7FFF. 0x8000 * 0x8000 is
// 2^30, or 32768 after dropping 15 bits: one above the largest Q15 value, so q15_mul wraps it to
// 0x8000 and q15_mul_sat clamps it to 0x7FFF.
const Binary kBinary[] = {
    {"q15_add", q15_add, 0x7000, 0x7000, 0xE000},
    {"q15_add", q15_add, 0x8000, 0xFFFF, 0x7FFF},
    {"q15_add", q15_add, 0x1234, 0x1111, 0x2345},
    {"q15_add_sat", q15_add_sat, 0x7000, 0x7000, 0x7FFF},
    {"q15_add_sat", q15_add_sat, 0x8000, 0xFFFF, 0x8000},
    {"q15_add_sat", q15_add_sat, 0x7FFF, 0x0001, 0x7FFF},
    {"q15_add_sat", q15_add_sat, 0x7FFE, 0x0001, 0x7FFF},
    {"q15_add_sat", q15_add_sat, 0x8000, 0x8000, 0x8000},
    {"q15_add_sat", q15_add_sat, 0x8001, 0xFFFF, 0x8000},
    {"q15_add_sat", q15_add_sat, 0x4000, 0xC000, 0x0000},
    {"q15_mul", q15_mul, 0x8000, 0x8000, 0x8000},
    {"q15_mul", q15_mul, 0xFFFF, 0x0001, 0xFFFF},  // -2^-15 * 2^-15 floors to -2^-15
    {"q15_mul", q15_mul, 0x0001, 0x0001, 0x0000},
    {"q15_mul", q15_mul, 0x4000, 0x4000, 0x2000},
    {"q15_mul", q15_mul, 0x7FFF, 0x7FFF, 0x7FFE},
    {"q15_mul", q15_mul, 0x8000, 0x7FFF, 0x8001},
    {"q15_mul_sat", q15_mul_sat, 0x8000, 0x8000, 0x7FFF},
    {"q15_mul_sat", q15_mul_sat, 0x8000, 0x7FFF, 0x8001},
    {"q15_mul_sat", q15_mul_sat, 0xFFFF, 0x0001, 0xFFFF},
};

TEST(Q15Primitives, BinaryTable) {
    for (const Binary &c : kBinary) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex16(c.a) + ", " + hex16(c.b) + ")");
        // The cast to uint16_t keeps the low 16 bits of a negative result, so -1 prints as 0xFFFF.
        EXPECT_EQ(hex16(static_cast<uint16_t>(c.fn(q15_from_bits(c.a), q15_from_bits(c.b)))),
                  hex16(c.expected));
    }
}

struct Unary {
    const char *name;
    int16_t (*fn)(int16_t);
    uint16_t a, expected;
};

// 0x8000 (-32768) has no positive counterpart in 16 bits, so the wrapping negation and absolute
// value return it unchanged. Saturating negation gives 0x7FFF for it, the same result that 0x8001
// reaches exactly.
const Unary kUnary[] = {
    {"q15_neg", q15_neg, 0x8000, 0x8000},         {"q15_neg", q15_neg, 0x0001, 0xFFFF},
    {"q15_neg", q15_neg, 0x7FFF, 0x8001},         {"q15_neg_sat", q15_neg_sat, 0x8000, 0x7FFF},
    {"q15_neg_sat", q15_neg_sat, 0x8001, 0x7FFF}, {"q15_neg_sat", q15_neg_sat, 0x0000, 0x0000},
    {"q15_abs", q15_abs, 0x8000, 0x8000},         {"q15_abs", q15_abs, 0x8001, 0x7FFF},
    {"q15_abs", q15_abs, 0xFFFF, 0x0001},         {"q15_abs", q15_abs, 0x1234, 0x1234},
};

TEST(Q15Primitives, UnaryTable) {
    for (const Unary &c : kUnary) {
        SCOPED_TRACE(std::string(c.name) + "(" + hex16(c.a) + ")");
        EXPECT_EQ(hex16(static_cast<uint16_t>(c.fn(q15_from_bits(c.a)))), hex16(c.expected));
    }
}

// Bits pushed past bit 15 are lost without saturation: 0xC001 shifted by 1 is 0x18002 and leaves
// 0x8002. Counts of 16 and 31 are valid input here and must give 0.
TEST(Q15Primitives, Shl) {
    struct {
        uint16_t a, n, expected;
    } const cases[] = {
        {0x4000, 1, 0x8000},  {0xC001, 1, 0x8002}, {0x8000, 1, 0x0000},  {0xFFFF, 15, 0x8000},
        {0x0001, 16, 0x0000}, {0x1234, 0, 0x1234}, {0x7FFF, 31, 0x0000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hex16(static_cast<uint16_t>(q15_shl(q15_from_bits(c.a), c.n))), hex16(c.expected))
            << "q15_shl(" << hex16(c.a) << ", " << c.n << ")";
}

TEST(Q15Primitives, Conversions) {
    EXPECT_EQ(
        hex32(static_cast<uint32_t>(q15_mul_q31(q15_from_bits(0x8000), q15_from_bits(0x8000)))),
        hex32(0x80000000));
    // The full product is doubled to reach 31 fraction bits: 0x4000 * 0x4000 is 2^28, and twice
    // that is 0x20000000. For -1 * -1 the doubled value is 2^31, which wraps to 0x80000000 above.
    EXPECT_EQ(hex32(static_cast<uint32_t>(q15_mul_q31(0x4000, 0x4000))), hex32(0x20000000));
    EXPECT_EQ(hex32(static_cast<uint32_t>(q15_mul_q31(q15_from_bits(0xFFFF), 0x0001))),
              hex32(0xFFFFFFFE));
    EXPECT_EQ(hex32(static_cast<uint32_t>(q15_to_q31(q15_from_bits(0xFFFF)))), hex32(0xFFFF0000));
    EXPECT_EQ(hex32(static_cast<uint32_t>(q15_to_q31(q15_from_bits(0x8000)))), hex32(0x80000000));
    EXPECT_EQ(hex32(static_cast<uint32_t>(q15_to_q31(0x7FFF))), hex32(0x7FFF0000));
    // Narrowing keeps the upper half and drops the lower one without rounding, so 0x0000FFFF
    // becomes 0 while 0xFFFFFFFF stays at -1.
    EXPECT_EQ(hex16(static_cast<uint16_t>(q31_to_q15(q31_from_bits(0xFFFF0000)))), hex16(0xFFFF));
    EXPECT_EQ(hex16(static_cast<uint16_t>(q31_to_q15(0x0000FFFF))), hex16(0x0000));
    EXPECT_EQ(hex16(static_cast<uint16_t>(q31_to_q15(q31_from_bits(0xFFFFFFFF)))), hex16(0xFFFF));
    EXPECT_EQ(hex16(static_cast<uint16_t>(q31_to_q15(q31_from_bits(0x80000000)))), hex16(0x8000));
}

struct Mac {
    uint16_t a, b, c, expected;
    const char *why;
};

const Mac kMac[] = {
    {0x0000, 0x8000, 0x8000, 0x8000, "the +1.0 product wraps"},
    {0x4000, 0x4000, 0x4000, 0x6000, "0.5 + 0.25"},
    {0x7FFF, 0x4000, 0x4000, 0x9FFF, "sum wraps, no saturation"},
    {0x0000, 0xFFFF, 0x0001, 0xFFFF, "product floors once"},
    {0x0001, 0x0001, 0x0001, 0x0001, "low half dropped once, at the end"},
    {0x0003, 0x8001, 0x0003, 0x0000, "negative product floors: 3 + floor(-2.9999)"},
};

TEST(Q15Primitives, MacTable) {
    for (const Mac &c : kMac) {
        SCOPED_TRACE("q15_mac(" + hex16(c.a) + ", " + hex16(c.b) + ", " + hex16(c.c) +
                     "): " + c.why);
        EXPECT_EQ(hex16(static_cast<uint16_t>(
                      q15_mac(q15_from_bits(c.a), q15_from_bits(c.b), q15_from_bits(c.c)))),
                  hex16(c.expected));
    }
}

// q15_mac(a, b, c) = a + floor(b*c / 2^15) wrapped to 16 bits, over a dense grid.
TEST(Q15Primitives, MacIsFlooredSumWrapped) {
    // The counters are int because an int16_t could never reach the bound 32768. Each loop starts
    // at -32768, so the corner where b and c are both -1.0 is covered, and the stride of 257 also
    // brings a to exactly 32767.
    for (int a = -32768; a < 32768; a += 257)
        for (int b = -32768; b < 32768; b += 131)
            for (int c = -32768; c < 32768; c += 1031) {
                // Scaling a by 2^15 puts it in the units of b*c, so one division floors the whole
                // sum.
                long long exact = static_cast<long long>(a) * 32768 + static_cast<long long>(b) * c;
                // Integer division truncates toward zero, so negative sums are negated, rounded up
                // and negated back: -1 becomes -((1 + 32767) / 32768) = -1, where a plain division
                // would give 0.
                long long floored = exact >= 0 ? exact / 32768 : -((-exact + 32767) / 32768);
                int16_t expected = static_cast<int16_t>(static_cast<uint16_t>(floored & 0xFFFF));
                // ASSERT ends the test at the first mismatch; the grid has about eight million
                // points, and a broken q15_mac could otherwise report a failure at a large share
                // of them.
                ASSERT_EQ(q15_mac(static_cast<int16_t>(a), static_cast<int16_t>(b),
                                  static_cast<int16_t>(c)),
                          expected)
                    << a << " " << b << " " << c;
            }
}

}  // namespace
