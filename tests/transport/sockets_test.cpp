// Socket set-up: the port report, the socket options, the client's
// connection and host name resolution, and the failure messages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>

#include <filesystem>

#include "transport_test_support.h"

using namespace transport_test;

namespace {

// The preset -1 is what comes back when the option cannot be read, and no equality check below
// expects it.
int intOption(int sock, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(sock, level, name, &value, &length);
    return value;
}

// Asks the kernel for the port, so it also works for a socket bound to port 0. The zeroed address
// makes a failed call return 0.
int boundPort(int sock) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

TEST(ServerSocket, AnyPortIsReportedOnStandardOutput) {
    for (int protocol : {PROTOCOL_TCP, PROTOCOL_UDP}) {
        // The report is printed inside openServerSocket, so the capture has to begin before the
        // call.
        CapturedStream out(1);
        int sock = openServerSocket(0, nullptr, protocol, 65536, 65536, nullptr);
        std::string printed = out.take();
        ASSERT_NE(sock, TCPIP_INVALID_SOCKET);
        EXPECT_EQ(printed, "Server Port Number: " + std::to_string(boundPort(sock)) + "\n");
        // The comparison above would also hold if both sides said 0, so the port is checked by
        // itself.
        EXPECT_GT(boundPort(sock), 0);
        close(sock);
    }
}

TEST(ServerSocket, AnyPortIsAppendedToTheServerInfoFile) {
    TempFolder dir;
    std::string info = dir.file("info.txt");
    // The earlier line is there so that opening the file by truncating it would fail the test.
    writeFile(info, "earlier content\n");
    CapturedStream out(1);
    int sock = openServerSocket(0, info.c_str(), PROTOCOL_TCP, 0, 0, nullptr);
    // With a file named, the report goes there alone and standard output stays empty.
    EXPECT_EQ(out.take(), "");
    ASSERT_NE(sock, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(read_file(info),
              "earlier content\nServer Port Number: " + std::to_string(boundPort(sock)) + "\n");
    close(sock);
}

TEST(ServerSocket, FixedPortReportsNothing) {
    TempFolder dir;
    std::string info = dir.file("info.txt");
    int port = freePort(SOCK_STREAM);
    CapturedStream out(1);
    int sock =
        openServerSocket(static_cast<uint32_t>(port), info.c_str(), PROTOCOL_TCP, 0, 0, nullptr);
    EXPECT_EQ(out.take(), "");
    ASSERT_NE(sock, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(boundPort(sock), port);
    // The file is named but must not even be created, because a caller who chose the port has
    // nothing to learn from it.
    EXPECT_FALSE(std::filesystem::exists(info));
    close(sock);
}

TEST(ServerSocket, InfoFileInAMissingDirectoryFailsTheOpen) {
    TempFolder dir;
    std::string info = dir.file("missing/info.txt");
    // Counted before the captures start and compared after both are taken, so the captures' own
    // descriptors have to balance as well.
    int fds = openFileDescriptors();
    CapturedStream out(1);
    // This failure is written to standard error, unlike the bind and name resolution failures,
    // which go to standard output.
    CapturedStream err(2);
    int id = openWith({"-port", "0", "-server_info_file", info});
    EXPECT_EQ(
        err.take(),
        "Unable to open output file to write server port number: No such file or directory\n");
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(id, -1);
    EXPECT_EQ(openFileDescriptors(), fds) << "the bound socket is closed";
}

TEST(ServerSocket, OptionsOfTheServerAndTheClientSockets) {
    // Port 0 always produces a report, and /dev/null swallows it without touching standard output.
    int tcpServer = openServerSocket(0, "/dev/null", PROTOCOL_TCP, 0, 0, nullptr);
    ASSERT_NE(tcpServer, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(intOption(tcpServer, SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(intOption(tcpServer, IPPROTO_TCP, TCP_NODELAY), 1);
    // SO_ACCEPTCONN reads 1 only on a listening socket. The client below therefore connects
    // although nobody calls accept: the kernel completes the handshake and queues the connection.
    EXPECT_EQ(intOption(tcpServer, SOL_SOCKET, SO_ACCEPTCONN), 1);

    CallerSocket caller{};
    int tcpClient = openClientSocket("127.0.0.1", static_cast<uint32_t>(boundPort(tcpServer)),
                                     PROTOCOL_TCP, 0, 0, -1, &caller);
    ASSERT_NE(tcpClient, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(intOption(tcpClient, SOL_SOCKET, SO_REUSEADDR), 0);
    EXPECT_EQ(intOption(tcpClient, IPPROTO_TCP, TCP_NODELAY), 0);

    int udpServer = openServerSocket(0, "/dev/null", PROTOCOL_UDP, 8192, 4096, nullptr);
    ASSERT_NE(udpServer, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(intOption(udpServer, SOL_SOCKET, SO_REUSEADDR), 0)
        << "another socket could bind the port and take the datagrams";
    // Linux doubles a requested buffer size and reports the doubled value, so the checks are
    // bounds and not equalities. The receive request of 4096 reads back as 8192, which lies
    // between 4096 and 65536.
    EXPECT_GE(intOption(udpServer, SOL_SOCKET, SO_SNDBUF), 8192);
    EXPECT_GE(intOption(udpServer, SOL_SOCKET, SO_RCVBUF), 4096);
    EXPECT_LT(intOption(udpServer, SOL_SOCKET, SO_RCVBUF), 65536)
        << "the requested size was applied";
    EXPECT_EQ(intOption(udpServer, SOL_SOCKET, SO_TYPE), SOCK_DGRAM);

    // A null host stands for localhost. Connecting a UDP socket only records the peer's address,
    // so nothing has to answer.
    int udpClient = openClientSocket(nullptr, static_cast<uint32_t>(boundPort(udpServer)),
                                     PROTOCOL_UDP, 4096, 8192, -1, &caller);
    ASSERT_NE(udpClient, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(intOption(udpClient, SOL_SOCKET, SO_REUSEADDR), 0);
    EXPECT_LT(intOption(udpClient, SOL_SOCKET, SO_SNDBUF), 65536);
    EXPECT_GE(intOption(udpClient, SOL_SOCKET, SO_RCVBUF), 8192);
    for (int sock : {tcpServer, tcpClient, udpServer, udpClient}) close(sock);
}

TEST(ServerSocket, BindFailureIsReportedWithTheErrorText) {
    int holderPort = 0;
    // The holder keeps listening during the attempt. SO_REUSEADDR on the server's own socket does
    // not help against a listening socket, so the bind must fail.
    int holder = rawTcpListen(&holderPort);  // bound without SO_REUSEADDR, listening
    // Counted after the holder is open, so a difference can come only from the failed server
    // socket.
    int fds = openFileDescriptors();
    CapturedStream out(1);
    int sock =
        openServerSocket(static_cast<uint32_t>(holderPort), nullptr, PROTOCOL_TCP, 0, 0, nullptr);
    EXPECT_EQ(out.take(), "bind() call failed: Address already in use\n");
    EXPECT_EQ(sock, TCPIP_INVALID_SOCKET);
    EXPECT_EQ(openFileDescriptors(), fds);
    close(holder);
}

TEST(ClientSocket, WithoutHostnameConnectsToLocalhost) {
    int port;
    int listener = rawTcpListen(&port);
    int id = openWith({"-client", "1", "-port", std::to_string(port)});
    ASSERT_GE(id, 0);
    // The connection waits in the listener's queue, so a single thread can open the client first
    // and accept afterwards.
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(sendAll(id, "hello"));
    EXPECT_EQ(rawRecv(peer), "hello");
    EXPECT_EQ(rtIOStreamClose(id), 0);
    close(peer);
    close(listener);
}

// The receive time limit a client's socket carries for each timeout setting:
// the socket itself bounds a timed receive; without a limit, or when polling,
// it has none.
TEST(ClientSocket, ReceiveLimitFollowsTheTimeout) {
    struct LimitCase {
        std::vector<std::string> options;
        long long microseconds;  // 0: no limit
    };
    // Negative settings are not all alike: -1 removes the limit just as 0 does, while -3 gives 10
    // ms. Blocking without a timeout option gives one second, and the last case, without
    // -blocking, has no limit on the socket.
    const LimitCase cases[] = {
        {{"-blocking", "1", "-recv_timeout_secs", "7"}, 7000000},
        {{"-blocking", "1", "-recv_timeout_secs", "-3"}, 10000},
        {{"-blocking", "1"}, 1000000},
        {{"-blocking", "1", "-recv_timeout_secs", "-1"}, 0},
        {{"-blocking", "1", "-recv_timeout_secs", "0"}, 0},
        {{}, 0},
    };
    for (const char *protocol : {"TCP", "UDP"}) {
        for (const LimitCase &c : cases) {
            std::vector<std::string> options = c.options;
            options.insert(options.end(), {"-protocol", protocol});
            SCOPED_TRACE(::testing::PrintToString(options));
            int port = 0;
            // The TCP client needs a listening socket or its open would fail. For UDP a bound
            // socket is enough.
            int listener = std::string(protocol) == "TCP" ? rawTcpListen(&port) : rawUdpBind(&port);
            int client = openClient(port, options);
            ASSERT_GE(client, 0);
            // Starts at a value that cannot be mistaken for 0, which stands for no limit.
            timeval limit{-1, -1};
            socklen_t length = sizeof limit;
            ASSERT_EQ(
                getsockopt(connectionTable[client].sock, SOL_SOCKET, SO_RCVTIMEO, &limit, &length),
                0);
            const long long limitMicroseconds = limit.tv_sec * 1000000LL + limit.tv_usec;
            if (c.microseconds == 0) {
                // Zero is stored as it is, without rounding to ticks, so this case can be compared
                // exactly.
                EXPECT_EQ(limitMicroseconds, 0);
            } else {
                // The kernel keeps the limit in clock ticks (at most 10 ms), rounded up.
                EXPECT_GE(limitMicroseconds, c.microseconds);
                // With 4 ms ticks, 10000 microseconds become three ticks, or 12000, which is
                // within the allowed 10000 to 19999.
                EXPECT_LT(limitMicroseconds, c.microseconds + 10000);
            }
            EXPECT_EQ(rtIOStreamClose(client), 0);
            close(listener);
        }
    }
}

TEST(ClientSocket, NobodyListeningNamesHostAndPort) {
    int port = freePort(SOCK_STREAM);
    int fds = openFileDescriptors();
    // The cast gives both list elements one type, since nullptr and a literal alone would not
    // deduce one. Null means that -hostname is left out, and the message then has to say
    // localhost.
    for (const char *host : {static_cast<const char *>(nullptr), "127.0.0.1"}) {
        std::vector<std::string> args{"-client", "1", "-port", std::to_string(port)};
        if (host) args.insert(args.end(), {"-hostname", host});
        CapturedStream out(1);
        EXPECT_EQ(openWith(args), -1);
        EXPECT_EQ(out.take(), "Attempting to establish connection with hostname '" +
                                  std::string(host ? host : "localhost") + "' through port " +
                                  std::to_string(port) + ".\n");
    }
    // Compared once after both attempts, so a descriptor leaked by either of them shows here.
    EXPECT_EQ(openFileDescriptors(), fds) << "the failed client socket is closed";
}

TEST(ClientSocket, HostResolution) {
    // The result is in network byte order, ready for sin_addr, hence the htonl on the expected
    // side.
    EXPECT_EQ(resolveHostIPv4("127.0.0.1"), htonl(INADDR_LOOPBACK));
    // In a short form the last number fills the remaining bytes, so 127.1 means 127.0.0.1.
    EXPECT_EQ(resolveHostIPv4("127.1"), htonl(INADDR_LOOPBACK))
        << "the short dotted forms are addresses too";
    EXPECT_EQ(resolveHostIPv4(nullptr), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(resolveHostIPv4("localhost"), htonl(INADDR_LOOPBACK));
    // The capture starts after the successful lookups, so only the failing call's message is
    // compared.
    CapturedStream out(1);
    EXPECT_EQ(resolveHostIPv4(""), TCPIP_RESOLVE_FAILED);
    EXPECT_EQ(out.take(), "gethostbyname() call failed.\n");
}

TEST(ClientSocket, UnresolvableNameFailsTheOpen) {
    CapturedStream out(1);
    EXPECT_EQ(openWith({"-client", "1", "-hostname", "", "-port", "300"}), -1);
    // The whole output is compared, so the "Attempting to establish connection" line must be
    // absent: the open gives up at the lookup, before it reports a connection attempt.
    EXPECT_EQ(out.take(), "gethostbyname() call failed.\n");
}

}  // namespace
