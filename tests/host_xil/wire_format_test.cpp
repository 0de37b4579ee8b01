/*
 * Pins the byte layout of messages and commands by comparing encoder output with literal bytes and
 * reading values back. A message is a type byte, a four-byte length with the lowest byte first,
 * and the payload. A step command is a code byte, two four-byte arguments and four raw input
 * bytes.
 */
#include "host/xil/wire_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace qsim::xil;

TEST(WireFormat, HeaderIsTypeThenLittleEndianLength) {
    std::array<std::uint8_t, MSG_HEADER_SIZE> header{};
    // Four different length bytes make any swapped pair show up.
    writeHeader(header.data(), MSG_TYPE_APP, 0x01020304u);
    EXPECT_EQ(header, (std::array<std::uint8_t, 5>{1, 0x04, 0x03, 0x02, 0x01}));
    const MessageHeader back = readHeader(header.data());
    EXPECT_EQ(back.type, MSG_TYPE_APP);
    EXPECT_EQ(back.length, 0x01020304u);
}

TEST(WireFormat, AppendMessageFramesAStepCommandContiguously) {
    const std::vector<std::uint8_t> step = {3, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00, 0x80, 0x3f};
    std::vector<std::uint8_t> out = {0xee};  // existing content stays in front
    appendMessage(out, MSG_TYPE_APP, step);
    // After 0xee come type 1 and length 13, which is 1 code byte, 4 + 4 argument bytes and 4 input
    // bytes; 00 00 80 3f is 1.0f.
    const std::vector<std::uint8_t> expected = {0xee, 1, 13, 0, 0, 0,    3,    0,    0,   0,
                                                0,    1, 0,  0, 0, 0x00, 0x00, 0x80, 0x3f};
    EXPECT_EQ(out, expected);
}

TEST(WireFormat, EmptyPayloadIsJustTheHeader) {
    std::vector<std::uint8_t> out;
    appendMessage(out, MSG_TYPE_ASSUMPTIONS, {});
    EXPECT_EQ(out, (std::vector<std::uint8_t>{3, 0, 0, 0, 0}));
}

TEST(WireFormat, LittleEndianHelpers) {
    const std::uint8_t bytes[] = {0xfe, 0xca, 0xbe, 0xba};
    EXPECT_EQ(xilGetU32(bytes), 0xbabecafeu);
    // Only the first two bytes count here: fe ca reads as 0xcafe.
    EXPECT_EQ(getU16(bytes), 0xcafeu);
    std::uint8_t out[4];
    xilPutU32(out, 0xbabecafeu);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
}

// The commands the host sends, byte for byte: code, first argument 0, and for the step the
// second argument 1 and the input's four raw bytes.
TEST(WireFormat, CommandEncoders) {
    // The spare byte keeps its 0xee only if the encoder stops at the command's own size.
    std::uint8_t shortCommand[CMD_SHORT_SIZE + 1];
    std::memset(shortCommand, 0xee, sizeof shortCommand);
    xilEncodeCommand(shortCommand, CMD_PARAMETERS);
    EXPECT_EQ(0, std::memcmp(shortCommand, "\x08\0\0\0\0\xee", sizeof shortCommand));

    const float u = 1.0f;
    std::uint8_t step[CMD_STEP_SIZE + 1];
    std::memset(step, 0xee, sizeof step);
    xilEncodeStepCommand(step, &u);
    const std::uint8_t expected[] = {3, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00, 0x80, 0x3f, 0xee};
    EXPECT_EQ(0, std::memcmp(step, expected, sizeof expected));
}

TEST(WireFormat, StepReaderTakesArgumentsAndInput) {
    const std::uint8_t step[] = {3, 2, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xde, 0xad, 0xbe, 0xef};
    std::uint32_t first = 7, second = 7;
    std::uint8_t input[4] = {};
    ASSERT_TRUE(xilReadStepCommand(step, &first, &second, input));
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(second, 0x01020304u);
    EXPECT_EQ(0, std::memcmp(input, step + 9, 4));

    std::uint8_t notAStep[CMD_STEP_SIZE];
    std::memcpy(notAStep, step, sizeof notAStep);
    notAStep[0] = CMD_TERMINATE;
    // Both are set back to 7 so that the checks show a refused command leaves them untouched.
    first = second = 7;
    EXPECT_FALSE(xilReadStepCommand(notAStep, &first, &second, input));
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 7u);
}
