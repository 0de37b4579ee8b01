// Numbers as text: every value's text reads back to the same bits, NaNs with their sign and
// payload, in the form the signal files, messages, traces and reports all share.
#include "host/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <class Bits>
struct Case {
    Bits bits;
    const char *text;
};

// Each case's value as its text, and the text read back (strtof or strtod) as the same bits.
template <class Float, class Bits, std::size_t N>
void expectTexts(const Case<Bits> (&cases)[N], Float (*read)(const char *, char **)) {
    for (const Case<Bits> &c : cases) {
        const std::string text = qsim::numberText(std::bit_cast<Float>(c.bits));
        EXPECT_EQ(text, c.text) << std::hex << c.bits;
        EXPECT_EQ(std::bit_cast<Bits>(read(text.c_str(), nullptr)), c.bits) << text;
    }
}

TEST(NumberText, SinglesReadBackToTheSameBits) {
    const Case<std::uint32_t> cases[] = {
        {0x3F800000u, "1"},
        {0xBF800000u, "-1"},
        {0x80000000u, "-0"},
        {0x3DCCCCCDu, "0.1"},
        {0x3727C5ACu, "1e-05"},
        {0x7F800000u, "inf"},
        {0xFF800000u, "-inf"},
        {0x7FC00000u, "nan"},
        {0xFFC00000u, "-nan"},
        {0x7FC00001u, "nan(0x1)"},
        {0xFFC12345u, "-nan(0x12345)"},
        {0x00000001u, "1e-45"},
    };
    expectTexts<float>(cases, std::strtof);
}

TEST(NumberText, DoublesReadBackToTheSameBitsWithoutAnExponentInTheUsersRange) {
    const Case<std::uint64_t> cases[] = {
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
    expectTexts<double>(cases, std::strtod);
}

}  // namespace
