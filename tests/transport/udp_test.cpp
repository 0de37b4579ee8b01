// UDP in both roles: datagram framing with and without sequence numbers,
// the receive packet buffer, the sequence check, and the server's first
// datagram, its fixed sender and its lost peer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "transport_test_support.h"

using namespace transport_test;

namespace {

const std::string LOSS_DETECTION = "UDP_PACKET_LOSS_DETECTION";

// The transport leaves the choice of its local port to the system, so a test has to ask the socket
// for it. The port comes back in network byte order and is converted here.
int localPort(int sock) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// Connecting a UDP socket sends nothing. It sets the destination for plain send() calls and makes
// the system drop datagrams from other senders. The function returns void because ASSERT_EQ
// requires that, so a failure leaves this helper but does not end the caller.
void connectTo(int sock, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
}

// One send() is one datagram, so the bytes go out together or the call fails; there is no
// remainder to loop over.
bool rawSendDatagram(int sock, const std::vector<uint8_t> &datagram) {
    return send(sock, datagram.data(), datagram.size(), 0) == static_cast<ssize_t>(datagram.size());
}

bool rawSendDatagram(int sock, const std::string &datagram) {
    return send(sock, datagram.data(), datagram.size(), 0) == static_cast<ssize_t>(datagram.size());
}

// Reads the number least significant byte first: bytes 0A 01 00 00 give 10 + (1 << 8) = 266. The
// inner cast to uint8_t matters where char is signed, since a byte such as 0x80 would otherwise
// set the higher bits too. The datagram must hold at least UDP_SEQ_NUM_SIZE bytes, as the size is
// not checked here.
uint32_t seqNumOf(const std::string &datagram) {
    uint32_t number = 0;
    for (int i = 0; i < UDP_SEQ_NUM_SIZE; ++i)
        number |= static_cast<uint32_t>(static_cast<uint8_t>(datagram[i])) << (8 * i);
    return number;
}

// Outcome of one receive call; data is empty whenever result is not 0.
struct Received {
    int result;
    std::string data;
};

// Makes exactly one rtIOStreamRecv call, without retrying, so a test sees what a single call
// delivers. A result of 0 with empty data means that nothing arrived, which is not an error.
Received recvOnce(int id, size_t size) {
    std::string buffer(size, '\0');
    // A start value that no test expects: if the transport left the count unset, the buffer would
    // be resized to 99 bytes and the caller's comparison would fail.
    size_t count = 99;
    int result = rtIOStreamRecv(id, buffer.data(), size, &count);
    buffer.resize(result == 0 ? count : 0);
    // A failed receive must also report zero bytes, not leave the count as it was.
    if (result != 0) {
        EXPECT_EQ(count, 0u);
    }
    return {result, buffer};
}

// A transport client talking to a raw UDP socket.
class UdpClient : public ::testing::Test {
protected:
    // The order is fixed by the ports: the raw socket is bound first because the client needs its
    // port to open, and it can be connected back only once the client's socket has a port of its
    // own.
    void open(const std::string &protocol, std::vector<std::string> extra = {}) {
        int peerPort;
        peer = rawUdpBind(&peerPort);
        extra.insert(extra.end(), {"-protocol", protocol});
        {
            CapturedStream quiet(1);  // verbose open reports are checked elsewhere
            client = openClient(peerPort, extra);
        }
        ASSERT_GE(client, 0);
        connectTo(peer, localPort(connectionTable[client].sock));
    }
    // Runs even after a failed assertion in open(), when client may still be -1. A test that
    // closes the client itself must set it back to -1, or it would be closed twice.
    void TearDown() override {
        if (client >= 0) {
            CapturedStream quiet(1);
            EXPECT_EQ(rtIOStreamClose(client), 0);
        }
        close(peer);
    }
    // Direct access to the transport's own counters and buffer, so a test can preset them as well
    // as read them. Use it only while client is open.
    UDPData &udp() { return *connectionTable[client].udpData; }
    int client = -1;
    int peer = -1;
};

TEST_F(UdpClient, LossDetectionNumbersDatagramsFromZero) {
    open(LOSS_DETECTION, {"-verbose", "1"});
    std::string id = std::to_string(client);
    // Capturing starts after open(), so the text compared below holds the send reports alone.
    CapturedStream out(1);
    for (const char *message : {"a", "bb", "ccc"}) {
        size_t sent = 0;
        EXPECT_EQ(rtIOStreamSend(client, message, strlen(message), &sent), 0);
        EXPECT_EQ(sent, strlen(message));
    }
    std::string printed = out.take();
    std::string expected;
    // Message n is n + 1 bytes long, which gives both sizes in the report. They count the payload
    // without the sequence number.
    for (int n = 0; n < 3; ++n)
        expected += "Sent UDP packet with sequence number: " + std::to_string(n) +
                    "\nrtIOStreamSend (connection id " + id + "): size = " + std::to_string(n + 1) +
                    ", sizeSent = " + std::to_string(n + 1) + "\n";
    EXPECT_EQ(printed, expected);
    const char *payloads[] = {"a", "bb", "ccc"};
    for (uint32_t n = 0; n < 3; ++n) {
        std::string datagram = rawRecv(peer);
        ASSERT_EQ(datagram.size(), UDP_SEQ_NUM_SIZE + n + 1);
        EXPECT_EQ(seqNumOf(datagram), n);
        EXPECT_EQ(datagram.substr(UDP_SEQ_NUM_SIZE), payloads[n]);
    }
    // The counter holds the number for the next datagram, not the last one sent.
    EXPECT_EQ(udp().sendSeqNum, 3u);
}

TEST_F(UdpClient, SendSequenceNumberWrapsToZero) {
    open(LOSS_DETECTION);
    // Presetting the counter reaches the wrap with two sends instead of 2^32.
    udp().sendSeqNum = 0xFFFFFFFFu;
    EXPECT_TRUE(sendAll(client, "x"));
    EXPECT_TRUE(sendAll(client, "y"));
    EXPECT_EQ(seqNumOf(rawRecv(peer)), 0xFFFFFFFFu);
    EXPECT_EQ(seqNumOf(rawRecv(peer)), 0u);
}

// The packet size limit covers the sequence number: 9216 bytes on the wire are 4 + 9212 with loss
// detection and 9216 of payload without. The send reports the payload it took and leaves the rest
// of the 10000 bytes to the caller.
TEST_F(UdpClient, OneDatagramPerSendUpToThePacketSize) {
    std::string big(10000, 'b');
    for (const auto &[protocol, reported] :
         {std::pair{LOSS_DETECTION, 9212u}, std::pair{std::string("UDP"), 9216u}}) {
        SCOPED_TRACE(protocol);
        open(protocol);
        size_t sent = 0;
        EXPECT_EQ(rtIOStreamSend(client, big.data(), big.size(), &sent), 0);
        EXPECT_EQ(sent, reported);
        std::string datagram = rawRecv(peer);
        EXPECT_EQ(datagram.size(), 9216u);
        // The payload starts at 9216 - 9212 = 4 behind a sequence number, and at 0 in plain UDP.
        EXPECT_EQ(datagram.substr(datagram.size() - reported), big.substr(0, reported));
        EXPECT_EQ(rtIOStreamClose(client), 0);
        client = -1;
        close(peer);
    }
    // The loop has closed its sockets already. Without the reset, TearDown would close the same
    // descriptor number again, which might belong to something else by then.
    peer = -1;
}

TEST_F(UdpClient, SizeBeyondTheChunkLimitIsCutToOneDatagram) {
    for (const auto &[protocol, reported] :
         {std::pair{LOSS_DETECTION, 60u}, std::pair{std::string("UDP"), 64u}}) {
        SCOPED_TRACE(protocol);
        open(protocol, {"-udpmaxpacketsize", "64"});
        // The source holds just 64 bytes although SIZE_MAX is passed as its size, so the test
        // relies on the transport cutting the size before it reads the data. With a limit of 64,
        // loss detection leaves 64 - 4 = 60 for the payload.
        std::string source(64, 's');
        size_t sent = 0;
        EXPECT_EQ(rtIOStreamSend(client, source.data(), SIZE_MAX, &sent), 0);
        EXPECT_EQ(sent, reported);
        EXPECT_EQ(rawRecv(peer).size(), 64u);
        EXPECT_EQ(rtIOStreamClose(client), 0);
        client = -1;
        close(peer);
    }
    peer = -1;
}

TEST_F(UdpClient, ReceiverChecksTheSequence) {
    open(LOSS_DETECTION, {"-blocking", "1", "-recv_timeout_secs", "5"});
    // The first datagram may carry any number, and counting goes on from there: 7 is accepted and
    // 8 is expected next.
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(7, "seven")));
    EXPECT_EQ(recvOnce(client, 100).data, "seven");
    EXPECT_EQ(udp().expectedRecvSeqNum, 8u);
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(8, "eight")));
    EXPECT_EQ(recvOnce(client, 100).data, "eight");

    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(10, "ten")));
    CapturedStream out(1);
    Received gap = recvOnce(client, 100);
    EXPECT_EQ(out.take(), "UDP packet sequence number mismatch. Expected #: 9, Actual #: 10\n");
    EXPECT_EQ(gap.result, -1);
    EXPECT_EQ(udp().expectedRecvSeqNum, 9u) << "the expectation stays";

    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(9, "nine")));
    EXPECT_EQ(recvOnce(client, 100).data, "nine") << "the refused datagram's payload is dropped";
}

