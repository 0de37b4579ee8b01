// Another local user against a running Quillet server, end to end: a relay
// that binds the server's UDP port to steer the outputs, a racer that
// connects or sends before the host, and a connection over another address
// of the machine. The host binds its own socket first and starts the program
// with -hostname 127.0.0.1 -peer_hostname 127.0.0.1 -peer_port <its port>, as
// the start hook does.
#include "e2e_support.h"

#include <arpa/inet.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

extern "C" {
#include "Quillet.h"
}

namespace xiltest {
namespace {

Bytes stepResponse(float input) {
    return response(concat({{1}, floatBytes(custom_output_fcn(input))}));
}

std::vector<std::string> pinnedArguments(Protocol protocol, uint16_t hostPort) {
    return serverArguments(protocol, {"-blocking", "1", "-hostname", "127.0.0.1", "-peer_hostname",
                                      "127.0.0.1", "-peer_port", std::to_string(hostPort)});
}

// Start, initialise, steps over a range of inputs with their exact outputs,
// shutdown with exit status 0.
void expectWholeSession(QuilletProcess &process, HostLink &host) {
    host.sendMessage(command(0, 0));
    ASSERT_EQ(host.receive(kReportMessages.size()), kReportMessages) << process.diagnostics();
    ASSERT_EQ(host.receiveMessage(), response({6, 1, 4}));
    host.sendMessage(command(1, 0));
    ASSERT_EQ(host.receiveMessage(), response({}));
    for (int i = 0; i < 100; ++i) {
        const float u = -3.0f + 0.06f * static_cast<float>(i);
        host.sendMessage(stepCommand(u));
        ASSERT_EQ(host.receiveMessage(), stepResponse(u)) << "u = " << u;
    }
    expectOrderlyShutdown(process, host);
}

sockaddr_in address(const char *dotted, uint16_t port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    inet_pton(AF_INET, dotted, &out.sin_addr);
    return out;
}

// Another user's relay: binds 127.0.0.1 on the server's UDP port (address
// reuse on, which it needs while the server holds 0.0.0.0), so the host's
// datagrams come to it; it passes them on to the server, the first one
// through 127.0.0.2 (after which the server is connected to the relay and
// takes its datagrams on 127.0.0.1 too), and passes the answers back with
// one bit of y flipped. It can only start when the bind succeeds.
class UdpRelay {
public:
    explicit UdpRelay(uint16_t port) {
        front_ = socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        setsockopt(front_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in local = address("127.0.0.1", port);
        bound_ = bind(front_, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
        if (!bound_) {
            return;
        }
        // Not connected: the server answers from 127.0.0.1, not from where it was reached.
        back_ = socket(AF_INET, SOCK_DGRAM, 0);
        server_ = address("127.0.0.2", port);
        serverLater_ = address("127.0.0.1", port);
        relay_ = std::thread([this] { run(); });
    }

    ~UdpRelay() {
        stop_ = true;
        if (relay_.joinable()) {
            relay_.join();
        }
        ::close(front_);
        if (back_ >= 0) {
            ::close(back_);
        }
    }

    bool bound() const { return bound_; }
    int altered() const { return altered_; }

private:
    void run() {
        sockaddr_in host{};
        socklen_t hostLength = 0;
        while (!stop_) {
            pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0) {
                continue;
            }
            uint8_t datagram[9216];
            if (fds[0].revents & POLLIN) {
                hostLength = sizeof host;
                ssize_t n = recvfrom(front_, datagram, sizeof datagram, 0,
                                     reinterpret_cast<sockaddr *>(&host), &hostLength);
                if (n >= 0) {
                    const sockaddr_in &to = forwarded_++ == 0 ? server_ : serverLater_;
                    sendto(back_, datagram, static_cast<size_t>(n), 0,
                           reinterpret_cast<const sockaddr *>(&to), sizeof to);
                }
            }
            if (fds[1].revents & POLLIN) {
                ssize_t n = recv(back_, datagram, sizeof datagram, 0);
                // A step response (behind the sequence number): 01 06 00 00 00 02 01 y.
                if (n == 4 + 11 && datagram[4] == 1 && datagram[9] == 2 && datagram[10] == 1) {
                    datagram[11] ^= 1;
                    ++altered_;
                }
                if (n >= 0 && hostLength > 0) {
                    sendto(front_, datagram, static_cast<size_t>(n), 0,
                           reinterpret_cast<sockaddr *>(&host), hostLength);
                }
            }
        }
    }

    int front_ = -1;
    int back_ = -1;
    sockaddr_in server_{};
    sockaddr_in serverLater_{};
    int forwarded_ = 0;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> altered_{0};
    std::thread relay_;
};

// The takeover: against a server started by hand (no -hostname, every local
// address) as well as one started the host's way, nobody can bind the
// server's UDP port again, so every output the host gets is the program's.
TEST(UdpTakeover, RelayCannotSitBetweenHostAndProgram) {
    for (bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "started the host's way" : "started by hand");
        BoundSocket hostSocket = bindLoopback(Protocol::UDPLossDetection);
        QuilletProcess process(
            QUILLET_PROGRAM, pinned
                                 ? pinnedArguments(Protocol::UDPLossDetection, hostSocket.port)
                                 : serverArguments(Protocol::UDPLossDetection, {"-blocking", "1"}));
        auto port = process.waitForPort();
        ASSERT_TRUE(port) << process.diagnostics();
        UdpRelay relay(*port);
        EXPECT_FALSE(relay.bound()) << "another socket took the server's port";
        HostLink host(Protocol::UDPLossDetection, *port, hostSocket);
        expectWholeSession(process, host);
        EXPECT_EQ(relay.altered(), 0);
    }
}

// A racer in a process of its own (a forked copy running race()): connects
// (TCP) or sends (UDP) to the port and tries to shut the program down, then
// reports by its exit status whether anything answered it.
class Racer {
public:
    Racer(Protocol protocol, uint16_t port, const char *from = "127.0.0.1")
        : child_(robustness::ChildProcess::forkCopy(
              [&] { return race(protocol, port, from) ? kAnswered : kUnanswered; })) {
        if (!child_) {
            throw std::runtime_error("could not start the racer");
        }
    }

