// Receive side: host messages become one continuous command stream, however
// the bytes are split into messages and into receives.
#include "xil_test_support.h"

namespace xiltest {
namespace {

using RxPath = AppFixture;

Bytes pattern(size_t size, uint8_t seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(seed + i * 13 + i / 241);
    }
    return out;
}

Bytes readStream(size_t n) {
    Bytes out(n);
    EXPECT_EQ(tgtRxRead(out.data(), static_cast<uint32_t>(n)), 0);
    return out;
}

// The 13 bytes of a step, split over host messages in several ways, and
// handed out by the transport in receives of several sizes.
TEST_F(RxPath, SplitCommandsReadAsIfWhole) {
    const Bytes step = stepCommand(1.25f);
    const std::vector<std::vector<size_t>> splits = {
        {13}, {7, 6}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 4, 4, 4}, {12, 1}};
    for (size_t recvLimit : {0u, 1u, 5u}) {
        for (const auto &split : splits) {
            SCOPED_TRACE(::testing::Message()
                         << "recv limit " << recvLimit << ", parts " << split.size());
            fakeStreamReset();
            ASSERT_EQ(tgtStartup(argc, argv), 0);
            fakeStreamSetRecvLimit(recvLimit);
            size_t at = 0;
            for (size_t part : split) {
                pushMessage(Bytes(step.begin() + at, step.begin() + at + part));
                at += part;
            }
            // Read the way the command machine does: 1, 4, 4, 4.
            Bytes got = concat({readStream(1), readStream(4), readStream(4), readStream(4)});
            EXPECT_EQ(got, step);
        }
    }
}

std::vector<size_t> recvSizes() {
    size_t count = 0;
    const size_t *sizes = fakeStreamRecvSizes(&count);
    return std::vector<size_t>(sizes, sizes + count);
}

// A message is received as its type byte, its length and its payload; both
// commands of one message come from that one payload.
TEST_F(RxPath, TwoCommandsInOneMessageAreOneMessageReceive) {
    pushMessage(concat({stepCommand(1.0f), stepCommand(2.0f)}));
    EXPECT_EQ(readStream(13), stepCommand(1.0f));
    EXPECT_EQ(readStream(13), stepCommand(2.0f));
    EXPECT_EQ(recvSizes(), (std::vector<size_t>{1, 4, 26}));
}

// Messages that arrive together are still received one by one, and nothing
// of the next message is asked for before the current one is used up.
TEST_F(RxPath, MessagesAreReceivedTypeLengthThenPayload) {
    Bytes stream;
    std::vector<size_t> expected;
    for (int i = 0; i < 64; ++i) {
        stream = concat({stream, message(stepCommand(static_cast<float>(i)))});
        expected.insert(expected.end(), {1, 4, 13});
    }
    pushChunk(stream);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(readStream(13), stepCommand(static_cast<float>(i)));
        ASSERT_EQ(fakeStreamRecvCalls(), 3 * (i + 1));
    }
    EXPECT_EQ(recvSizes(), expected);
}

TEST_F(RxPath, EmptyMessagesDeliverNothing) {
    pushMessage({});
    pushMessage(Bytes{42});
    pushChunk(concat({message({}), message({}), message(Bytes{43})}));
    EXPECT_EQ(readStream(1), Bytes{42});
    EXPECT_EQ(readStream(1), Bytes{43});
}

TEST_F(RxPath, TypeByteIsNotExamined) {
    pushChunk(message(Bytes{7, 8}, 0xEE));
    EXPECT_EQ(readStream(2), (Bytes{7, 8}));
}

