// TCP send, receive and close in both roles: the server's peer lifecycle
// (waiting, accepting, losing and re-accepting a peer), timeouts, traces,
// bad ids and arguments, and the drain at close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "transport_test_support.h"

using namespace transport_test;

namespace {

std::string pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + 3);
    return data;
}

int bytesQueuedOn(int sock) {
    int queued = -1;
    ioctl(sock, FIONREAD, &queued);
    return queued;
}

// The receive time limit the system keeps for sock, in milliseconds.
long receiveLimitMilliseconds(int sock) {
    timeval limit{};
    socklen_t length = sizeof limit;
    getsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, &length);
    return long(limit.tv_sec) * 1000 + long(limit.tv_usec) / 1000;
}

void resetOnClose(int sock) {
    linger hard{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

class TcpServer : public ::testing::Test {
protected:
    void open(std::vector<std::string> options = {"-blocking", "1", "-recv_timeout_secs", "5"}) {
        server = openServer(dir, options, &port);
        ASSERT_GE(server, 0);
        ASSERT_GT(port, 0);
    }
    void TearDown() override {
        for (int sock : peers) close(sock);
        if (server >= 0) rtIOStreamClose(server);
    }
    int connectPeer() {
        int sock = rawTcpConnect(port);
        peers.push_back(sock);
        return sock;
    }
    TempFolder dir;
    int server = -1;
    int port = 0;
    std::vector<int> peers;
};

TEST_F(TcpServer, ExchangesBytesWithATransportClient) {
    open();
    int client = openClient(port, {"-blocking", "1", "-recv_timeout_secs", "5"});
    ASSERT_GE(client, 0);
    std::string request = pattern(18), response = pattern(100000);
    EXPECT_TRUE(sendAll(client, request));
    EXPECT_EQ(recvExactly(server, request.size()), request);
    EXPECT_EQ(rtIOStreamPeerState(server), 1);
    EXPECT_TRUE(sendAll(server, response));
    EXPECT_EQ(recvExactly(client, response.size()), response);
    EXPECT_EQ(rtIOStreamClose(client), 0);
    double start = nowSeconds();
    EXPECT_EQ(rtIOStreamClose(server), 0);
    EXPECT_LT(secondsSince(start), 5) << "a peer that has gone ends the drain at once";
    server = -1;
}

TEST_F(TcpServer, AcceptedSocketSendsSmallMessagesAtOnce) {
    open();
    connectPeer();
    size_t sent = 0;
    ASSERT_EQ(rtIOStreamSend(server, "x", 1, &sent), 0);
    ASSERT_NE(connectionTable[server].sock, TCPIP_INVALID_SOCKET);
    int nodelay = 0;
    socklen_t length = sizeof nodelay;
    getsockopt(connectionTable[server].sock, IPPROTO_TCP, TCP_NODELAY, &nodelay, &length);
    EXPECT_EQ(nodelay, 1);
}

TEST_F(TcpServer, WithoutPeerSendAndRecvReturnZeroBytesAfterTheTimeout) {
    open({"-blocking", "1", "-recv_timeout_secs", "-3"});
    size_t count = 99;
    char buffer[4];
    EXPECT_EQ(rtIOStreamSend(server, "abcd", 4, &count), 0);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rtIOStreamPeerState(server), 0);
}

TEST_F(TcpServer, NonBlockingServerReturnsAtOnceAndKeepsItsPeer) {
    open({});
    EXPECT_EQ(connectionTable[server].blockingRecvTimeout, 0);
    int peer = connectPeer();
    char buffer[8];
    size_t count = 99;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(rtIOStreamPeerState(server), 1) << "no data is not a lost peer";
    ASSERT_TRUE(rawSendAll(peer, "late", 4));
    // The bytes are in the socket once send returned on loopback; allow a few polls anyway.
    std::string got;
    for (int i = 0; i < 1000 && got.size() < 4; ++i) {
        EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
        got.append(buffer, count);
    }
    EXPECT_EQ(got, "late");
}

TEST_F(TcpServer, ZeroSizeRecvKeepsTheConnection) {
    open();
    int peer = connectPeer();
    ASSERT_TRUE(rawSendAll(peer, "data", 4));
    size_t count = 99;
    EXPECT_EQ(rtIOStreamRecv(server, nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rtIOStreamPeerState(server), 1);
    EXPECT_EQ(recvExactly(server, 4), "data");
}

TEST_F(TcpServer, PeerThatLeavesIsReplacedByTheNextClient) {
    open();
    int first = connectPeer();
    ASSERT_TRUE(rawSendAll(first, "one", 3));
    EXPECT_EQ(recvExactly(server, 3), "one");
    int listenSock = connectionTable[server].serverData->listenSock;
    shutdown(first, SHUT_RDWR);

    char buffer[8];
    size_t count = 99;
    EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(connectionTable[server].sock, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(rtIOStreamPeerState(server), 0);

    int second = connectPeer();
    ASSERT_TRUE(rawSendAll(second, "two", 3));
    EXPECT_EQ(recvExactly(server, 3), "two");
    EXPECT_EQ(connectionTable[server].serverData->listenSock, listenSock)
        << "same listening socket";
    EXPECT_TRUE(sendAll(server, "back"));
    EXPECT_EQ(rawRecv(second), "back");
}

TEST_F(TcpServer, ResetByThePeerIsZeroBytesNotAFailure) {
    for (const char *timeout : {"-1", "5"}) {
        SCOPED_TRACE(timeout);
        open({"-blocking", "1", "-recv_timeout_secs", timeout});
        int peer = connectPeer();
        ASSERT_TRUE(rawSendAll(peer, "x", 1));
        EXPECT_EQ(recvExactly(server, 1), "x");
        ASSERT_TRUE(rawSendAll(peer, "unread", 6));  // a recv with unread data closes with a reset
        resetOnClose(peer);
        close(peer);
        peers.clear();
        // The reset may reach the server after the unread bytes: read until the peer is gone.
        std::string rest;
        char buffer[16];
        size_t count = 0;
        int result = 0;
        for (int i = 0; i < 10 && rtIOStreamPeerState(server) == 1; ++i) {
            result = rtIOStreamRecv(server, buffer, sizeof buffer, &count);
            EXPECT_EQ(result, 0);
            rest.append(buffer, count);
        }
        EXPECT_EQ(rtIOStreamPeerState(server), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(rtIOStreamClose(server), 0);
        server = -1;
    }
}

TEST_F(TcpServer, SendToAPeerThatHasGoneFailsWithoutSignal) {
    open();
    int peer = connectPeer();
    ASSERT_TRUE(rawSendAll(peer, "x", 1));
    EXPECT_EQ(recvExactly(server, 1), "x");
    close(peer);
    peers.clear();
    // The first sends may still be accepted by the system; the reset from the
    // closed peer then makes a later one fail (and no SIGPIPE ends the test).
    int result = 0;
    size_t count = 0;
    double start = nowSeconds();
    while (result == 0 && secondsSince(start) < 5)
        result = rtIOStreamSend(server, "abc", 3, &count);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rtIOStreamPeerState(server), 1) << "a failed send keeps the socket";
}

TEST_F(TcpServer, VerboseTraces) {
    {
        CapturedStream out(1);
        open({"-verbose", "1", "-blocking", "1", "-recv_timeout_secs", "5"});
    }
    int peer = connectPeer();
    std::string id = std::to_string(server);
    {
        CapturedStream out(1);
        size_t count = 0;
        EXPECT_EQ(rtIOStreamSend(server, "12345678", 8, &count), 0);
        EXPECT_EQ(out.take(),
                  "rtIOStreamSend (connection id " + id + "): size = 8, sizeSent = 8\n");
    }
    ASSERT_TRUE(rawSendAll(peer, "abc", 3));
    {
        CapturedStream out(1);
        char buffer[10];
        size_t count = 0;
        EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
        EXPECT_EQ(out.take(),
                  "rtIOStreamRecv (connection id " + id + "): size = 10, sizeRecvd = 3\n");
    }
    close(peer);
    peers.clear();
    {
        CapturedStream out(1);
        size_t count = 0;
        int result = 0;
        double start = nowSeconds();
        while (result == 0 && secondsSince(start) < 5)
            result = rtIOStreamSend(server, "12345678", 8, &count);
        std::string printed = out.take();
        EXPECT_EQ(result, -1);
        std::string failed = "rtIOStreamSend (connection id " + id + "): size = 8, sizeSent = 0\n";
        ASSERT_GE(printed.size(), failed.size());
        EXPECT_EQ(printed.substr(printed.size() - failed.size()), failed);
    }
    {
        CapturedStream out(1);
        EXPECT_EQ(rtIOStreamClose(server), 0);
        server = -1;
        EXPECT_EQ(out.take(), "rtIOStreamClose (connection id " + id + ")\n");
    }
}

// A message read as the application reads it (type, length, payload) leaves the socket in
// its first receive; the later ones are served from what that one took, each traced with its
// own size and count.
TEST_F(TcpServer, OneReceiveTakesTheMessageAndServesTheNextReceives) {
    {
        CapturedStream out(1);
        open({"-verbose", "1", "-blocking", "1", "-recv_timeout_secs", "5"});
    }
    int peer = connectPeer();
    const std::string message = pattern(18);
    ASSERT_TRUE(rawSendAll(peer, message.data(), message.size()));
    const std::string id = std::to_string(server);
    std::string got;
    {
        CapturedStream out(1);
        for (size_t size : {1, 4, 13}) {
            char buffer[16];
            size_t count = 0;
            ASSERT_EQ(rtIOStreamRecv(server, buffer, size, &count), 0);
            ASSERT_EQ(count, size);
            got.append(buffer, count);
            if (size == 1) {
                EXPECT_EQ(bytesQueuedOn(connectionTable[server].sock), 0)
                    << "the whole message left the socket in the first receive";
            }
        }
        EXPECT_EQ(out.take(), "rtIOStreamRecv (connection id " + id +
                                  "): size = 1, sizeRecvd = 1\n"
                                  "rtIOStreamRecv (connection id " +
                                  id +
                                  "): size = 4, sizeRecvd = 4\n"
                                  "rtIOStreamRecv (connection id " +
                                  id + "): size = 13, sizeRecvd = 13\n");
    }
    EXPECT_EQ(got, message);
}

// Bytes taken ahead are delivered before the end of the stream shows, and count as data
// waiting for whoever waits for the peer.
TEST_F(TcpServer, BytesTakenAheadComeBeforeThePeersLeaving) {
    open();
    int peer = connectPeer();
    ASSERT_TRUE(rawSendAll(peer, "abcdef", 6));
    EXPECT_EQ(recvExactly(server, 2), "ab");
    int ready = 0;
    ASSERT_EQ(waitReadable(connectionTable[server].sock, &connectionTable[server], &ready, 0), 0);
    EXPECT_EQ(ready, 1) << "four bytes wait in the read-ahead";
    shutdown(peer, SHUT_WR);
    char buffer[10];
    size_t count = 0;
    ASSERT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(std::string(buffer, count), "cdef");
    EXPECT_EQ(rtIOStreamPeerState(server), 1);
    ASSERT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rtIOStreamPeerState(server), 0);
}

// The accepted socket carries the receive time limit, so that a receive needs no wait before
// it; a silent peer then costs a receive that runs out of time, not the peer.
TEST_F(TcpServer, AcceptedSocketBoundsEachReceiveItself) {
    struct Case {
        std::vector<std::string> options;
        long milliseconds;
    };
    const Case cases[] = {{{"-blocking", "1", "-recv_timeout_secs", "5"}, 5000},
                          {{"-blocking", "1", "-recv_timeout_secs", "-3"}, 10},
                          {{"-blocking", "1", "-recv_timeout_secs", "-1"}, 0},
                          {{}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.milliseconds);
        open(c.options);
        int peer = connectPeer();
        ASSERT_TRUE(rawSendAll(peer, "x", 1));
        EXPECT_EQ(recvExactly(server, 1), "x");
        // The system keeps the limit in clock ticks: rounded up by less than 10 ms.
        const long limit = receiveLimitMilliseconds(connectionTable[server].sock);
        EXPECT_GE(limit, c.milliseconds);
        EXPECT_LT(limit, c.milliseconds + (c.milliseconds > 0 ? 10 : 1));
        if (c.milliseconds == 10) {
            char buffer[4];
            size_t count = 99;
            EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(rtIOStreamPeerState(server), 1) << "running out of time keeps the peer";
        }
        close(peer);
        peers.clear();
        EXPECT_EQ(rtIOStreamClose(server), 0);
        server = -1;
    }
}

TEST_F(TcpServer, SizesAboveTheChunkLimitAreServed) {
    open();
    int peer = connectPeer();
    ASSERT_TRUE(rawSendAll(peer, "five!", 5));
    // On the heap: the system checks that the whole (clamped) range is user
    // memory, which a buffer near the top of the stack may not satisfy.
    std::vector<char> buffer(64);
    size_t count = 0;
    EXPECT_EQ(rtIOStreamRecv(server, buffer.data(), SIZE_MAX, &count), 0);
    EXPECT_EQ(std::string(buffer.data(), count), "five!");
}

TEST(TcpClient, ExchangeAndPeerCloseLeaveTheSocketOpen) {
    int port;
    int listener = rawTcpListen(&port);
    int client = openClient(port, {"-blocking", "1", "-recv_timeout_secs", "-1"});
    ASSERT_GE(client, 0);
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(rawSendAll(peer, "hello", 5));
    EXPECT_EQ(recvExactly(client, 5), "hello");
    EXPECT_TRUE(sendAll(client, "world"));
    EXPECT_EQ(rawRecv(peer), "world");
    EXPECT_EQ(rtIOStreamPeerState(client), RTIOSTREAM_PEER_CONNECTED);
    close(peer);
    char buffer[8];
    size_t count = 99;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rtIOStreamRecv(client, buffer, sizeof buffer, &count), 0);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_NE(connectionTable[client].sock, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(rtIOStreamPeerState(client), RTIOSTREAM_PEER_LOST)
        << "the peer query tells a closed server from no data yet";
    EXPECT_EQ(rtIOStreamClose(client), 0);
    close(listener);
}

TEST(TcpClient, DefaultBlockingTimeoutIsOneSecond) {
    int port;
    int listener = rawTcpListen(&port);
    int client = openClient(port, {"-blocking", "1"});
    ASSERT_GE(client, 0);
    char buffer[8];
    size_t count = 99;
    double start = nowSeconds();
    EXPECT_EQ(rtIOStreamRecv(client, buffer, sizeof buffer, &count), 0);
    double waited = secondsSince(start);
    EXPECT_EQ(count, 0u);
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 5.0);
    EXPECT_EQ(rtIOStreamClose(client), 0);
    close(listener);
}

TEST(BadCalls, UnknownIdsAndArguments) {
    char buffer[4];
    for (int id : {-1, 0, 49, 50, 1000}) {
        if (id >= 0 && id < TCPIP_MAX_CONNECTIONS && connectionTable[id].isInUse) continue;
        size_t count = 99;
        CapturedStream out(1);
        EXPECT_EQ(rtIOStreamSend(id, "ab", 2, &count), -1);
        EXPECT_EQ(count, 0u);
        count = 99;
        EXPECT_EQ(rtIOStreamRecv(id, buffer, sizeof buffer, &count), -1);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(rtIOStreamClose(id), -1);
        EXPECT_EQ(out.take(), "");
    }
    TempFolder dir;
    int port;
    int server = openServer(dir, {}, &port);
    ASSERT_GE(server, 0);
    size_t count = 99;
    EXPECT_EQ(rtIOStreamSend(server, nullptr, 3, &count), -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rtIOStreamRecv(server, nullptr, 3, &count), -1);
    EXPECT_EQ(rtIOStreamSend(server, "abc", 3, nullptr), -1);
    EXPECT_EQ(rtIOStreamRecv(server, buffer, 3, nullptr), -1);
    EXPECT_EQ(rtIOStreamClose(server), 0);
    EXPECT_EQ(rtIOStreamClose(server), -1) << "a closed id is not open";
    EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), -1);
}