TEST_F(UdpClient, ReceiverExpectingTheLastNumberWrapsToZero) {
    open(LOSS_DETECTION, {"-blocking", "1", "-recv_timeout_secs", "5", "-verbose", "1"});
    // With the flag cleared, the preset expectation applies to the next datagram; otherwise its
    // number would simply be taken as the start.
    udp().isFirstRecvPacket = 0;
    udp().expectedRecvSeqNum = 0xFFFFFFFFu;
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(0xFFFFFFFFu, "last")));
    // Both datagrams are queued before the first receive, yet each receive returns one payload,
    // though 100 bytes would hold both.
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(0, "first")));
    CapturedStream out(1);
    EXPECT_EQ(recvOnce(client, 100).data, "last");
    EXPECT_EQ(recvOnce(client, 100).data, "first");
    std::string id = std::to_string(client);
    EXPECT_EQ(out.take(),
              "Received UDP packet with sequence number: 4294967295\n"
              "rtIOStreamRecv (connection id " +
                  id +
                  "): size = 100, sizeRecvd = 4\n"
                  "Received UDP packet with sequence number: 0\n"
                  "rtIOStreamRecv (connection id " +
                  id + "): size = 100, sizeRecvd = 5\n");
    EXPECT_EQ(udp().expectedRecvSeqNum, 1u);
}

