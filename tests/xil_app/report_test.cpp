// Data-type report: its two messages, and the 27-byte limit of its buffer.
#include "xil_test_support.h"

namespace xiltest {
namespace {

using Report = AppFixture;

// Checks the report and the buffer beneath it by comparing the exact bytes that reach the fake
// stream. Appends collect payload, and a flush sends it as one message: type 3, a four-byte length
// with the low byte first, then the payload. In the second message below, 8, 0, 0, 0 announces the
// eight bytes after it.
const Bytes kReportOnTheWire = {3, 1, 0, 0, 0, 1,                        // leading message
                                3, 8, 0, 0, 0, 4, 0, 1, 1, 2, 0, 1, 1};  // configuration flag

TEST_F(Report, SendsTwoTypeThreeMessages) {
    ASSERT_EQ(tgtReportDataTypes(), 0);
    EXPECT_EQ(sentBytes(), kReportOnTheWire);
    EXPECT_EQ(fakeStreamSendCalls(), 2);  // each message goes out as soon as it is complete
    EXPECT_EQ(tgtAssumpBufferCount(), 0);
}

TEST_F(Report, SecondReportIsTheSame) {
    ASSERT_EQ(tgtReportDataTypes(), 0);
    ASSERT_EQ(tgtReportDataTypes(), 0);
    EXPECT_EQ(sentBytes(), concat({kReportOnTheWire, kReportOnTheWire}));
}

TEST_F(Report, BufferHoldsTwentySevenBytes) {
    const Bytes full(ASSUMP_PAYLOAD_MAX, 0x5A);
    ASSERT_EQ(tgtAssumpBufferAppend(full.data(), static_cast<uint32_t>(full.size())), 0);
    EXPECT_EQ(tgtAssumpBufferCount(), 27);
    const uint8_t one = 1;
    // 27 + 1 exceeds the limit, so the append returns 2 and the count stays at 27.
    EXPECT_EQ(tgtAssumpBufferAppend(&one, 1), 2);
    EXPECT_EQ(tgtAssumpBufferCount(), 27);

    ASSERT_EQ(tgtAssumpBufferFlush(), 0);
    EXPECT_EQ(sentBytes(), concat({{3, 27, 0, 0, 0}, full}));
}

TEST_F(Report, OversizedAppendCopiesNothing) {
    const uint8_t first = 7;
    ASSERT_EQ(tgtAssumpBufferAppend(&first, 1), 0);
    // 27 bytes would fit an empty buffer; with one byte already held they make 28, so the whole
    // append is refused.
    const Bytes tooMany(27, 1);
    EXPECT_EQ(tgtAssumpBufferAppend(tooMany.data(), static_cast<uint32_t>(tooMany.size())), 2);
    EXPECT_EQ(tgtAssumpBufferCount(), 1);
    ASSERT_EQ(tgtAssumpBufferFlush(), 0);
    EXPECT_EQ(sentBytes(), (Bytes{3, 1, 0, 0, 0, 7}));
}

TEST_F(Report, FailedFlushKeepsTheContents) {
    const Bytes data{4, 0, 1};
    ASSERT_EQ(tgtAssumpBufferAppend(data.data(), 3), 0);
    fakeStreamFailSendsFrom(0);
    EXPECT_EQ(tgtAssumpBufferFlush(), 2);
    // The count survives the failed send, so the same three bytes can be flushed again without
    // another append.
    EXPECT_EQ(tgtAssumpBufferCount(), 3);
    fakeStreamFailSendsFrom(-1);
    ASSERT_EQ(tgtAssumpBufferFlush(), 0);
    EXPECT_EQ(sentBytes(), (Bytes{3, 3, 0, 0, 0, 4, 0, 1}));
}

// A failure of either message's send fails the report.
TEST_F(Report, SendFailureFailsTheReport) {
    for (int failingSend : {0, 1}) {
        SCOPED_TRACE(failingSend);
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
        // 0 fails the leading message; 1 lets it out and fails the configuration flag message.
        fakeStreamFailSendsFrom(failingSend);
        EXPECT_EQ(tgtReportDataTypes(), 2);
    }
}

}  // namespace
}  // namespace xiltest
