// Signals while a receive waits: a close that a signal handler makes on the
// same connection (the application's fault-signal handler does this), and a
// signal without a handler that wakes a client's timed receive.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "transport_test_support.h"

using namespace transport_test;

namespace {

const char *protocolOption(int protocol) { return protocol == PROTOCOL_TCP ? "TCP" : "UDP"; }

int gCloseId = -1;
std::atomic<int> gCloseResult{99};
std::atomic<bool> gHandlerEntered{false};

void closeFromHandler(int) {
    gHandlerEntered = true;
    gCloseResult = rtIOStreamClose(gCloseId);
}

char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

struct SignalCase {
    int isClient;
    int protocol;
    const char *timeout;
};

std::string caseName(const SignalCase &c) {
    return std::string(c.isClient ? "Client_" : "Server_") + protocolOption(c.protocol) +
           (c.timeout[0] == '-' ? "_forever" : "_timeout");
}

void PrintTo(const SignalCase &c, std::ostream *os) { *os << caseName(c); }

// The stream under test and the raw peer at its other end, with one byte
// already moved (a UDP server has its peer, and a UDP peer its client, only
// once something came).
struct StreamAndPeer {
    int stream = -1;
    int peer = -1;
    int listener = -1;  // a client's TCP listener, closed after the test
};

bool peerTakesFirstDatagram(int peer) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    char first[4];
    return recvfrom(peer, first, sizeof first, 0, reinterpret_cast<sockaddr *>(&from), &length) ==
               1 &&
           connect(peer, reinterpret_cast<sockaddr *>(&from), length) == 0;
}

StreamAndPeer openConnected(const TempFolder &dir, const SignalCase &c) {
    std::vector<std::string> options = {"-blocking", "1", "-recv_timeout_secs", c.timeout};
    options.insert(options.end(), {"-protocol", protocolOption(c.protocol)});
    const bool tcp = c.protocol == PROTOCOL_TCP;
    StreamAndPeer ends;
    int port = 0;
    if (!c.isClient) {
        ends.stream = openServer(dir, options, &port);
        if (ends.stream < 0) return ends;
        ends.peer = tcp ? rawTcpConnect(port) : rawUdpConnect(port);
        if (!rawSendAll(ends.peer, "a", 1) || recvExactly(ends.stream, 1) != "a") ends.stream = -1;
        return ends;
    }
    const int listener = tcp ? rawTcpListen(&port) : rawUdpBind(&port);
    ends.stream = openClient(port, options);
    if (ends.stream < 0 || !sendAll(ends.stream, "a")) {
        ends.stream = -1;
    } else if (tcp) {
        ends.listener = listener;
        ends.peer = accept(listener, nullptr, nullptr);
        if (rawRecv(ends.peer) != "a") ends.stream = -1;
    } else {
        ends.peer = listener;
        if (!peerTakesFirstDatagram(ends.peer)) ends.stream = -1;
    }
    return ends;
}

class CloseFromSignalHandler : public ::testing::TestWithParam<SignalCase> {};

