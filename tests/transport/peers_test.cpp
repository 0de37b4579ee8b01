// Whom a connection talks to: the server's bind address, a server that takes
// only its pinned peer, and a client that connects from the caller's socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>

#include "transport_test_support.h"

using namespace transport_test;

namespace {

const char *protocolOption(int protocol) { return protocol == PROTOCOL_TCP ? "TCP" : "UDP"; }

int socketType(int protocol) { return protocol == PROTOCOL_TCP ? SOCK_STREAM : SOCK_DGRAM; }

sockaddr_in localAddress(int sock) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    return address;
}

std::string dotted(const sockaddr_in &address) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

std::vector<std::string> pinnedTo(int protocol, int peerPort) {
    return {"-protocol",          protocolOption(protocol),
            "-blocking",          "1",
            "-recv_timeout_secs", "5",
            "-hostname",          "127.0.0.1",
            "-peer_hostname",     "127.0.0.1",
            "-peer_port",         std::to_string(peerPort)};
}

// No datagram came to the socket (at most the refusal of its own datagrams).
bool nothingWaiting(int sock) {
    char byte;
    return recv(sock, &byte, 1, MSG_DONTWAIT) < 0 &&
           (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED);
}

class EachProtocol : public ::testing::TestWithParam<int> {};

std::string protocolName(const ::testing::TestParamInfo<int> &info) {
    return protocolOption(info.param);
}

// -hostname is a server's bind address; without it the server binds every
// local address, as it always has.
TEST_P(EachProtocol, HostnameIsTheServersBindAddress) {
    const int protocol = GetParam();
    TempFolder dir;
    for (bool withHostname : {true, false}) {
        SCOPED_TRACE(withHostname ? "-hostname 127.0.0.1" : "no -hostname");
        std::vector<std::string> options{"-protocol", protocolOption(protocol)};
        if (withHostname) options.insert(options.end(), {"-hostname", "127.0.0.1"});
        int port = 0;
        int server = openServer(dir, options, &port);
        ASSERT_GE(server, 0);
        const sockaddr_in bound = localAddress(connectionTable[server].serverData->listenSock);
        EXPECT_EQ(dotted(bound), withHostname ? "127.0.0.1" : "0.0.0.0");
        if (protocol == PROTOCOL_TCP) {
            // Another local address of this machine reaches the server only when it binds all.
            int other = socket(AF_INET, SOCK_STREAM, 0);
            EXPECT_EQ(rawConnectTo(other, "127.0.0.2", port), !withHostname);
            close(other);
        }
        EXPECT_EQ(rtIOStreamClose(server), 0);
    }
}

