#include "host/xil/wire_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace qsim::xil;

TEST(WireFormat, HeaderIsTypeThenLittleEndianLength) {
    std::array<std::uint8_t, kHeaderSize> header{};
    writeHeader(header.data(), kMsgTypeApp, 0x01020304u);
    EXPECT_EQ(header, (std::array<std::uint8_t, 5>{1, 0x04, 0x03, 0x02, 0x01}));
    const MessageHeader back = readHeader(header.data());
    EXPECT_EQ(back.type, kMsgTypeApp);
    EXPECT_EQ(back.length, 0x01020304u);
}

TEST(WireFormat, AppendMessageFramesAStepCommandContiguously) {
    const std::vector<std::uint8_t> step = {3, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00, 0x80, 0x3f};
    std::vector<std::uint8_t> out = {0xee};  // existing content stays in front
    appendMessage(out, kMsgTypeApp, step);
    const std::vector<std::uint8_t> expected = {0xee, 1, 13, 0, 0, 0,    3,    0,    0,   0,
                                                0,    1, 0,  0, 0, 0x00, 0x00, 0x80, 0x3f};
    EXPECT_EQ(out, expected);
}

TEST(WireFormat, EmptyPayloadIsJustTheHeader) {
    std::vector<std::uint8_t> out;
    appendMessage(out, kMsgTypeAssumptions, {});
    EXPECT_EQ(out, (std::vector<std::uint8_t>{3, 0, 0, 0, 0}));
}

TEST(WireFormat, LittleEndianHelpers) {
    const std::uint8_t bytes[] = {0xfe, 0xca, 0xbe, 0xba};
    EXPECT_EQ(getU32(bytes), 0xbabecafeu);
    EXPECT_EQ(getU16(bytes), 0xcafeu);
    std::uint8_t out[4];
    putU32(out, 0xbabecafeu);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
}