// The handler closes the stream and frees nothing the interrupted receive
// still uses: the receive fails, and the record is released on its way out.
TEST_P(CloseFromSignalHandler, InterruptedReceiveFailsAndReleasesTheRecord) {
    const SignalCase c = GetParam();
    TempFolder dir;
    const StreamAndPeer ends = openConnected(dir, c);
    const int stream = ends.stream;
    const int host = ends.peer;
    ASSERT_GE(stream, 0);

    struct sigaction action {};
    action.sa_handler = closeFromHandler;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    gCloseId = stream;
    gCloseResult = 99;
    gHandlerEntered = false;
    const pid_t receiver = static_cast<pid_t>(syscall(SYS_gettid));
    std::thread signaller([&] {
        // Once the receiving thread sleeps it is inside the receive.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (threadState(receiver) != 'S' && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        syscall(SYS_tgkill, getpid(), receiver, SIGUSR1);
        // The TCP close drains until the host closes its side.
        while (!gHandlerEntered && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        close(host);
    });
    char buffer[8];
    size_t count = 99;
    const double start = nowSeconds();
    const int result = rtIOStreamRecv(stream, buffer, sizeof buffer, &count);
    const double waited = secondsSince(start);
    signaller.join();
    if (ends.listener >= 0) close(ends.listener);
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(gHandlerEntered);
    EXPECT_EQ(gCloseResult, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(count, 0u);
    // The closed stream ends the receive at once; a timed one does not wait
    // out the rest of its time.
    EXPECT_LT(waited, 10.0);
    EXPECT_EQ(connectionTable[stream].isInUse, 0) << "the record is not released";
    EXPECT_EQ(rtIOStreamRecv(stream, buffer, sizeof buffer, &count), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, CloseFromSignalHandler,
    ::testing::Values(SignalCase{0, PROTOCOL_TCP, "-1"}, SignalCase{0, PROTOCOL_TCP, "5"},
                      SignalCase{0, PROTOCOL_UDP, "-1"}, SignalCase{0, PROTOCOL_UDP, "5"},
                      SignalCase{1, PROTOCOL_TCP, "-1"}, SignalCase{1, PROTOCOL_TCP, "30"},
                      SignalCase{1, PROTOCOL_UDP, "-1"}, SignalCase{1, PROTOCOL_UDP, "30"}),
    [](const auto &info) { return caseName(info.param); });

// A signal nobody handles can still wake a thread that waits (here a child's
// SIGCHLD, which the main thread blocks, as a program with a signal thread
// does). A client's timed receive goes on waiting for the rest of its time
// and takes what comes, as the wait before it did.
TEST(ClientTimedReceive, SignalWithoutHandlerDoesNotEndTheWait) {
    for (int protocol : {PROTOCOL_TCP, PROTOCOL_UDP}) {
        SCOPED_TRACE(protocolOption(protocol));
        int port = 0;
        int listener = protocol == PROTOCOL_TCP ? rawTcpListen(&port) : rawUdpBind(&port);
        int client = openClient(port, {"-protocol", protocolOption(protocol), "-blocking", "1",
                                       "-recv_timeout_secs", "5"});
        ASSERT_GE(client, 0);
        int peer = listener;
        if (protocol == PROTOCOL_TCP) {
            peer = accept(listener, nullptr, nullptr);
        } else {
            ASSERT_TRUE(sendAll(client, "hi"));
            sockaddr_in from{};
            socklen_t length = sizeof from;
            char hello[4];
            ASSERT_EQ(recvfrom(listener, hello, sizeof hello, 0,
                               reinterpret_cast<sockaddr *>(&from), &length),
                      2);
            ASSERT_EQ(connect(listener, reinterpret_cast<sockaddr *>(&from), length), 0);
        }
        std::atomic<pid_t> receiver{0};
        int result = 99;
        std::string got;
        std::thread receiving([&] {
            receiver = static_cast<pid_t>(syscall(SYS_gettid));
            char buffer[16];
            size_t count = 0;
            result = rtIOStreamRecv(client, buffer, sizeof buffer, &count);
            got.assign(buffer, count);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((receiver == 0 || threadState(receiver) != 'S') &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        sigset_t childSignal, previous;
        sigemptyset(&childSignal);
        sigaddset(&childSignal, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &childSignal, &previous);
        // A forked copy that ends at once: its end is what raises SIGCHLD here.
        auto child = robustness::ChildProcess::forkCopy([] { return 0; });
        EXPECT_TRUE(child && child->waitExit(std::chrono::seconds(10)));
        ASSERT_TRUE(rawSendAll(peer, "late", 4));
        receiving.join();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(got, "late");
        EXPECT_EQ(rtIOStreamClose(client), 0);
        if (peer != listener) close(peer);
        close(listener);
    }
}

}  // namespace
