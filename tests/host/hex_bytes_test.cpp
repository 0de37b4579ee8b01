/* The one way bytes are written out in messages and the trace. */
#include "host/hex_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The second argument limits how many bytes are written. Three bytes with a limit of 3 appear in
// full; with a limit of 2 the third becomes "...".
TEST(HexBytes, PairsSeparatedBySpacesAndCutAfterTheShownCount) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::size_t shown;
        const char *text;
    } cases[] = {
        {{}, 24, ""},
        {{0x00}, 24, "00"},
        {{0x01, 0x0a, 0xff}, 24, "01 0a ff"},
        {{0x01, 0x0a, 0xff}, 3, "01 0a ff"},
        {{0x01, 0x0a, 0xff}, 2, "01 0a ..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qsim::hexBytes(c.bytes, c.shown), c.text) << c.shown << " of " << c.bytes.size();
    // Without a limit, 40 bytes give 80 digits and 39 spaces, 119 characters.
    EXPECT_EQ(qsim::hexBytes(std::vector<std::uint8_t>(40, 0x5a)).size(), 40u * 3 - 1);
}

}  // namespace
