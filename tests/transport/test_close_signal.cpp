// A close that a signal handler makes while a receive on the same
// connection is waiting (the application's fault-signal handler does this).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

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
    int protocol;
    const char *timeout;
};

class CloseFromSignalHandler : public ::testing::TestWithParam<SignalCase> {};

// The handler closes the stream and frees nothing the interrupted receive
// still uses: the receive fails, and the record is released on its way out.
TEST_P(CloseFromSignalHandler, InterruptedReceiveFailsAndReleasesTheRecord) {
    const SignalCase c = GetParam();
    TempDir dir;
    int port = 0;
    int server = openServer(dir,
                            {"-protocol", protocolOption(c.protocol), "-blocking", "1",
                             "-recv_timeout_secs", c.timeout},
                            &port);
    ASSERT_GE(server, 0);
    int host = c.protocol == PROTOCOL_TCP ? rawTcpConnect(port) : rawUdpConnect(port);
    ASSERT_TRUE(rawSendAll(host, "a", 1));
    ASSERT_EQ(recvExactly(server, 1), "a");

    struct sigaction action {};
    action.sa_handler = closeFromHandler;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    gCloseId = server;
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
    const int result = rtIOStreamRecv(server, buffer, sizeof buffer, &count);
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_TRUE(gHandlerEntered);
    EXPECT_EQ(gCloseResult, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(connectionTable[server].isInUse, 0) << "the record is not released";
    EXPECT_EQ(rtIOStreamRecv(server, buffer, sizeof buffer, &count), -1);
}

INSTANTIATE_TEST_SUITE_P(Transport, CloseFromSignalHandler,
                         ::testing::Values(SignalCase{PROTOCOL_TCP, "-1"},
                                           SignalCase{PROTOCOL_TCP, "5"},
                                           SignalCase{PROTOCOL_UDP, "-1"},
                                           SignalCase{PROTOCOL_UDP, "5"}),
                         [](const auto &info) {
                             return std::string(protocolOption(info.param.protocol)) +
                                    (info.param.timeout[0] == '-' ? "_forever" : "_timeout");
                         });

}  // namespace
