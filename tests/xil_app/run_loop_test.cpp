// How the real program waits and ends, end to end: a client whose host
// closes the connection, the receive trace of a step, an idle program that
// sleeps instead of turning, and a closed standard output.
#include "e2e_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <sstream>

extern "C" {
#include "Quillet.h"
}

namespace xiltest {
namespace {

Bytes stepResponse(float input) {
    return response(concat({{1}, floatBytes(custom_output_fcn(input))}));
}

// The host's end when the program is the client: a listening socket on
// 127.0.0.1 and the one connection the program makes to it.
class ListeningHost {
public:
    ListeningHost() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            throw std::runtime_error(std::string("listening host: ") + std::strerror(errno));
        }
        port_ = ntohs(address.sin_port);
    }

    ~ListeningHost() {
        closeConnection();
        ::close(listener_);
    }

    uint16_t port() const { return port_; }

    bool accept(milliseconds timeout = milliseconds(10000)) {
        pollfd fd{listener_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(timeout.count())) != 1) {
            return false;
        }
        sock_ = ::accept(listener_, nullptr, nullptr);
        return sock_ >= 0;
    }

    bool send(const Bytes &bytes) {
        return ::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Exactly n bytes, or none if they do not all come in time.
    std::optional<Bytes> receive(size_t n, milliseconds timeout = milliseconds(10000)) {
        Bytes out(n);
        size_t got = 0;
        const auto deadline = Clock::now() + timeout;
        while (got < n) {
            pollfd fd{sock_, POLLIN, 0};
            if (poll(&fd, 1, remainingMs(deadline)) != 1) {
                return std::nullopt;
            }
            ssize_t count = recv(sock_, out.data() + got, n - got, 0);
            if (count <= 0) {
                return std::nullopt;
            }
            got += static_cast<size_t>(count);
        }
        return out;
    }

    void closeConnection() {
        if (sock_ >= 0) {
            ::close(sock_);
            sock_ = -1;
        }
    }

private:
    int listener_ = -1;
    int sock_ = -1;
    uint16_t port_ = 0;
};

// The program as a client: when its host closes the connection, between
// commands or inside one, it ends with status 1 under every blocking option
// instead of receiving nothing for ever.
TEST(ClientProgram, HostClosingTheConnectionEndsIt) {
    const std::vector<std::vector<std::string>> options = {
        {},
        {"-blocking", "0"},
        {"-blocking", "1"},
        {"-blocking", "1", "-recv_timeout_secs", "-1"},
        {"-blocking", "1", "-recv_timeout_secs", "0"},
    };
    for (const auto &option : options) {
        for (size_t cut : {0u, 7u}) {
            SCOPED_TRACE(::testing::Message()
                         << option.size() << " option words, cut after " << cut);
            ListeningHost host;
            std::vector<std::string> args{"-client",   "1",     "-hostname",
                                          "127.0.0.1", "-port", std::to_string(host.port())};
            args.insert(args.end(), option.begin(), option.end());
            QuilletProcess process(QUILLET_PROGRAM, args, false);
            ASSERT_TRUE(host.accept()) << process.diagnostics();
            ASSERT_TRUE(host.send(message(stepCommand(1.0f))));
            EXPECT_EQ(host.receive(11), stepResponse(1.0f)) << process.diagnostics();
            if (cut > 0) {
                const Bytes step = message(stepCommand(2.0f));
                ASSERT_TRUE(host.send(Bytes(step.begin(), step.begin() + static_cast<long>(cut))));
            }
            host.closeConnection();
            auto status = process.waitExit(milliseconds(10000));
            ASSERT_TRUE(status) << "the program did not end\n" << process.diagnostics();
            EXPECT_TRUE(status->exited && status->code == 1) << *status << "\n"
                                                             << process.diagnostics();
        }
    }
}

std::vector<std::string> receiveTrace(const std::string &output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("rtIOStreamRecv", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string recvLine(int size, int received) {
    return "rtIOStreamRecv (connection id 0): size = " + std::to_string(size) +
           ", sizeRecvd = " + std::to_string(received);
}

class EachProtocol : public ::testing::TestWithParam<Protocol> {};

// Each host message is received as its type byte, its length and its
// payload: the trace shows exactly that, and nothing is read ahead.
TEST_P(EachProtocol, VerboseTraceShowsTypeLengthAndPayloadReceives) {
    Session session(QUILLET_PROGRAM, GetParam(), {"-blocking", "1", "-verbose", "1"});
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(stepCommand(1.0f));
    ASSERT_EQ(session.host->receiveMessage(), stepResponse(1.0f));
    session.shutDown();
    EXPECT_EQ(receiveTrace(session.process.standardOutput()),
              (std::vector<std::string>{recvLine(1, 1), recvLine(4, 4), recvLine(13, 13),
                                        recvLine(1, 1), recvLine(4, 4), recvLine(1, 1)}))
        << session.process.diagnostics();
}

// Waiting for a host, or for the next command, the program sleeps in the
// kernel under every blocking option: it uses (next to) no processor time.
TEST_P(EachProtocol, IdleProgramSleeps) {
    const std::vector<std::vector<std::string>> options = {
        {}, {"-blocking", "0"}, {"-blocking", "1", "-recv_timeout_secs", "0"}};
    for (const auto &option : options) {
        SCOPED_TRACE(::testing::Message() << option.size() << " option words");
        QuilletProcess process(QUILLET_PROGRAM, serverArguments(GetParam(), option));
        auto port = process.waitForPort();
        ASSERT_TRUE(port) << process.diagnostics();
        auto expectSleeping = [&](const char *when) {
            SCOPED_TRACE(when);
            EXPECT_TRUE(process.waitUntilSleeping()) << "state " << process.schedulerState();
            const long before = process.cpuTicks();
            std::this_thread::sleep_for(milliseconds(300));
            // A program that turns uses the whole 30 ticks of the window.
            EXPECT_LE(process.cpuTicks() - before, 5);
        };
        expectSleeping("before the host");
        HostLink host(GetParam(), *port);
        host.sendMessage(stepCommand(0.5f));
        ASSERT_EQ(host.receiveMessage(), stepResponse(0.5f)) << process.diagnostics();
        expectSleeping("between commands");
        expectOrderlyShutdown(process, host);
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, EachProtocol,
                         ::testing::Values(Protocol::TCP, Protocol::UDP,
                                           Protocol::UDPLossDetection),
                         [](const ::testing::TestParamInfo<Protocol> &info) {
                             return std::string(protocolName(info.param));
                         });

// A host that closes its end of the program's standard output does not end
// it: the trace lines are lost, the session goes on to its orderly end.
TEST(Trace, ClosedStandardOutputDoesNotEndTheProgram) {
    QuilletProcess process(QUILLET_PROGRAM,
                           serverArguments(Protocol::TCP, {"-blocking", "1", "-verbose", "1"}),
                           true, Output::ClosedPipe);
    auto port = process.waitForPort();
    ASSERT_TRUE(port) << process.diagnostics();
    HostLink host(Protocol::TCP, *port);
    for (int i = 0; i < 300; ++i) {
        host.sendMessage(stepCommand(0.01f * static_cast<float>(i)));
        ASSERT_EQ(host.receiveMessage(), stepResponse(0.01f * static_cast<float>(i)))
            << "step " << i << "\n"
            << process.diagnostics();
    }
    expectOrderlyShutdown(process, host);
}

}  // namespace
}  // namespace xiltest
