// The bare-metal stream transport over the debug channel on a simulated channel: one read for
// the application's receives of a whole command, messages arriving in pieces, the host leaving,
// and the error paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_semihosting.h"
#include "rtiostream.h"
#include "rtiostream_peer.h"

namespace {

using pil_test::fakeChannel;

// Gives each test a freshly reset channel and a closed stream. The stream's state lives outside
// the fixture, so a connection left open would make the next test's open fail.
class SemihostedStream : public ::testing::Test {
protected:
    void SetUp() override { pil_test::resetFakeChannel(); }
    void TearDown() override {
        // The result is ignored because a test may already have closed the stream, and closing
        // twice returns -1. The handle check comes afterwards so that it covers this close as
        // well.
        rtIOStreamClose(0);
        EXPECT_FALSE(fakeChannel().wrongHandle);
    }

    static int open() { return rtIOStreamOpen(0, nullptr); }

    // Receives exactly `size` bytes as the application does, in calls of at most `chunk` bytes;
    // stops early when a call fails or brings nothing.
    static std::vector<uint8_t> receive(size_t size, size_t chunk) {
        std::vector<uint8_t> got;
        while (got.size() < size) {
            // The last call is cut to what is still missing: 18 bytes in chunks of 7 are asked for
            // as 7, 7 and 4. Bytes beyond `size` therefore stay in the stream for the next
            // receive.
            std::vector<uint8_t> buffer(std::min(chunk, size - got.size()));
            size_t n = 99;
            if (rtIOStreamRecv(0, buffer.data(), buffer.size(), &n) != 0 || n == 0) break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
        }
        return got;
    }
};

// One XIL step command as the host sends it: header (type 1, length 13) and payload.
const std::vector<uint8_t> kStepMessage = {0x01, 0x0d, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                           0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f};

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A second open is refused while the first connection stands, and so is a second close. Closing
// ends only the connection: the reopen succeeds with the channel's open count still at 1.
TEST_F(SemihostedStream, OpensTheChannelOnceAndServesOneConnection) {
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(rtIOStreamPeerState(0), RTIOSTREAM_PEER_CONNECTED);
    EXPECT_EQ(open(), -1);
    ASSERT_EQ(rtIOStreamClose(0), 0);
    EXPECT_EQ(rtIOStreamPeerState(0), -1);
    EXPECT_EQ(rtIOStreamClose(0), -1);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(fakeChannel().opens, 1) << "the channel's handle is kept";
}

// The receives of 1, 4 and 13 bytes add up to the 18 bytes of the message. One read suffices
// because the stream keeps what it fetched beyond the first byte and serves the later receives
// from that.
TEST_F(SemihostedStream, TheApplicationsThreeReceivesOfACommandCostOneRead) {
    ASSERT_EQ(open(), 0);
    fakeChannel().pieces = {kStepMessage};
    // Type, length, payload: as the application asks for them.
    std::vector<uint8_t> got = receive(1, 1);
    got = concat(got, receive(4, 4));
    got = concat(got, receive(13, 13));
    EXPECT_EQ(got, kStepMessage);
    EXPECT_EQ(fakeChannel().reads, 1);
    // The next command is read only when it is asked for.
    fakeChannel().pieces = {kStepMessage};
    EXPECT_EQ(receive(kStepMessage.size(), 1), kStepMessage);
    EXPECT_EQ(fakeChannel().reads, 2);
}

// The 18 bytes arrive as pieces of 1, 5 and 12, so three reads are expected at every receive size.
// Each round resets the channel to start its read count at zero, and closes the stream so that the
// next open is accepted.
TEST_F(SemihostedStream, AMessageInPiecesComesWholeWhateverTheReceiveSize) {
    for (size_t chunk : {size_t{1}, size_t{4}, size_t{7}, size_t{64}}) {
        SCOPED_TRACE("receives of " + std::to_string(chunk));
        pil_test::resetFakeChannel();
        ASSERT_EQ(open(), 0);
        fakeChannel().pieces = {{kStepMessage.begin(), kStepMessage.begin() + 1},
                                {kStepMessage.begin() + 1, kStepMessage.begin() + 6},
                                {kStepMessage.begin() + 6, kStepMessage.end()}};
        EXPECT_EQ(receive(kStepMessage.size(), chunk), kStepMessage);
        EXPECT_EQ(fakeChannel().reads, 3);
        ASSERT_EQ(rtIOStreamClose(0), 0);
    }
}

// One read brings 18 + 5 bytes. The first receive takes no more than its 18, and the second is
// served from the five left over without touching the channel.
TEST_F(SemihostedStream, BytesOfTheNextMessageWaitForTheirReceive) {
    ASSERT_EQ(open(), 0);
    const std::vector<uint8_t> second = {0x02, 0x00, 0x00, 0x00, 0x00};
    fakeChannel().pieces = {concat(kStepMessage, second)};
    EXPECT_EQ(receive(kStepMessage.size(), 64), kStepMessage);
    EXPECT_EQ(receive(second.size(), 64), second);
    EXPECT_EQ(fakeChannel().reads, 1);
}

TEST_F(SemihostedStream, ALargeReceiveReadsStraightIntoTheCallersBufferAfterWhatWaits) {
    ASSERT_EQ(open(), 0);
    std::vector<uint8_t> large(4000);
    // The factor 7 is odd, so the bytes run through all 256 values before they repeat, and a small
    // shift or a lost byte shows in the comparison.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
    // The length field is little-endian: a0 0f 00 00 is 0x0fa0, the 4000 bytes of the payload.
    fakeChannel().pieces = {{0x01, 0xa0, 0x0f, 0x00, 0x00}, large};
    EXPECT_EQ(receive(1, 1), std::vector<uint8_t>{0x01});
    // What the first read brought comes first, then one read of the whole rest.
    EXPECT_EQ(receive(4, 4000), (std::vector<uint8_t>{0xa0, 0x0f, 0x00, 0x00}));
    EXPECT_EQ(receive(large.size(), large.size()), large);
    ASSERT_EQ(fakeChannel().readSizes.size(), 2u);
    // The second read asks for the full 4000 bytes at once, which shows that a large receive is
    // not split into pieces of the stream's own buffer.
    EXPECT_EQ(fakeChannel().readSizes[1], large.size());
}

// The end of the input is not an error: the receive returns 0 with no bytes, and the peer state
// tells it from a quiet line. The two reads are the one that brought the data and the one that met
// the end.
TEST_F(SemihostedStream, TheEndOfTheInputShowsAsTheHostGone) {
    ASSERT_EQ(open(), 0);
    fakeChannel().pieces = {{1, 2}};
    EXPECT_EQ(receive(2, 8), (std::vector<uint8_t>{1, 2}));
    uint8_t buffer[8];
    // Starts at a value the call must overwrite, so the check for 0 proves that the count was
    // stored.
    size_t n = 99;
    ASSERT_EQ(rtIOStreamRecv(0, buffer, sizeof buffer, &n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(rtIOStreamPeerState(0), RTIOSTREAM_PEER_LOST);
    // Nothing more is read, and nothing waits for ever.
    n = 99;
    ASSERT_EQ(rtIOStreamRecv(0, buffer, sizeof buffer, &n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(rtIOStreamWaitForData(0), 0);
    EXPECT_EQ(fakeChannel().reads, 2);
}

// One failed read ends both directions: the later receive, the wait and the send return -1 too,
// and the counts are set to 0 rather than left as they were.
TEST_F(SemihostedStream, AFailedReadBreaksTheStream) {
    ASSERT_EQ(open(), 0);
    fakeChannel().readFails = true;
    uint8_t byte = 0;
    size_t n = 99;
    EXPECT_EQ(rtIOStreamRecv(0, &byte, 1, &n), -1);
    EXPECT_EQ(n, 0u);
    fakeChannel().pieces = {{1}};
    EXPECT_EQ(rtIOStreamRecv(0, &byte, 1, &n), -1);
    EXPECT_EQ(rtIOStreamWaitForData(0), -1);
    size_t sent = 99;
    EXPECT_EQ(rtIOStreamSend(0, &byte, 1, &sent), -1);
    EXPECT_EQ(sent, 0u);
}

TEST_F(SemihostedStream, SendWritesTheWholeMessageInAsManyWritesAsItTakes) {
    ASSERT_EQ(open(), 0);
    fakeChannel().writeLimit = 5;
    size_t sent = 0;
    ASSERT_EQ(rtIOStreamSend(0, kStepMessage.data(), kStepMessage.size(), &sent), 0);
    EXPECT_EQ(sent, kStepMessage.size());
    EXPECT_EQ(fakeChannel().sent, kStepMessage);
    // With at most 5 bytes accepted per write, 18 bytes go out as 5, 5, 5 and 3.
    EXPECT_EQ(fakeChannel().writes, 4);
}

// A write of 0 bytes counts as a failure just like -1, since retrying it could loop for ever;
// hence exactly one write in both rounds.
TEST_F(SemihostedStream, AWriteThatFailsOrMovesNothingBreaksTheStream) {
    for (long limit : {-1L, 0L}) {
        SCOPED_TRACE("write limit " + std::to_string(limit));
        pil_test::resetFakeChannel();
        ASSERT_EQ(open(), 0);
        fakeChannel().writeLimit = limit;
        size_t sent = 99;
        EXPECT_EQ(rtIOStreamSend(0, kStepMessage.data(), kStepMessage.size(), &sent), -1);
        EXPECT_EQ(sent, 0u);
        EXPECT_EQ(fakeChannel().writes, 1);
        fakeChannel().pieces = {{1}};
        uint8_t byte = 0;
        size_t n = 0;
        // The receive is refused although a byte is ready, and it leaves that byte in the channel,
        // where the new connection below picks it up.
        EXPECT_EQ(rtIOStreamRecv(0, &byte, 1, &n), -1);
        ASSERT_EQ(rtIOStreamClose(0), 0);
        ASSERT_EQ(open(), 0) << "a new connection starts whole";
        EXPECT_EQ(rtIOStreamRecv(0, &byte, 1, &n), 0);
        EXPECT_EQ(n, 1u);
        ASSERT_EQ(rtIOStreamClose(0), 0);
    }
}

// The failed open must not be kept as the channel's handle: once the channel offers a valid one,
// the next open has to ask again and succeed.
TEST_F(SemihostedStream, AFailedOpenLeavesTheStreamClosed) {
    fakeChannel().handle = -1;
    EXPECT_EQ(open(), -1);
    EXPECT_EQ(rtIOStreamPeerState(0), -1);
    fakeChannel().handle = 5;
    EXPECT_EQ(open(), 0);
}

TEST_F(SemihostedStream, BadArgumentsAreRefused) {
    uint8_t byte = 0;
    size_t n = 0;
    EXPECT_EQ(rtIOStreamRecv(0, &byte, 1, &n), -1) << "not open";
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(rtIOStreamRecv(1, &byte, 1, &n), -1);
    EXPECT_EQ(rtIOStreamRecv(0, nullptr, 1, &n), -1);
    EXPECT_EQ(rtIOStreamRecv(0, &byte, 1, nullptr), -1);
    EXPECT_EQ(rtIOStreamSend(1, &byte, 1, &n), -1);
    EXPECT_EQ(rtIOStreamSend(0, nullptr, 1, &n), -1);
    EXPECT_EQ(rtIOStreamSend(0, &byte, 1, nullptr), -1);
    EXPECT_EQ(rtIOStreamWaitForData(1), -1);
    EXPECT_EQ(rtIOStreamPeerState(1), -1);
    // A receive of zero bytes is valid and returns at once. The read count of 0 covers it together
    // with the refused calls above: none of them reached the channel.
    EXPECT_EQ(rtIOStreamRecv(0, &byte, 0, &n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(fakeChannel().reads, 0);
}

}  // namespace