    // Whether the program answered the racer; none when the racer did not
    // finish in time.
    std::optional<bool> answered() {
        if (!child_->waitExit(std::chrono::seconds(10)) ||
            (child_->exitCode() != kAnswered && child_->exitCode() != kUnanswered)) {
            return std::nullopt;
        }
        return child_->exitCode() == kAnswered;
    }

private:
    static bool race(Protocol protocol, uint16_t port, const char *from) {
        int sock = socket(AF_INET, protocol == Protocol::TCP ? SOCK_STREAM : SOCK_DGRAM, 0);
        sockaddr_in local = address(from, 0);
        sockaddr_in server = address("127.0.0.1", port);
        if (bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
            connect(sock, reinterpret_cast<sockaddr *>(&server), sizeof server) != 0) {
            return false;
        }
        // Shutdown as the whole first message (after a sequence number of 0 for UDP with loss
        // detection: 0 is what the first datagram of a host carries).
        Bytes shutdown = message(Bytes{10});
        if (protocol == Protocol::UDPLossDetection) {
            shutdown.insert(shutdown.begin(), 4, 0);
        }
        send(sock, shutdown.data(), shutdown.size(), MSG_NOSIGNAL);
        pollfd fd{sock, POLLIN, 0};
        uint8_t byte;
        bool answered = poll(&fd, 1, 500) == 1 && recv(sock, &byte, 1, 0) > 0;
        ::close(sock);
        return answered;
    }

