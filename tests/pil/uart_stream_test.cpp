// The bare-metal UART stream transport on a simulated UART: set-up, polled sends, receives that
// sleep on the interrupt, whole XIL messages in pieces, and the error paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_uart.h"
#include "fake_uart.h"
#include "rtiostream.h"
#include "rtiostream_peer.h"

namespace {

using pil_test::fakeUart;

// The tests share one simulated UART and one transport connection, id 0. Each test therefore
// starts from a reset UART and leaves the connection closed; otherwise the open in the next test
// would be refused.
class UartStream : public ::testing::Test {
protected:
    void SetUp() override { pil_test::resetFakeUart(); }
    // The result is ignored because a test may have closed the stream itself, and a second close
    // returns -1.
    void TearDown() override { rtIOStreamClose(0); }

    int open() { return rtIOStreamOpen(0, nullptr); }

    // Receives as the application does (a receive that brings nothing is followed by the wait
    // for data) until `want` bytes have come or a call fails.
    std::vector<uint8_t> receive(int id, size_t want, size_t chunk) {
        std::vector<uint8_t> got;
        // A failing call ends the loop with whatever has come so far, so callers see a failure as
        // a result that is too short.
        while (got.size() < want) {
            std::vector<uint8_t> buffer(chunk);
            // A count no receive here can give, so a call that leaves n unset does not pass for an
            // empty receive.
            size_t n = 99;
            if (rtIOStreamRecv(id, buffer.data(), buffer.size(), &n) != 0) break;
            // After a successful wait n is still 0, so the insert below adds nothing and the next
            // round fetches the byte.
            if (n == 0 && rtIOStreamWaitForData(id) != 0) break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
        }
        return got;
    }
};

// One XIL step command as the host sends it: header (type 1, length 13) and payload.
const std::vector<uint8_t> kStepMessage = {0x01, 0x0d, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                           0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f};

TEST_F(UartStream, OpenRunsTheUartAndItsReceiveInterrupt) {
    fakeUart().rxFull = true;  // a stale byte from before the start
    ASSERT_EQ(open(), 0);
    const auto &uart = fakeUart();
    EXPECT_GE(uart.bauddiv, UART_BAUDDIV_MIN);
    EXPECT_EQ(uart.ctrl, UART_CTRL_TX_ENABLE | UART_CTRL_RX_ENABLE | UART_CTRL_RX_INT_ENABLE);
    EXPECT_TRUE(uart.rxInterruptEnabled);
    EXPECT_TRUE(uart.overrunCleared);
    // Exactly one read of the data register: the stale byte is thrown away during open and cannot
    // become the first byte of a message.
    EXPECT_EQ(uart.dataReads, 1);
    EXPECT_FALSE(uart.rxFull);
    EXPECT_EQ(rtIOStreamPeerState(0), RTIOSTREAM_PEER_CONNECTED);
}

TEST_F(UartStream, OneConnectionOnly) {
    ASSERT_EQ(open(), 0);
    // The refused second open must leave the first connection usable, which the successful close
    // after it shows.
    EXPECT_EQ(open(), -1);
    EXPECT_EQ(rtIOStreamClose(0), 0);
    EXPECT_EQ(rtIOStreamPeerState(0), -1);
    EXPECT_EQ(open(), 0);
}

TEST_F(UartStream, SendWaitsForTheTransmitterBeforeEachByte) {
    ASSERT_EQ(open(), 0);
    // Keeps the transmitter busy for some status reads, so a send that did not poll before each
    // byte would be counted in writesWhileFull.
    fakeUart().txBusyReads = 3;
    size_t sent = 0;
    ASSERT_EQ(rtIOStreamSend(0, kStepMessage.data(), kStepMessage.size(), &sent), 0);
    EXPECT_EQ(sent, kStepMessage.size());
    EXPECT_EQ(fakeUart().sent, kStepMessage);
    EXPECT_EQ(fakeUart().writesWhileFull, 0);
}

TEST_F(UartStream, MessageArrivingByteByByteComesWhole) {
    for (bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "bytes in bursts" : "one byte per interrupt");
        // SetUp runs once for the whole test, so the second pass has to reset the UART itself.
        pil_test::resetFakeUart();
        ASSERT_EQ(open(), 0);
        fakeUart().burst = burst;
        fakeUart().line.assign(kStepMessage.begin(), kStepMessage.end());
        // The message has 18 bytes, 5 of header and 13 of payload. Chunks of 1 split the header,
        // chunks of 5 can end exactly behind it, and 64 asks for more than will ever come.
        for (size_t chunk : {size_t{1}, size_t{5}, size_t{64}}) {
            // The previous receive has emptied the line, so each chunk size gets the message anew.
            fakeUart().line.assign(kStepMessage.begin(), kStepMessage.end());
            EXPECT_EQ(receive(0, kStepMessage.size(), chunk), kStepMessage) << "chunk " << chunk;
        }
        EXPECT_EQ(fakeUart().idleWaits, 0);
        ASSERT_EQ(rtIOStreamClose(0), 0);
    }
}

