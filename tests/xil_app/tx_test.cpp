// Transmit buffer: filling, splitting long responses into RESP_PARTIAL
// messages, and keeping the contents when a send fails.
#include "xil_test_support.h"

namespace xiltest {
namespace {

using TxBuffer = AppFixture;

Bytes pattern(size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return out;
}

TEST_F(TxBuffer, EmptyResponseIsSixBytes) {
    ASSERT_EQ(tgtEndResponse(), 0);
    EXPECT_EQ(sentBytes(), (Bytes{1, 1, 0, 0, 0, 2}));
    EXPECT_EQ(tgtTxCount(), 0);
}

TEST_F(TxBuffer, FullBufferIsSentOnlyWhenTheNextByteComes) {
    Bytes data = pattern(XIL_RESPONSE_DATA_MAX);
    ASSERT_EQ(tgtTxAppend(data.data(), static_cast<uint32_t>(data.size())), 0);
    EXPECT_EQ(fakeStreamSendCalls(), 0);
    EXPECT_EQ(tgtTxCount(), XIL_RESPONSE_DATA_MAX);

    const uint8_t one = 0xAB;
    ASSERT_EQ(tgtTxAppend(&one, 1), 0);
    auto messages = sentMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, MSG_TYPE_APP);
    ASSERT_EQ(messages[0].payload.size(), 49995u);
    EXPECT_EQ(messages[0].payload[0], RESP_PARTIAL);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), messages[0].payload.begin() + 1));
    EXPECT_EQ(tgtTxCount(), 1);
}

// 100000 data bytes: 49994 + 49994 + 12, appended in pieces of several sizes
// so that the buffer boundary falls inside an append.
TEST_F(TxBuffer, LongResponseGoesOutAsThreeMessages) {
    for (uint32_t piece : {100000u, 4096u, 13u, 1u}) {
        SCOPED_TRACE(piece);
        fakeStreamClearSent();
        Bytes data = pattern(100000);
        for (size_t at = 0; at < data.size(); at += piece) {
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(piece, data.size() - at));
            ASSERT_EQ(tgtTxAppend(data.data() + at, n), 0);
        }
        ASSERT_EQ(tgtEndResponse(), 0);

        auto messages = sentMessages();
        ASSERT_EQ(messages.size(), 3u);
        const uint8_t flags[] = {RESP_PARTIAL, RESP_PARTIAL, RESP_COMPLETE};
        const size_t lengths[] = {49995, 49995, 13};
        Bytes joined;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(messages[i].type, MSG_TYPE_APP);
            EXPECT_EQ(messages[i].payload.size(), lengths[i]);
            EXPECT_EQ(messages[i].payload[0], flags[i]);
            joined.insert(joined.end(), messages[i].payload.begin() + 1, messages[i].payload.end());
        }
        EXPECT_EQ(joined, data);
    }
}

TEST_F(TxBuffer, FailedFlushKeepsFlagAndData) {
    const Bytes data{1, 0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(tgtTxAppend(data.data(), static_cast<uint32_t>(data.size())), 0);
    fakeStreamFailSendsFrom(0);
    EXPECT_EQ(tgtEndResponse(), 3);
    EXPECT_EQ(tgtTxCount(), data.size());
    const uint8_t *buffer = tgtTxBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[5], RESP_COMPLETE);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer + 6));

    // Once the stream works again the same response goes out whole.
    fakeStreamFailSendsFrom(-1);
    ASSERT_EQ(tgtTxFlush(), 0);
    EXPECT_EQ(sentBytes(), concat({{1, 6, 0, 0, 0, RESP_COMPLETE}, data}));
}

TEST_F(TxBuffer, AppendFailsWhenTheFlushOnTheWayFails) {
    Bytes data = pattern(XIL_RESPONSE_DATA_MAX + 10);
    fakeStreamFailSendsFrom(0);
    EXPECT_EQ(tgtTxAppend(data.data(), static_cast<uint32_t>(data.size())), 3);
    EXPECT_EQ(tgtTxCount(), XIL_RESPONSE_DATA_MAX);
}