// Pairs of message sizes that put the second header or payload across the
// end of the receive buffer, the whole stream arriving in one go or in
// small receives.
TEST_F(RxPath, MessagesAcrossTheEndOfTheBufferArriveIntact) {
    struct Case {
        size_t first;
        size_t second;
    };
    const size_t full = XIL_BUFFER_SIZE;
    const Case cases[] = {{full - 1000, 20000}, {full - 7, 10}, {full - 6, 10}, {full - 5, 3},
                          {full - 10, full},    {0, full},      {full, full},   {10, full - 5}};
    for (size_t recvLimit : {0u, 4099u}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << c.first << " then " << c.second << ", limit " << recvLimit);
            fakeStreamReset();
            ASSERT_EQ(tgtStartup(argc, argv), 0);
            fakeStreamSetRecvLimit(recvLimit);
            Bytes a = pattern(c.first, 1), b = pattern(c.second, 2), tail{99};
            pushChunk(concat({message(a), message(b), message(tail)}));
            EXPECT_EQ(readStream(a.size() + b.size() + 1), concat({a, b, tail}));
        }
    }
}

TEST_F(RxPath, MessageLongerThanTheBufferIsRefused) {
    Bytes header{1};
    appendU32(header, XIL_BUFFER_SIZE + 1);
    pushChunk(concat({header, Bytes(64, 0)}));
    uint8_t byte;
    EXPECT_EQ(tgtRxRead(&byte, 1), 1);
}

TEST_F(RxPath, HugeAnnouncedLengthIsRefused) {
    pushChunk(Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF, 3});
    EXPECT_FALSE(tgtMsgReceive());
}

TEST_F(RxPath, TransportFailureEndsTheRead) {
    fakeStreamSetEndOfInput(FAKE_END_FAIL);
    pushMessage(Bytes{1, 2});
    EXPECT_EQ(readStream(2), (Bytes{1, 2}));
    uint8_t byte;
    EXPECT_EQ(tgtRxRead(&byte, 1), 1);
}

TEST_F(RxPath, TransportFailureInsideAMessageEndsTheRead) {
    fakeStreamSetEndOfInput(FAKE_END_FAIL);
    Bytes whole = message(Bytes{1, 2, 3, 4});
    pushChunk(Bytes(whole.begin(), whole.begin() + 7));  // header and two bytes
    uint8_t bytes[4];
    EXPECT_EQ(tgtRxRead(bytes, 1), 1);
}

// Receives that bring nothing while the host is connected, or before any
// host has come, are waited through, each with a sleep in the idle wait; the
// loss of the host ends the read.
TEST_F(RxPath, WaitsForTheHostButNotAfterItHasGone) {
    fakeStreamSetPeer(0);
    fakeStreamPushIdle(0);  // no host yet
    fakeStreamPushIdle(0);
    fakeStreamPushIdle(1);  // the host has connected, sends nothing yet
    pushMessage(Bytes{5});
    fakeStreamPushIdle(1);  // connected and quiet
    fakeStreamPushIdle(0);  // gone
    pushMessage(Bytes{6});  // never read: the host does not come back
    EXPECT_EQ(readStream(1), Bytes{5});
    uint8_t byte;
    EXPECT_EQ(tgtRxRead(&byte, 1), 1);
    EXPECT_EQ(fakeStreamRecvCalls(), 8);
    EXPECT_EQ(fakeStreamIdleWaits(), 4) << "one idle wait after each empty receive but the last";
}

// A peer that connects and leaves before the first byte (a port probe) is not
// the host: the server waits for the next peer.
TEST_F(RxPath, PeerThatLeavesBeforeTheFirstByteIsNotTheHost) {
    fakeStreamSetPeer(0);
    fakeStreamPushIdle(1);
    fakeStreamPushIdle(0);
    fakeStreamPushIdle(1);
    pushMessage(Bytes{6});
    uint8_t byte = 0;
    EXPECT_EQ(tgtRxRead(&byte, 1), 0);
    EXPECT_EQ(byte, 6);
    EXPECT_EQ(fakeStreamIdleWaits(), 3);
}

// A client's server that closed can never come back, session or not.
TEST_F(RxPath, ClientWhoseServerClosedHasLostTheHost) {
    fakeStreamPushIdle(RTIOSTREAM_PEER_LOST);
    pushMessage(Bytes{6});
    uint8_t byte;
    EXPECT_EQ(tgtRxRead(&byte, 1), 1);
    EXPECT_EQ(fakeStreamIdleWaits(), 0);
}

}  // namespace
}  // namespace xiltest
