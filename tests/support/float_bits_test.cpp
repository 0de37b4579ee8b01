// The single a value written by qsim holds, NaN sign and payload included.
#include "float_bits.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qsim::testing {
namespace {

TEST(BitsOfText, NaNsKeepSignAndPayloadNumbersReadAsSingles) {
    const std::pair<const char *, uint32_t> cases[] = {
        {"nan", 0x7FC00000u},
        {"-nan", 0xFFC00000u},
        {"nan(0x1)", 0x7FC00001u},
        {"-nan(0x3fffff)", 0xFFFFFFFFu},
        {"1", 0x3F800000u},
        {"-0", 0x80000000u},
        {"inf", 0x7F800000u},
        {"-inf", 0xFF800000u},
        {"1.17549435e-38", 0x00800000u},
    };
    for (const auto &[text, bits] : cases) EXPECT_EQ(bitsOfText(text), bits) << text;
    EXPECT_EQ(bitsOf(singleOf(0x7FC00001u)), 0x7FC00001u);
}

}  // namespace
}  // namespace qsim::testing