TEST_F(UdpClient, ShortDatagramsAndTheReceiveBuffer) {
    open(LOSS_DETECTION, {"-blocking", "1", "-recv_timeout_secs", "5"});
    // Three bytes cannot hold the four-byte sequence number, so the receive fails instead of
    // passing them on as data.
    ASSERT_TRUE(rawSendDatagram(peer, std::string("abc")));
    CapturedStream out(1);
    EXPECT_EQ(recvOnce(client, 100).result, -1);
    EXPECT_EQ(out.take(), "No receive sequence number found.\n");
    EXPECT_EQ(udp().recvPacketBuffer->length, 0) << "the broken datagram is not delivered later";

    // A datagram with a number and no payload is valid: the receive succeeds with zero bytes and
    // the expected number still advances.
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(0, "")));
    Received empty = recvOnce(client, 100);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.data, "");
    EXPECT_EQ(udp().expectedRecvSeqNum, 1u);

    // The 25 payload bytes are read in pieces of 10, 10 and 5. The third receive stays short
    // although "next" is already queued, because a receive does not join two datagrams.
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(1, "0123456789abcdefghijKLMNO")));
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(2, "next")));
    EXPECT_EQ(recvOnce(client, 10).data, "0123456789");
    EXPECT_EQ(recvOnce(client, 10).data, "abcdefghij");
    EXPECT_EQ(recvOnce(client, 10).data, "KLMNO");
    EXPECT_EQ(recvOnce(client, 10).data, "next");
}

