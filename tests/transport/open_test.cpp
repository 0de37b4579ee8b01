// rtIOStreamOpen: connection ids, the UDP packet size checks, the verbose
// open report and the release of everything on a failed open.
#include <gtest/gtest.h>

#include "transport_test_support.h"

using namespace transport_test;

namespace {

// Builds the form in which the verbose report prints its details: the connection id in front, a
// newline at the end. The title line "rtIOStreamOpen" carries no id and is therefore spelt out in
// the tests.
std::string line(int id, const std::string &text) {
    return "Connection id " + std::to_string(id) + ", " + text + "\n";
}

// Asks the kernel for the real size, because it need not equal the size requested: Linux doubles
// the value given to setsockopt. If getsockopt fails, size stays 0.
int socketBufferSize(int sock, int name) {
    int size = 0;
    socklen_t length = sizeof size;
    getsockopt(sock, SOL_SOCKET, name, &size, &length);
    return size;
}

// The expected message spells out 50, so this test has to change together with
// TCPIP_MAX_CONNECTIONS.
TEST(Open, FiftyConnectionsThenTheFreedIdIsReused) {
    TempFolder dir;
    std::vector<int> ids;
    int port;
    for (int i = 0; i < TCPIP_MAX_CONNECTIONS; ++i) {
        int id = openServer(dir, {}, &port);
        ASSERT_GE(id, 0);
        ids.push_back(id);
    }
    // Counted with the table already full, so that the fifty open servers are in both counts and a
    // difference can come from the refused open alone.
    int fds = openFileDescriptors();
    CapturedStream out(1);
    // The port "x" would be refused by the option parser with a message of its own. Since the
    // output holds just the message about connections, a full table is noticed before the options
    // are read.
    EXPECT_EQ(openServer(dir, {"-port", "x"}, &port), -1);
    EXPECT_EQ(out.take(), "getConnectionID: All 50 available connections are in use.\n");
    EXPECT_EQ(openFileDescriptors(), fds);

    EXPECT_EQ(rtIOStreamClose(ids[17]), 0);
    // The slot just freed is the single free one, so the new server must get the same id. That
    // keeps ids correct as it stands, and the loop below closes the new server too.
    EXPECT_EQ(openServer(dir, {}, &port), ids[17]);
    for (int id : ids) EXPECT_EQ(rtIOStreamClose(id), 0);
}

struct PacketSizeCase {
    const char *name;
    const char *protocol;
    const char *size;
    bool opens;
    // Compared with the whole of what the open prints, so an empty string means that the open must
    // stay silent.
    std::string output;
};

// The rows sit on both sides of each limit. With loss detection 4 is refused and 5 opens, while
// plain UDP takes even 0. At the upper end 9216 opens and 9217 does not. TCP has no use for the
// size, so 99999 passes there.
const PacketSizeCase packetSizeCases[] = {
    {"udp_4_no_lower_bound", "UDP", "4", true, ""},
    {"udp_0", "UDP", "0", true, ""},
    {"loss_detection_4", "UDP_PACKET_LOSS_DETECTION", "4", false,
     "initConnectionData: udpmaxpacketsize must be larger than 4\n"},
    {"loss_detection_5", "UDP_PACKET_LOSS_DETECTION", "5", true, ""},
    {"udp_9216", "UDP", "9216", true, ""},
    {"udp_9217", "UDP", "9217", false,
     "initConnectionData: udpmaxpacketsize must be less than 9216\n"},
    {"loss_detection_huge", "UDP_PACKET_LOSS_DETECTION", "2147483647", false,
     "initConnectionData: udpmaxpacketsize must be less than 9216\n"},
    {"udp_negative", "UDP", "-1", false,
     "The value '-1' of the argument '-udpmaxpacketsize' passed to rtiostream_tcpip is not "
     "valid: expected a size from 0 to 9216.\n"},
    {"tcp_ignores_size", "TCP", "99999", true, ""},
};

// GoogleTest finds this overload by the argument's type and prints the row's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PacketSizeCase &c, std::ostream *os) { *os << c.name; }

class PacketSizeTable : public ::testing::TestWithParam<PacketSizeCase> {};

TEST_P(PacketSizeTable, ChecksAtOpen) {
    const PacketSizeCase &c = GetParam();
    TempFolder dir;
    for (bool client : {false, true}) {
        SCOPED_TRACE(client ? "client" : "server");
        int listenPort = 0;
        bool tcp = std::string(c.protocol) == "TCP";
        // A TCP client needs a listener to connect to; the kernel completes the connection from
        // the backlog, so no accept is needed. The server round opens the peer as well but does
        // not use it.
        int peer = tcp ? rawTcpListen(&listenPort) : rawUdpBind(&listenPort);
        // Looking up the next free id does not reserve it, which is why the same call after a
        // failed open can be compared with this value.
        int before = getConnectionID();
        // Taken after the peer is open and before the capture starts. The count at the end of the
        // round still includes the peer, and it matches only if the capture holds no descriptor
        // once take() has run.
        int fds = openFileDescriptors();
        std::vector<std::string> opts{"-protocol", c.protocol, "-udpmaxpacketsize", c.size};
        CapturedStream out(1);
        int port;
        int id = client ? openClient(listenPort, opts) : openServer(dir, opts, &port);
        EXPECT_EQ(out.take(), c.output);
        if (c.opens) {
            ASSERT_GE(id, 0);
            EXPECT_EQ(rtIOStreamClose(id), 0);
        } else {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(getConnectionID(), before) << "a failed open leaves the id free";
        }
        EXPECT_EQ(openFileDescriptors(), fds) << "every socket of the open is closed again";
        close(peer);
    }
}

INSTANTIATE_TEST_SUITE_P(Open, PacketSizeTable, ::testing::ValuesIn(packetSizeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Open, VerboseTcpServerReport) {
    TempFolder dir;
    std::string info = dir.file("info.txt");
    CapturedStream out(1);
    int id = openWith({"-verbose", "1", "-port", "0", "-server_info_file", info, "-blocking", "1"});
    std::string printed = out.take();
    ASSERT_GE(id, 0);
    // No client has connected yet, so the socket the report speaks of is the listening one.
    int sock = connectionTable[id].serverData->listenSock;
    // The timeout of -1 is what a blocking server gets without -recv_timeout_secs. The port line
    // shows the 0 that was asked for, not the port the system picked.
    EXPECT_EQ(printed,
              "rtIOStreamOpen\n" + line(id, "protocol: TCP/IP") +
                  line(id, "udpSendBufSize: " + std::to_string(socketBufferSize(sock, SO_SNDBUF))) +
                  line(id, "udpRecvBufSize: " + std::to_string(socketBufferSize(sock, SO_RCVBUF))) +
                  line(id, "blockingRecvTimeout: -1") + line(id, "type: server") +
                  line(id, "server info file: " + info) +
                  line(id, "socket id " + std::to_string(sock)) + line(id, "server port: 0"));
    // The port the system picked is found in the info file, as exactly one finished report line.
    EXPECT_EQ(reportedPorts(read_file(info)).size(), 1u);
    CapturedStream closing(1);
    EXPECT_EQ(rtIOStreamClose(id), 0);
    EXPECT_EQ(closing.take(), "rtIOStreamClose (connection id " + std::to_string(id) + ")\n");
}

TEST(Open, VerboseUdpClientReport) {
    int port;
    int peer = rawUdpBind(&port);
    CapturedStream out(1);
    // Loss detection is reported as UDP/IP with isUsingSeqNum 1, not as a protocol of its own.
    // Without -blocking the timeout is 0.
    int id = openClient(port, {"-verbose", "1", "-protocol", "UDP_PACKET_LOSS_DETECTION",
                               "-udpmaxpacketsize", "1000", "-udpsendbuffersize", "8192"});
    std::string printed = out.take();
    ASSERT_GE(id, 0);
    int sock = connectionTable[id].sock;
    EXPECT_EQ(printed,
              "rtIOStreamOpen\n" + line(id, "protocol: UDP/IP") + line(id, "maxPacketSize: 1000") +
                  line(id, "isUsingSeqNum: 1") +
                  line(id, "udpSendBufSize: " + std::to_string(socketBufferSize(sock, SO_SNDBUF))) +
                  line(id, "udpRecvBufSize: " + std::to_string(socketBufferSize(sock, SO_RCVBUF))) +
                  line(id, "blockingRecvTimeout: 0") + line(id, "type: client") +
                  line(id, "socket id " + std::to_string(sock)) +
                  line(id, "server port: " + std::to_string(port)));
    // A lower bound, since the kernel may grant more than was asked: on Linux 8192 typically reads
    // back as 16384.
    EXPECT_GE(socketBufferSize(sock, SO_SNDBUF), 8192);
    CapturedStream closing(1);
    EXPECT_EQ(rtIOStreamClose(id), 0);
    EXPECT_EQ(closing.take(), "rtIOStreamClose (connection id " + std::to_string(id) + ")\n");
    close(peer);
}

TEST(Open, RecordsHoldWhatTheOptionsSaid) {
    TempFolder dir;
    int port;
    int id = openServer(dir,
                        {"-protocol", "UDP", "-udpmaxpacketsize", "100", "-udpsendbuffersize",
                         "10000", "-udpreceivebuffersize", "20000"},
                        &port);
    ASSERT_GE(id, 0);
    // A reference into the table rather than a copy, so the checks after the close see the record
    // as the close left it.
    const ConnectionData &r = connectionTable[id];
    EXPECT_EQ(r.isInUse, 1);
    EXPECT_EQ(r.isServer, 1);
    EXPECT_EQ(r.protocol, PROTOCOL_UDP);
    // A server that has just opened has its socket in serverData->listenSock, and sock is still
    // unset.
    EXPECT_EQ(r.sock, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(r.udpSendBufSize, 10000);
    EXPECT_EQ(r.udpRecvBufSize, 20000);
    ASSERT_NE(r.serverData, nullptr);
    EXPECT_EQ(r.serverData->port, 0u);
    EXPECT_NE(r.serverData->listenSock, TCPIP_INVALID_SOCKET);
    ASSERT_NE(r.udpData, nullptr);
    EXPECT_EQ(r.udpData->isUsingSeqNum, 0);
    EXPECT_EQ(r.udpData->maxPacketSize, 100);
    // With sequence numbers off there is no send buffer, while the receive buffer exists from the
    // open on and starts empty.
    EXPECT_EQ(r.udpData->sendPacketBuffer, nullptr);
    ASSERT_NE(r.udpData->recvPacketBuffer, nullptr);
    EXPECT_EQ(r.udpData->recvPacketBuffer->length, 0);
    EXPECT_EQ(r.udpData->isFirstRecvPacket, 1);
    EXPECT_EQ(r.udpData->sendSeqNum, 0u);
    EXPECT_EQ(rtIOStreamClose(id), 0);
    // The slot itself stays readable after the close; what it pointed to is gone, so the pointers
    // must be null again.
    EXPECT_EQ(r.isInUse, 0);
    EXPECT_EQ(r.udpData, nullptr);
    EXPECT_EQ(r.serverData, nullptr);
}

TEST(Open, UnknownArgumentsAreReportedAndTheOpenGoesOn) {
    TempFolder dir;
    CapturedStream out(1);
    int port;
    // An unknown option does not take the next word as its value: "stray" gets a message of its
    // own, in argument order.
    int id = openServer(dir, {"-bogus", "stray"}, &port);
    EXPECT_EQ(
        out.take(),
        "The argument '-bogus' passed to rtiostream_tcpip is not valid and will be ignored.\n"
        "The argument 'stray' passed to rtiostream_tcpip is not valid and will be ignored.\n");
    ASSERT_GE(id, 0);
    EXPECT_EQ(rtIOStreamClose(id), 0);
}

}  // namespace