    static constexpr int kAnswered = 10, kUnanswered = 11;
    std::unique_ptr<robustness::ChildProcess> child_;
};

class FirstPeerRacer : public ::testing::TestWithParam<Protocol> {};

// Whoever connects or sends first is not the host: the racer gets nothing,
// the program waits on for its host, and a second race in the middle of the
// session changes nothing either.
TEST_P(FirstPeerRacer, CannotEndStallOrAlterTheSession) {
    const Protocol protocol = GetParam();
    BoundSocket hostSocket = bindLoopback(protocol);
    QuilletProcess process(QUILLET_PROGRAM, pinnedArguments(protocol, hostSocket.port));
    auto port = process.waitForPort();
    ASSERT_TRUE(port) << process.diagnostics();
    {
        Racer racer(protocol, *port);
        EXPECT_EQ(racer.answered(), false) << process.diagnostics();
    }
    ASSERT_FALSE(process.hasEnded()) << process.diagnostics();
    HostLink host(protocol, *port, hostSocket);
    host.sendMessage(stepCommand(0.25f));
    ASSERT_EQ(host.receiveMessage(), stepResponse(0.25f)) << process.diagnostics();
    {
        Racer racer(protocol, *port);
        EXPECT_EQ(racer.answered(), false);
    }
    expectWholeSession(process, host);
}

INSTANTIATE_TEST_SUITE_P(Protocols, FirstPeerRacer,
                         ::testing::Values(Protocol::TCP, Protocol::UDP,
                                           Protocol::UDPLossDetection),
                         [](const ::testing::TestParamInfo<Protocol> &info) {
                             return std::string(protocolName(info.param));
                         });

// A flood of strangers' connections while standard output is a pipe nobody reads: each is
// refused, the refusals are said once and then as a count, and no diagnostic write holds the
// server up, so the host's connection afterwards is taken and served in full.
TEST(RefusalFlood, CannotStallAServerWhoseOutputIsNotRead) {
    BoundSocket hostSocket = bindLoopback(Protocol::TCP);
    QuilletProcess process(QUILLET_PROGRAM, pinnedArguments(Protocol::TCP, hostSocket.port), true,
                           Output::UnreadPipe);
    auto port = process.waitForPort();
    ASSERT_TRUE(port) << process.diagnostics();
    // Far more refusals than one line each would take to fill a pipe (64 KiB).
    constexpr int kFlood = 3000;
    int refused = 0;
    for (int i = 0; i < kFlood; ++i) {
        int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in server = address("127.0.0.1", *port);
        ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr *>(&server), sizeof server), 0);
        // The server closes it at once; one it does not close within the time is stalled.
        pollfd fd{sock, POLLIN, 0};
        uint8_t byte;
        const bool closed = poll(&fd, 1, 5000) == 1 && recv(sock, &byte, 1, 0) <= 0;
        ::close(sock);
        if (!closed) {
            break;
        }
        ++refused;
    }
    EXPECT_EQ(refused, kFlood) << "the server stopped refusing: it is stalled";
    HostLink host(Protocol::TCP, *port, hostSocket);
    expectWholeSession(process, host);
}

// With -verbose 1 and standard output not a terminal (a file here, fully buffered like a pipe),
// each trace line is out as soon as it is made: the open's lines are there once the port is
// reported, while the program still runs, so a kill loses none of them.
TEST(VerboseTrace, EachLineIsOutAtOnce) {
    BoundSocket hostSocket = bindLoopback(Protocol::TCP);
    auto arguments = pinnedArguments(Protocol::TCP, hostSocket.port);
    arguments.insert(arguments.end(), {"-verbose", "1"});
    QuilletProcess process(QUILLET_PROGRAM, arguments);
    ASSERT_TRUE(process.waitForPort()) << process.diagnostics();
    // Asleep waiting for its host: the open has printed all it prints, whatever the machine's load.
    ASSERT_TRUE(process.waitUntilSleeping()) << process.diagnostics();
    ASSERT_FALSE(process.hasEnded());
    const std::string out = process.standardOutput();
    EXPECT_NE(out.find("rtIOStreamOpen\n"), std::string::npos) << out;
    EXPECT_NE(out.find("type: server\n"), std::string::npos) << out;
}

// Started the host's way the server is reachable on 127.0.0.1 only: over
// another address of the machine (127.0.0.2 here) a connection is refused
// and a datagram finds nobody, and a peer coming from that address to
// 127.0.0.1 is not the host either.
TEST(OtherAddress, NeitherReachesNorDisturbsTheSession) {
    for (Protocol protocol : {Protocol::TCP, Protocol::UDP}) {
        SCOPED_TRACE(protocolName(protocol));
        BoundSocket hostSocket = bindLoopback(protocol);
        QuilletProcess process(QUILLET_PROGRAM, pinnedArguments(protocol, hostSocket.port));
        auto port = process.waitForPort();
        ASSERT_TRUE(port) << process.diagnostics();

        int outsider = socket(AF_INET, protocol == Protocol::TCP ? SOCK_STREAM : SOCK_DGRAM, 0);
        sockaddr_in other = address("127.0.0.2", *port);
        const int connected = connect(outsider, reinterpret_cast<sockaddr *>(&other), sizeof other);
        if (protocol == Protocol::TCP) {
            EXPECT_NE(connected, 0) << "a connection over 127.0.0.2 was accepted";
            EXPECT_EQ(errno, ECONNREFUSED);
        } else {
            const Bytes shutdown = message(Bytes{10});
            send(outsider, shutdown.data(), shutdown.size(), 0);
        }
        ::close(outsider);
        {
            Racer fromOtherAddress(protocol, *port, "127.0.0.2");
            EXPECT_EQ(fromOtherAddress.answered(), false);
        }
        HostLink host(protocol, *port, hostSocket);
        expectWholeSession(process, host);
    }
}

}  // namespace
}  // namespace xiltest