// A UDP server's port cannot be bound a second time, not even by a socket
// that asks for address reuse and names the loopback address (the takeover:
// the more specific binding would receive the host's datagrams).
TEST(UdpServerPort, AnotherSocketCannotBindIt) {
    TempFolder dir;
    for (bool withHostname : {false, true}) {
        SCOPED_TRACE(withHostname ? "-hostname 127.0.0.1" : "no -hostname");
        std::vector<std::string> options{"-protocol", "UDP"};
        if (withHostname) options.insert(options.end(), {"-hostname", "127.0.0.1"});
        int port = 0;
        int server = openServer(dir, options, &port);
        ASSERT_GE(server, 0);
        int attacker = socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        setsockopt(attacker, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        EXPECT_NE(bind(attacker, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(errno, EADDRINUSE);
        close(attacker);
        EXPECT_EQ(rtIOStreamClose(server), 0);
    }
}

// A TCP connection from anyone but the pinned peer is closed at once and the
// server goes on waiting; once the peer is there, strangers that connect
// change nothing in the session.
TEST(PinnedPeer, TcpStrangersAreClosedAndTheSessionGoesOn) {
    int hostPort = 0;
    int host = rawBound(SOCK_STREAM, "127.0.0.1", &hostPort);
    ASSERT_GE(host, 0);
    TempFolder dir;
    int port = 0;
    CapturedStream out(1);
    int server = openServer(dir, pinnedTo(PROTOCOL_TCP, hostPort), &port);
    ASSERT_GE(server, 0);

    int strangerPort = 0;
    int stranger = rawBound(SOCK_STREAM, "127.0.0.1", &strangerPort);
    ASSERT_TRUE(rawConnectTo(stranger, "127.0.0.1", port));
    ASSERT_TRUE(rawSendAll(stranger, "evil", 4));
    char buffer[16];
    size_t count = 99;
    EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rtIOStreamPeerState(server), RTIOSTREAM_PEER_AWAITED);
    EXPECT_EQ(rawRecv(stranger), "") << "the stranger's connection is closed";

    ASSERT_TRUE(rawConnectTo(host, "127.0.0.1", port));
    ASSERT_TRUE(rawSendAll(host, "hello", 5));
    EXPECT_EQ(recvExactly(server, 5), "hello");
    int late = rawTcpConnect(port);
    ASSERT_TRUE(rawSendAll(late, "evil", 4));
    EXPECT_TRUE(sendAll(server, "world"));
    EXPECT_EQ(rawRecv(host), "world");
    ASSERT_TRUE(rawSendAll(host, "again", 5));
    EXPECT_EQ(recvExactly(server, 5), "again");
    EXPECT_EQ(rtIOStreamPeerState(server), RTIOSTREAM_PEER_CONNECTED);

    close(host);
    EXPECT_EQ(rtIOStreamClose(server), 0);
    EXPECT_EQ(out.take().find("A connection from 127.0.0.1:" + std::to_string(strangerPort) +
                              " dropped: the server takes only 127.0.0.1:" +
                              std::to_string(hostPort) + ".\n") != std::string::npos,
              true);
    close(stranger);
    close(late);
}

// A pinned UDP server's socket is connected to the peer: datagrams from
// anyone else never reach it, before the session or during it.
TEST(PinnedPeer, UdpStrangersAreNeverHeard) {
    int hostPort = 0;
    int host = rawBound(SOCK_DGRAM, "127.0.0.1", &hostPort);
    ASSERT_GE(host, 0);
    TempFolder dir;
    int port = 0;
    int server = openServer(dir, pinnedTo(PROTOCOL_UDP, hostPort), &port);
    ASSERT_GE(server, 0);
    int stranger = rawUdpConnect(port);
    ASSERT_TRUE(rawSendAll(stranger, "evil", 4));
    ASSERT_TRUE(rawConnectTo(host, "127.0.0.1", port));
    ASSERT_TRUE(rawSendAll(host, "hello", 5));
    EXPECT_EQ(recvExactly(server, 5), "hello");
    // The kernel refused the first one, so this send may report that refusal.
    send(stranger, "evil", 4, MSG_NOSIGNAL);
    ASSERT_TRUE(rawSendAll(host, "more", 4));
    EXPECT_EQ(recvExactly(server, 4), "more");
    EXPECT_TRUE(sendAll(server, "world"));
    EXPECT_EQ(rawRecv(host), "world");
    EXPECT_TRUE(nothingWaiting(stranger)) << "the stranger got an answer";
    EXPECT_EQ(rtIOStreamClose(server), 0);
    close(host);
    close(stranger);
}

// The client connects from the caller's bound socket through its own
// duplicate, which it closes; the caller's descriptor stays open.
TEST_P(EachProtocol, ClientConnectsFromTheCallersSocket) {
    const int protocol = GetParam();
    int callerPort = 0;
    int caller = rawBound(socketType(protocol), "127.0.0.1", &callerPort);
    ASSERT_GE(caller, 0);
    int serverPort = 0;
    int listener = protocol == PROTOCOL_TCP ? rawTcpListen(&serverPort) : rawUdpBind(&serverPort);
    const int fds = openFileDescriptors();
    int client = openClient(serverPort, {"-protocol", protocolOption(protocol), "-client_socket_fd",
                                         std::to_string(caller)});
    ASSERT_GE(client, 0);
    const int own = connectionTable[client].sock;
    EXPECT_NE(own, caller);
    EXPECT_TRUE(fcntl(own, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(openFileDescriptors(), fds + 1);

    sockaddr_in from{};
    socklen_t length = sizeof from;
    int peer = listener;
    if (protocol == PROTOCOL_TCP) {
        peer = accept(listener, reinterpret_cast<sockaddr *>(&from), &length);
        ASSERT_GE(peer, 0);
    }
    ASSERT_TRUE(sendAll(client, "ping"));
    char buffer[8];
    ASSERT_EQ(
        recvfrom(peer, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length), 4);
    if (protocol == PROTOCOL_TCP) {
        length = sizeof from;
        getpeername(peer, reinterpret_cast<sockaddr *>(&from), &length);
    }
    EXPECT_EQ(ntohs(from.sin_port), callerPort);

    EXPECT_EQ(rtIOStreamClose(client), 0);
    EXPECT_NE(fcntl(caller, F_GETFD), -1) << "the caller's descriptor was closed";
    EXPECT_EQ(fcntl(own, F_GETFD), -1) << "the transport's duplicate is left open";
    if (peer != listener) close(peer);
    close(listener);
    close(caller);
}

struct SocketSettings {
    timeval recvTimeout{};
    int sendBufSize = 0;
    int recvBufSize = 0;
};

SocketSettings settingsOf(int sock) {
    SocketSettings settings;
    socklen_t length = sizeof settings.recvTimeout;
    getsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &settings.recvTimeout, &length);
    length = sizeof settings.sendBufSize;
    getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &settings.sendBufSize, &length);
    length = sizeof settings.recvBufSize;
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &settings.recvBufSize, &length);
    return settings;
}

// The caller's socket comes back as it was lent: its receive time limit and
// (UDP) buffer sizes as the caller left them, the connection the transport made
// ended (a TCP peer reads the end of the stream; a UDP socket is no longer
// tied to the peer), while the caller's descriptor stays open.
TEST_P(EachProtocol, CloseLeavesTheCallersSocketAsItWas) {
    const int protocol = GetParam();
    int callerPort = 0;
    int caller = rawBound(socketType(protocol), "127.0.0.1", &callerPort);
    ASSERT_GE(caller, 0);
    const timeval callerLimit = {7, 250000};
    ASSERT_EQ(setsockopt(caller, SOL_SOCKET, SO_RCVTIMEO, &callerLimit, sizeof callerLimit), 0);
    const int callerBuffer = 50000;
    ASSERT_EQ(setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &callerBuffer, sizeof callerBuffer), 0);
    const SocketSettings before = settingsOf(caller);
    int serverPort = 0;
    int listener = protocol == PROTOCOL_TCP ? rawTcpListen(&serverPort) : rawUdpBind(&serverPort);
    int client = openClient(
        serverPort, {"-protocol", protocolOption(protocol), "-blocking", "1", "-recv_timeout_secs",
                     "3", "-udpsendbuffersize", "70000", "-udpreceivebuffersize", "90000",
                     "-client_socket_fd", std::to_string(caller)});
    ASSERT_GE(client, 0);
    int peer = protocol == PROTOCOL_TCP ? accept(listener, nullptr, nullptr) : listener;
    ASSERT_GE(peer, 0);

    EXPECT_EQ(rtIOStreamClose(client), 0);
    const SocketSettings after = settingsOf(caller);
    EXPECT_EQ(after.recvTimeout.tv_sec, before.recvTimeout.tv_sec);
    EXPECT_EQ(after.recvTimeout.tv_usec, before.recvTimeout.tv_usec);
    if (protocol == PROTOCOL_UDP) {
        // A TCP socket's buffers are the kernel's to grow; the transport sets only UDP's.
        EXPECT_EQ(after.sendBufSize, before.sendBufSize);
        EXPECT_EQ(after.recvBufSize, before.recvBufSize);
    }
    if (protocol == PROTOCOL_TCP) {
        char byte = 0;
        EXPECT_EQ(recv(peer, &byte, 1, 0), 0) << "the peer's connection is still open";
        close(peer);
    } else {
        sockaddr_in tiedTo{};
        socklen_t length = sizeof tiedTo;
        EXPECT_NE(getpeername(caller, reinterpret_cast<sockaddr *>(&tiedTo), &length), 0)
            << "the caller's socket is still tied to the peer";
    }
    close(listener);
    close(caller);
}