TEST_F(UdpClient, DatagramLongerThanThePacketBufferIsCut) {
    open("UDP", {"-blocking", "1", "-recv_timeout_secs", "5", "-udpmaxpacketsize", "64"});
    std::string big(200, '\0');
    // Byte i has the value i, and 200 values fit in a byte without repeating, so a shifted or
    // misplaced part would show up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i);
    ASSERT_TRUE(rawSendDatagram(peer, big));
    EXPECT_EQ(recvOnce(client, 1000).data, big.substr(0, 64));
}

TEST_F(UdpClient, NonBlockingReceiveReturnsAtOnce) {
    open("UDP");
    Received nothing = recvOnce(client, 10);
    EXPECT_EQ(nothing.result, 0);
    EXPECT_EQ(nothing.data, "");
}

// A transport server with raw UDP clients.
class UdpServer : public ::testing::Test {
protected:
    // The default timeout of -3 stands for 10 ms, so receives that are expected to find nothing
    // end quickly. Tests that wait for real traffic pass a longer one.
    void open(const std::string &protocol,
              std::vector<std::string> extra = {"-blocking", "1", "-recv_timeout_secs", "-3"}) {
        extra.insert(extra.end(), {"-protocol", protocol});
        server = openServer(dir, extra, &port);
        ASSERT_GE(server, 0);
        ASSERT_GT(port, 0);
        info = readFileOf(server);
    }
    std::string readFileOf(int id) { return connectionTable[id].serverData->serverInfoFile; }
    // Sockets made here belong to the fixture and are closed in TearDown, so a test must not close
    // them itself.
    int peerOn(int toPort) {
        int sock = rawUdpConnect(toPort);
        peers.push_back(sock);
        return sock;
    }
    // A test that closes the server itself sets it to -1 to keep it from being closed again here.
    void TearDown() override {
        for (int sock : peers) close(sock);
        if (server >= 0) {
            EXPECT_EQ(rtIOStreamClose(server), 0);
        }
    }
    TempFolder dir;
    std::string info;
    int server = -1;
    int port = 0;
    std::vector<int> peers;
};

TEST_F(UdpServer, ExchangesWithATransportClient) {
    for (const std::string protocol : {"UDP", "UDP_PACKET_LOSS_DETECTION"}) {
        SCOPED_TRACE(protocol);
        open(protocol, {"-blocking", "1", "-recv_timeout_secs", "5"});
        int client =
            openClient(port, {"-protocol", protocol, "-blocking", "1", "-recv_timeout_secs", "5"});
        ASSERT_GE(client, 0);
        // The client has to speak first, since the server has no destination until a datagram
        // arrives. Several rounds make the sequence numbers advance in both directions under loss
        // detection.
        for (int round = 0; round < 3; ++round) {
            std::string request = "request " + std::to_string(round);
            EXPECT_TRUE(sendAll(client, request));
            EXPECT_EQ(recvExactly(server, request.size()), request);
            EXPECT_TRUE(sendAll(server, "response"));
            EXPECT_EQ(recvExactly(client, 8), "response");
        }
        EXPECT_EQ(rtIOStreamPeerState(server), 1);
        EXPECT_EQ(rtIOStreamClose(client), 0);
        EXPECT_EQ(rtIOStreamClose(server), 0);
        server = -1;
    }
}

TEST_F(UdpServer, FirstSenderBecomesThePeer) {
    open("UDP");
    int first = peerOn(port);
    int second = peerOn(port);
    size_t count = 99;
    // Without a peer the send succeeds but takes zero bytes, so the caller can try again later.
    EXPECT_EQ(rtIOStreamSend(server, "early", 5, &count), 0);
    EXPECT_EQ(count, 0u) << "no peer yet";

    ASSERT_TRUE(rawSendDatagram(first, std::string("from first")));
    EXPECT_EQ(recvOnce(server, 100).data, "from first");
    // Unlike an accepted TCP connection, the peer gets no socket of its own: the bound socket
    // carries on as the connection.
    EXPECT_EQ(connectionTable[server].sock, connectionTable[server].serverData->listenSock);
    EXPECT_TRUE(sendAll(server, "reply"));
    EXPECT_EQ(rawRecv(first), "reply");

    ASSERT_TRUE(rawSendDatagram(second, std::string("from second")));
    EXPECT_EQ(recvOnce(server, 100).data, "") << "other senders are not heard";
    // Had the second sender's datagram merely been delayed, it would turn up here ahead of
    // "again".
    ASSERT_TRUE(rawSendDatagram(first, std::string("again")));
    EXPECT_EQ(recvOnce(server, 100).data, "again");
}