TEST_F(UartStream, ReceiveTakesWaitingBytesWithoutSleeping) {
    ASSERT_EQ(open(), 0);
    fakeUart().burst = true;
    fakeUart().line = {1, 2, 3};
    // Brings the bytes in before the receive, so there is no reason to sleep and waits must stay
    // 0.
    fakeUart().deliverNext();
    uint8_t buffer[8];
    size_t n = 0;
    ASSERT_EQ(rtIOStreamRecv(0, buffer, sizeof buffer, &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(fakeUart().waits, 0);
    EXPECT_EQ(buffer[2], 3);
}

TEST_F(UartStream, ReceiveWithNothingReportsNoBytesWithoutSleeping) {
    ASSERT_EQ(open(), 0);
    uint8_t buffer[4];
    // Must be overwritten with 0: having no data is a success with an empty count, not an error.
    size_t n = 99;
    ASSERT_EQ(rtIOStreamRecv(0, buffer, sizeof buffer, &n), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(fakeUart().waits, 0);
}

TEST_F(UartStream, WaitForDataSleepsUntilAByteHasArrived) {
    ASSERT_EQ(open(), 0);
    fakeUart().line = {9};
    ASSERT_EQ(rtIOStreamWaitForData(0), 0);
    EXPECT_EQ(fakeUart().waits, 1);
    EXPECT_EQ(fakeUart().idleWaits, 0);
    uint8_t byte = 0;
    size_t n = 0;
    ASSERT_EQ(rtIOStreamRecv(0, &byte, 1, &n), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(byte, 9);
}

TEST_F(UartStream, WaitForDataReturnsAtOnceWhenAByteIsWaiting) {
    ASSERT_EQ(open(), 0);
    fakeUart().line = {9};
    fakeUart().deliverNext();
    ASSERT_EQ(rtIOStreamWaitForData(0), 0);
    EXPECT_EQ(fakeUart().waits, 0);
}

TEST_F(UartStream, WaitForDataEndsOnALostByte) {
    ASSERT_EQ(open(), 0);
    // The wait returns 0 although no byte can be read. It only says that a receive is worth
    // calling, and that receive then reports the loss with -1. Sleeping on would hide the error.
    fakeUart().overrun = true;
    EXPECT_EQ(rtIOStreamWaitForData(0), 0);
    EXPECT_EQ(fakeUart().waits, 0);
    uint8_t byte = 0;
    size_t n = 0;
    EXPECT_EQ(rtIOStreamRecv(0, &byte, 1, &n), -1);
}

TEST_F(UartStream, ReceiveNeverFillsMoreThanAsked) {
    ASSERT_EQ(open(), 0);
    fakeUart().burst = true;
    fakeUart().line = {7, 8, 9, 10};
    fakeUart().deliverNext();
    // The last element is a guard: with 3 bytes asked for, 0xee must survive. The first receive
    // takes 7, 8 and 9, and the fourth byte stays for the next one.
    uint8_t buffer[4] = {0, 0, 0, 0xee};
    size_t n = 0;
    ASSERT_EQ(rtIOStreamRecv(0, buffer, 3, &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(buffer[3], 0xee);
    ASSERT_EQ(rtIOStreamRecv(0, buffer, 3, &n), 0);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(buffer[0], 10);
}

TEST_F(UartStream, OverrunBreaksTheStreamUntilItIsOpenedAgain) {
    ASSERT_EQ(open(), 0);
    fakeUart().line = {1};
    fakeUart().overrun = true;
    uint8_t buffer[4];
    size_t n = 99;
    EXPECT_EQ(rtIOStreamRecv(0, buffer, sizeof buffer, &n), -1);
    EXPECT_EQ(n, 0u);
    // The UART's own flag is gone, but the transport remembers the loss: a byte is missing, so the
    // rest can no longer be split into messages. Sends are refused too, until close and open.
    fakeUart().overrun = false;
    EXPECT_EQ(rtIOStreamRecv(0, buffer, sizeof buffer, &n), -1);
    size_t sent = 99;
    EXPECT_EQ(rtIOStreamSend(0, buffer, 1, &sent), -1);
    EXPECT_EQ(sent, 0u);
    ASSERT_EQ(rtIOStreamClose(0), 0);
    ASSERT_EQ(open(), 0);
    // The byte on the line was not consumed by the failed receives and arrives after the
    // reopening.
    EXPECT_EQ(receive(0, 1, sizeof buffer), std::vector<uint8_t>{1});
}

TEST_F(UartStream, CallsOutsideAnOpenStreamFail) {
    // Each case breaks one condition of a valid call. The calls must return -1, set the count to 0
    // where there is one, and leave the UART untouched.
    struct Case {
        const char *what;
        bool open;
        int id;
        bool nullData;
        bool nullCount;
    };
    const Case cases[] = {
        {"not opened", false, 0, false, false},  {"unknown id 1", true, 1, false, false},
        {"negative id", true, -1, false, false}, {"no data buffer", true, 0, true, false},
        {"no count", true, 0, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pil_test::resetFakeUart();
        if (c.open) {
            ASSERT_EQ(open(), 0);
        }
        fakeUart().line = {5};
        uint8_t buffer[2] = {1, 2};
        size_t count = 99;
        size_t *countPtr = c.nullCount ? nullptr : &count;
        uint8_t *data = c.nullData ? nullptr : buffer;
        EXPECT_EQ(rtIOStreamSend(c.id, data, 2, countPtr), -1);
        if (!c.nullCount) {
            EXPECT_EQ(count, 0u);
        }
        // The send has set it to 0, so it is spoiled again to show that the receive clears it as
        // well.
        count = 99;
        EXPECT_EQ(rtIOStreamRecv(c.id, data, 2, countPtr), -1);
        if (!c.nullCount) {
            EXPECT_EQ(count, 0u);
        }
        // The wait takes only an id, so for the cases with a null pointer it would be a valid call
        // and has no failure to show.
        if (!c.open || c.id != 0) {
            EXPECT_EQ(rtIOStreamWaitForData(c.id), -1);
        }
        EXPECT_TRUE(fakeUart().sent.empty());
        EXPECT_EQ(fakeUart().line.size(), 1u);
        rtIOStreamClose(0);
    }
    // The last case has closed the stream, so there is nothing left to close.
    EXPECT_EQ(rtIOStreamClose(0), -1);
}

TEST_F(UartStream, CloseLetsTheLastByteLeaveThenStopsTheUart) {
    ASSERT_EQ(open(), 0);
    // The byte is still leaving when close is called. Close has to poll until the transmitter is
    // idle and only then clear the control register, or the end of the last response would be cut
    // off.
    fakeUart().txBusyReads = 4;
    size_t sent = 0;
    const uint8_t byte = 0x42;
    ASSERT_EQ(rtIOStreamSend(0, &byte, 1, &sent), 0);
    ASSERT_EQ(rtIOStreamClose(0), 0);
    EXPECT_EQ(fakeUart().txBusyLeft, 0);
    EXPECT_EQ(fakeUart().ctrl, 0u);
    EXPECT_EQ(fakeUart().sent, std::vector<uint8_t>{0x42});
}

}  // namespace