INSTANTIATE_TEST_SUITE_P(Transport, EachProtocol, ::testing::Values(PROTOCOL_TCP, PROTOCOL_UDP),
                         protocolName);

TEST(ClientSocketFd, OnlyAnIPv4SocketOfTheProtocolsTypeIsTaken) {
    int serverPort = 0;
    int listener = rawTcpListen(&serverPort);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    int datagram = socket(AF_INET, SOCK_DGRAM, 0);
    int inet6 = socket(AF_INET6, SOCK_STREAM, 0);
    const int closed = 1000;
    ASSERT_EQ(fcntl(closed, F_GETFD), -1) << "descriptor 1000 is open";
    struct Case {
        int fd;
        std::string output;
    };
    const Case cases[] = {
        {pipeEnds[0], "-client_socket_fd " + std::to_string(pipeEnds[0]) +
                          " is not a socket: Socket operation on non-socket\n"},
        {closed,
         "-client_socket_fd " + std::to_string(closed) + " is not a socket: Bad file descriptor\n"},
        {datagram,
         "-client_socket_fd " + std::to_string(datagram) + " is not an IPv4 stream socket.\n"},
        {inet6, "-client_socket_fd " + std::to_string(inet6) + " is not an IPv4 stream socket.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        const int fds = openFileDescriptors();
        CapturedStream out(1);
        EXPECT_EQ(openClient(serverPort, {"-client_socket_fd", std::to_string(c.fd)}), -1);
        EXPECT_EQ(out.take(), c.output);
        EXPECT_EQ(openFileDescriptors(), fds);
    }
    for (int fd : {pipeEnds[0], pipeEnds[1], datagram, inet6, listener}) close(fd);
}

}  // namespace