// Once the first datagram has fixed the peer, the socket bounds each receive itself (no wait
// before it), and a datagram is one receive however the caller reads it.
TEST_F(UdpServer, PeersSocketBoundsEachReceiveItself) {
    open("UDP");  // -recv_timeout_secs -3
    int peer = peerOn(port);
    ASSERT_TRUE(rawSendDatagram(peer, std::string("first")));
    EXPECT_EQ(recvOnce(server, 100).data, "first");
    timeval limit{};
    socklen_t length = sizeof limit;
    ASSERT_EQ(getsockopt(connectionTable[server].sock, SOL_SOCKET, SO_RCVTIMEO, &limit, &length),
              0);
    // -3 is 10 ms; the system keeps it in clock ticks, rounded up by less than 10 ms.
    EXPECT_EQ(limit.tv_sec, 0);
    EXPECT_GE(limit.tv_usec, 10000);
    EXPECT_LT(limit.tv_usec, 20000);
    EXPECT_EQ(recvOnce(server, 100).data, "") << "a silent peer runs the receive out of time";
    // Running out of time is not a lost peer; the connection stays up and can still receive.
    EXPECT_EQ(rtIOStreamPeerState(server), 1);
    // The 18 bytes are read as 1 + 10 + 7, the last read asking for more than is left.
    ASSERT_TRUE(rawSendDatagram(peer, std::string("typelength+payload")));
    EXPECT_EQ(recvOnce(server, 1).data, "t");
    EXPECT_EQ(recvOnce(server, 10).data, "ypelength+");
    EXPECT_EQ(recvOnce(server, 100).data, "payload");
}

TEST_F(UdpServer, SendFirstWaitsForTheFirstDatagram) {
    open("UDP_PACKET_LOSS_DETECTION");
    int peer = peerOn(port);
    // The datagram is already waiting when the server sends, so the send can learn its destination
    // from it. The payload is kept for the later receive.
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(41, "hello")));
    size_t count = 0;
    EXPECT_EQ(rtIOStreamSend(server, "answer", 6, &count), 0)
        << "the send takes the first datagram";
    EXPECT_EQ(count, 6u);
    std::string datagram = rawRecv(peer);
    // The two directions count separately: the server starts at 0 although the peer started at 41.
    EXPECT_EQ(seqNumOf(datagram), 0u);
    EXPECT_EQ(datagram.substr(UDP_SEQ_NUM_SIZE), "answer");
    EXPECT_EQ(recvOnce(server, 100).data, "hello") << "the first datagram is ordinary data";
    EXPECT_EQ(connectionTable[server].udpData->expectedRecvSeqNum, 42u);
}

TEST_F(UdpServer, BrokenFirstDatagramRebindsAndReportsTheNewPort) {
    open("UDP_PACKET_LOSS_DETECTION");
    int peer = peerOn(port);
    ASSERT_TRUE(rawSendDatagram(peer, std::string("ab")));
    CapturedStream out(1);
    Received first = recvOnce(server, 100);
    EXPECT_EQ(out.take(),
              "No receive sequence number found.\ninitialUDPServerRecvfrom() failed.\n");
    // A broken first datagram gives 0 with no data, not -1 as it does for a client, so the caller
    // can keep receiving while the server starts over.
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.data, "");
    EXPECT_EQ(connectionTable[server].serverData->listenSock, TCPIP_INVALID_SOCKET);

    EXPECT_EQ(recvOnce(server, 100).data, "") << "the socket is bound again";
    std::string reports = read_file(info);
    ASSERT_EQ(reportedPorts(reports).size(), 2u);
    // Reports are appended to the info file, so the last one holds the current port. The earlier
    // raw socket is still connected to the old port, which is why a new one is made.
    int newPort = reportedPorts(reports).back();
    int again = peerOn(newPort);
    ASSERT_TRUE(rawSendDatagram(again, withSeqNum(0, "works")));
    EXPECT_EQ(recvOnce(server, 100).data, "works");
}