// A server with a peer that has sent one byte; whatever the receive time limit (the
// parameter), the drain's own 15 seconds hold.
class TcpDrain : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        server = openServer(dir, {"-blocking", "1", "-recv_timeout_secs", GetParam()}, &port);
        ASSERT_GE(server, 0);
        peer = rawTcpConnect(port);
        ASSERT_TRUE(rawSendAll(peer, "x", 1));
        ASSERT_EQ(recvExactly(server, 1), "x");
    }
    TempFolder dir;
    int port = 0;
    int server = -1;
    int peer = -1;
};

TEST_P(TcpDrain, CloseWaitsFifteenSecondsForAQuietPeer) {
    ASSERT_TRUE(rawSendAll(peer, std::string(100, 'd').data(), 100));  // drained, not delivered
    double start = nowSeconds();
    EXPECT_EQ(rtIOStreamClose(server), 0);
    double waited = secondsSince(start);
    EXPECT_GE(waited, 14.5);
    EXPECT_LT(waited, 25.0);
    EXPECT_EQ(rawRecv(peer), "") << "the server has closed the connection";
    close(peer);
}

}  // namespace

namespace {

// What a server sees when its TCP client goes away, for each way of waiting:
// the receive that notices reports success with 0 bytes and the server then
// has no peer; the following calls wait (bounded by the timeout) for a new one.
struct PeerLossCase {
    const char *name;
    std::vector<std::string> options;
    bool nextCallReturns;  // false: the next call would wait for a new peer without limit
};

void PrintTo(const PeerLossCase &c, std::ostream *os) { *os << c.name; }

const PeerLossCase peerLossCases[] = {
    {"forever", {"-blocking", "1", "-recv_timeout_secs", "-1"}, false},
    {"seconds", {"-blocking", "1", "-recv_timeout_secs", "1"}, true},
    {"ten_ms", {"-blocking", "1", "-recv_timeout_secs", "-3"}, true},
    {"poll", {}, true},
};

class PeerLoss : public ::testing::TestWithParam<PeerLossCase> {};

TEST_P(PeerLoss, ShowsAsZeroBytesAndNoPeer) {
    const PeerLossCase &c = GetParam();
    TempFolder dir;
    int port;
    int server = openServer(dir, c.options, &port);
    ASSERT_GE(server, 0);
    EXPECT_EQ(rtIOStreamPeerState(server), 0);
    int peer = rawTcpConnect(port);
    ASSERT_TRUE(rawSendAll(peer, "x", 1));
    EXPECT_EQ(recvExactly(server, 1), "x");
    EXPECT_EQ(rtIOStreamPeerState(server), 1);
    close(peer);

    char buffer[8];
    size_t count = 99;
    EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rtIOStreamPeerState(server), 0);
    if (c.nextCallReturns) {
        count = 99;
        EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(rtIOStreamSend(server, "y", 1, &count), 0);
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(rtIOStreamClose(server), 0);
}

INSTANTIATE_TEST_SUITE_P(TcpServer, PeerLoss, ::testing::ValuesIn(peerLossCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A peer that never stops sending cannot hold the close open: the drain gives up after its
// limit and closes the connection under the flood. The close runs beside the flood; if it has
// not returned after a generous bound, the flood stops so that the test ends either way.
TEST_P(TcpDrain, CloseEndsWhileThePeerFloodsIt) {
    timeval limit{5, 0};  // a send blocked on a full buffer wakes to look at the stop flag
    setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::atomic<bool> stop{false};
    std::atomic<bool> refused{false};  // the flood ended because the server closed
    std::atomic<unsigned long long> sent{0};
    std::thread flood([&] {
        const std::string chunk(4096, 'f');
        while (!stop) {
            ssize_t n = send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<unsigned long long>(n);
            } else if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
                refused = true;
                return;
            }
        }
        shutdown(peer, SHUT_WR);  // stopped by the test: the end of its stream ends the drain
    });

    std::future<int> closed =
        std::async(std::launch::async, [&] { return rtIOStreamClose(server); });
    const bool ended = closed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the close was still draining a flooding peer after 60 s";
    if (!ended) stop = true;  // the peer stops and closes its side, which ends the drain
    EXPECT_EQ(closed.get(), 0);
    flood.join();
    EXPECT_TRUE(refused) << "the flood should end with the server closing the connection";
    EXPECT_GT(sent.load(), 1000000ull) << "the peer should have been flooding the drain";
    close(peer);
}

INSTANTIATE_TEST_SUITE_P(Timeout, TcpDrain, ::testing::Values("-1", "1"), [](const auto &info) {
    return std::string(info.param[0] == '-' ? "forever" : "one_second");
});

}  // namespace