namespace {

bool sendTo(int sock, int port, const std::string &data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    return sendto(sock, data.data(), data.size(), 0, reinterpret_cast<sockaddr *>(&to),
                  sizeof to) == static_cast<ssize_t>(data.size());
}

// A UDP server on port 0 pinned to the host's bound socket.
class PinnedUdpServer : public ::testing::Test {
protected:
    void SetUp() override {
        host = rawBound(SOCK_DGRAM, "127.0.0.1", &hostPort);
        ASSERT_GE(host, 0);
        server = openServer(dir, pinnedTo(PROTOCOL_UDP, hostPort), &port);
        ASSERT_GE(server, 0);
    }
    void TearDown() override { close(host); }
    TempFolder dir;
    int hostPort = 0;
    int host = -1;
    int port = 0;
    int server = -1;
};

// The first datagram a stranger sends to a pinned UDP server is refused by the kernel: the
// stranger is told the port is unreachable, and the transport never sees the datagram.
TEST_F(PinnedUdpServer, AStrangersFirstDatagramIsRefusedByTheKernel) {
    CapturedStream out(1);
    int stranger = rawUdpConnect(port);
    ASSERT_TRUE(rawSendAll(stranger, "evil", 4));
    char byte;
    errno = 0;
    EXPECT_EQ(recv(stranger, &byte, 1, 0), -1);  // bounded: the raw socket's 5 s limit
    EXPECT_EQ(errno, ECONNREFUSED) << "the kernel should refuse the stranger's datagram";
    ASSERT_TRUE(sendTo(host, port, "hello"));
    EXPECT_EQ(recvExactly(server, 5), "hello");
    EXPECT_EQ(rtIOStreamClose(server), 0);
    EXPECT_EQ(out.take().find("dropped"), std::string::npos) << "the transport saw the stranger";
    close(stranger);
}

// A stranger's datagram that is already queued when the server takes its first one (as on a
// socket bound before it was connected to the peer) is dropped with a message, and the
// session goes on with the pinned peer. The server's socket is swapped for an unconnected one
// holding both datagrams, the stranger's first.
TEST_F(PinnedUdpServer, AStrangersQueuedFirstDatagramIsDropped) {
    int unconnectedPort = 0;
    int unconnected = rawBound(SOCK_DGRAM, "127.0.0.1", &unconnectedPort);
    ASSERT_GE(unconnected, 0);
    int strangerPort = 0;
    int stranger = rawBound(SOCK_DGRAM, "127.0.0.1", &strangerPort);
    ASSERT_TRUE(sendTo(stranger, unconnectedPort, "evil"));
    ASSERT_TRUE(sendTo(host, unconnectedPort, "hello"));
    int &listenSock = connectionTable[server].serverData->listenSock;
    close(listenSock);
    listenSock = unconnected;

    CapturedStream out(1);
    char buffer[16];
    size_t count = 99;
    EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u) << "the stranger's datagram was delivered";
    EXPECT_EQ(rtIOStreamPeerState(server), RTIOSTREAM_PEER_AWAITED);
    EXPECT_EQ(recvExactly(server, 5), "hello");
    EXPECT_TRUE(sendAll(server, "world"));
    EXPECT_EQ(rawRecv(host), "world");
    EXPECT_EQ(rtIOStreamClose(server), 0);
    EXPECT_NE(out.take().find(
                  "A datagram from 127.0.0.1:" + std::to_string(strangerPort) +
                  " dropped: the server takes only 127.0.0.1:" + std::to_string(hostPort) + ".\n"),
              std::string::npos);
    close(stranger);
}

}  // namespace