TEST_F(UdpServer, EmptyDatagramEndsThePeer) {
    open("UDP");
    int peer = peerOn(port);
    ASSERT_TRUE(rawSendDatagram(peer, std::string("data")));
    EXPECT_EQ(recvOnce(server, 100).data, "data");
    // A datagram of zero bytes makes the receive return 0, which the transport treats as the end
    // of the connection. The caller gets the same result as from a timeout; the peer state tells
    // the two apart.
    ASSERT_TRUE(rawSendDatagram(peer, std::string()));
    Received gone = recvOnce(server, 100);
    EXPECT_EQ(gone.result, 0);
    EXPECT_EQ(gone.data, "");
    EXPECT_EQ(rtIOStreamPeerState(server), 0);
    EXPECT_EQ(connectionTable[server].serverData->listenSock, TCPIP_INVALID_SOCKET);
    // Called for its side effect: it binds a new socket, which adds the second port report checked
    // below.
    recvOnce(server, 100);
    EXPECT_EQ(reportedPorts(read_file(info)).size(), 2u);
}

TEST_F(UdpServer, PeerThatHasGoneMakesTheReceiveFail) {
    for (const char *timeout : {"-1", "1"}) {
        SCOPED_TRACE(timeout);
        open("UDP", {"-blocking", "1", "-recv_timeout_secs", timeout});
        // Made without peerOn() because the test closes this socket itself, and TearDown would
        // close it again.
        int peer = rawUdpConnect(port);
        ASSERT_TRUE(rawSendDatagram(peer, std::string("hi")));
        EXPECT_EQ(recvOnce(server, 100).data, "hi");
        close(peer);
        // The send itself succeeds, as UDP does not wait for delivery. The system holds the error
        // that comes back and hands it to the next receive.
        EXPECT_TRUE(sendAll(server, "anyone?"));  // answered by "port unreachable"
        Received lost = recvOnce(server, 100);
        EXPECT_EQ(lost.result, -1);
        EXPECT_EQ(rtIOStreamPeerState(server), 0);
        EXPECT_EQ(rtIOStreamClose(server), 0);
        server = -1;
    }
}

TEST_F(UdpServer, SequenceMismatchDropsThePeer) {
    open("UDP_PACKET_LOSS_DETECTION");
    int peer = peerOn(port);
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(0, "zero")));
    EXPECT_EQ(recvOnce(server, 100).data, "zero");
    ASSERT_TRUE(rawSendDatagram(peer, withSeqNum(5, "five")));
    CapturedStream out(1);
    EXPECT_EQ(recvOnce(server, 100).result, -1);
    EXPECT_EQ(out.take(), "UDP packet sequence number mismatch. Expected #: 1, Actual #: 5\n");
    // A client keeps its socket after a mismatch, but the server gives up the connection and the
    // bound socket with it.
    EXPECT_EQ(connectionTable[server].sock, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(connectionTable[server].serverData->listenSock, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(connectionTable[server].udpData->recvPacketBuffer->length, 0);
}

TEST_F(UdpServer, CloseReleasesTheBoundSocket) {
    int fds = openFileDescriptors();
    open("UDP");
    // One descriptor more is the bound socket, so the info file is not held open.
    EXPECT_EQ(openFileDescriptors(), fds + 1);
    EXPECT_EQ(rtIOStreamClose(server), 0);
    server = -1;
    EXPECT_EQ(openFileDescriptors(), fds);

    open("UDP");
    int peer = peerOn(port);
    ASSERT_TRUE(rawSendDatagram(peer, std::string("x")));
    EXPECT_EQ(recvOnce(server, 100).data, "x");
    double start = nowSeconds();
    EXPECT_EQ(rtIOStreamClose(server), 0);
    EXPECT_LT(secondsSince(start), 5) << "no drain for UDP";
    server = -1;
    // The raw peer accounts for the one extra descriptor, so serving a peer left nothing open in
    // the server.
    EXPECT_EQ(openFileDescriptors(), fds + 1);  // the raw peer
}

}  // namespace