// The transport may take fewer bytes than asked; the message still goes out
// whole and in order.
TEST_F(TxBuffer, ShortSendsAreRepeatedUntilTheMessageIsOut) {
    fakeStreamSetSendLimit(3);
    const Bytes data{1, 9, 8, 7, 6};
    ASSERT_EQ(tgtTxAppend(data.data(), static_cast<uint32_t>(data.size())), 0);
    ASSERT_EQ(tgtEndResponse(), 0);
    EXPECT_EQ(sentBytes(), concat({{1, 6, 0, 0, 0, RESP_COMPLETE}, data}));
    EXPECT_EQ(fakeStreamSendCalls(), 4);
}

TEST_F(TxBuffer, OneResponseIsOneSendCall) {
    const Bytes data{1, 9, 8, 7, 6};
    ASSERT_EQ(tgtTxAppend(data.data(), static_cast<uint32_t>(data.size())), 0);
    ASSERT_EQ(tgtEndResponse(), 0);
    EXPECT_EQ(fakeStreamSendCalls(), 1);
}

TEST_F(TxBuffer, MessageSendNeedsABuffer) {
    EXPECT_FALSE(tgtMsgSend(nullptr, MSG_TYPE_APP, 1));
    EXPECT_EQ(fakeStreamSendCalls(), 0);
}

// A server transport that has lost its peer takes nothing and waits for a
// new one; the host never comes back, so the send fails instead of retrying.
TEST_F(TxBuffer, SendFailsOnceTheHostHasGone) {
    pushMessage(Bytes{0});
    uint8_t byte;
    ASSERT_EQ(tgtRxRead(&byte, 1), 0);  // the host was there
    fakeStreamSetPeer(0);
    fakeStreamStallSends(1);
    EXPECT_EQ(tgtEndResponse(), 3);
    EXPECT_EQ(fakeStreamSendCalls(), 1);
}

// While the peer is there, a send that moved nothing is simply repeated.
TEST_F(TxBuffer, SendThatMovesNothingIsRepeated) {
    fakeStreamStallSends(2);
    ASSERT_EQ(tgtEndResponse(), 0);
    EXPECT_EQ(fakeStreamSendCalls(), 3);
    EXPECT_EQ(sentBytes(), (Bytes{1, 1, 0, 0, 0, 2}));
}

// A finished response may wait while the host's message holds more commands. Sending what waits
// moves the response in progress, with the data it holds so far, to the front; a response ended
// as waiting after that goes out behind it, whole, in the send of the next one.
TEST_F(TxBuffer, AResponseDeferredAfterTheWaitingOnesWentOutKeepsItsData) {
    const Bytes first{1, 0xA1}, secondStart{1, 0xB1}, secondEnd{0xB2, 0xB3}, third{1, 0xC1};
    ASSERT_EQ(tgtTxAppend(first.data(), 2), 0);
    ASSERT_EQ(tgtEndResponseDeferred(), 0);
    EXPECT_EQ(fakeStreamSendCalls(), 0) << "a deferred response waits";

    ASSERT_EQ(tgtTxAppend(secondStart.data(), 2), 0);
    ASSERT_TRUE(tgtTxSendWaiting());
    const Bytes firstOnWire = concat({{1, 3, 0, 0, 0, RESP_COMPLETE}, first});
    EXPECT_EQ(sentBytes(), firstOnWire);
    EXPECT_EQ(tgtTxCount(), 2) << "the response in progress keeps what it holds";

    ASSERT_EQ(tgtTxAppend(secondEnd.data(), 2), 0);
    ASSERT_EQ(tgtEndResponseDeferred(), 0);
    EXPECT_EQ(fakeStreamSendCalls(), 1);
    ASSERT_EQ(tgtTxAppend(third.data(), 2), 0);
    ASSERT_EQ(tgtEndResponse(), 0);
    EXPECT_EQ(fakeStreamSendCalls(), 2) << "the waiting response leaves with the next one";
    EXPECT_EQ(sentBytes(), concat({firstOnWire,
                                   {1, 5, 0, 0, 0, RESP_COMPLETE},
                                   secondStart,
                                   secondEnd,
                                   {1, 3, 0, 0, 0, RESP_COMPLETE},
                                   third}));
    EXPECT_TRUE(tgtTxSendWaiting()) << "nothing is left waiting";
    EXPECT_EQ(fakeStreamSendCalls(), 2);
}

}  // namespace
}  // namespace xiltest
