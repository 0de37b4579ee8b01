// Numbers as text: every value's text reads back to the same bits, NaNs with their sign and
// payload, in the form the signal files, messages, traces and reports all share.
#include "host/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>

namespace {

struct SingleCase {
    std::uint32_t bits;
    const char *text;
};

struct DoubleCase {
    std::uint64_t bits;
    const char *text;
};

TEST(NumberText, SinglesReadBackToTheSameBits) {
    const SingleCase cases[] = {
        {0x3F800000u, "1"},          {0xBF800000u, "-1"},        {0x80000000u, "-0"},
        {0x3DCCCCCDu, "0.1"},        {0x3727C5ACu, "1e-05"},     {0x7F800000u, "inf"},
        {0xFF800000u, "-inf"},       {0x7FC00000u, "nan"},       {0xFFC00000u, "-nan"},
        {0x7FC00001u, "nan(0x1)"},   {0xFFC12345u, "-nan(0x12345)"},
        {0x00000001u, "1e-45"},
    };
    for (const SingleCase &c : cases) {
        const std::string text = qsim::numberText(std::bit_cast<float>(c.bits));
        EXPECT_EQ(text, c.text) << std::hex << c.bits;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), c.bits)
            << text;
    }
}

TEST(NumberText, DoublesReadBackToTheSameBitsWithoutAnExponentInTheUsersRange) {
    const DoubleCase cases[] = {
        {std::bit_cast<std::uint64_t>(0.001), "0.001"},
        {std::bit_cast<std::uint64_t>(100000.0), "100000"},
        {std::bit_cast<std::uint64_t>(1e-7), "1e-07"},
        {std::bit_cast<std::uint64_t>(1e16), "1e+16"},
        {0x7FF0000000000000ull, "inf"},
        {0xFFF0000000000000ull, "-inf"},
        {0x7FF8000000000000ull, "nan"},
        {0xFFF8000000000000ull, "-nan"},
        {0x7FF8000000000001ull, "nan(0x1)"},
    };
    for (const DoubleCase &c : cases) {
        const std::string text = qsim::numberText(std::bit_cast<double>(c.bits));
        EXPECT_EQ(text, c.text) << std::hex << c.bits;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), c.bits)
            << text;
    }
}

}  // namespace
