// Another local process that races the host to the application's port during a real SIL run:
// it learns the port as soon as the application's socket is bound, then connects (TCP) or sends
// datagrams (UDP) carrying a shutdown command, again and again until the run ends. The host
// launched the application pinned to its own socket, so every attempt is refused or dropped
// (the application never answers the racer), and the run is neither ended, nor stalled, nor
// altered: qsim exits 0 with the outputs of the normal mode, bit for bit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"
#include "test_name.h"

namespace robustness {
namespace {

using qsim::testing::TempFolder;

namespace fs = std::filesystem;

constexpr auto kRunWait = 60s;
// How long one attempt waits for its connection, and then for an answer.
constexpr int kAttemptWaitMs = 100;
// The pause between attempts, spent waiting for the run to end.
constexpr int kPaceMs = 2;

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The socket inodes among pid's open descriptors (none once pid has exited: the listing
// steps on with error codes, never by the throwing increment).
std::vector<unsigned long> socketInodes(pid_t pid) {
    std::vector<unsigned long> inodes;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        const std::string target = fs::read_symlink(it->path(), linkError).string();
        unsigned long inode = 0;
        if (!linkError && std::sscanf(target.c_str(), "socket:[%lu]", &inode) == 1)
            inodes.push_back(inode);
    }
    return inodes;
}

// The local port of a bound IPv4 socket with one of these inodes, from the kernel's table.
std::optional<unsigned> boundPort(const char *table, const std::vector<unsigned long> &inodes) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        unsigned address = 0, port = 0;
        unsigned long inode = 0;
        // sl local rem st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        if (std::sscanf(line.c_str(), " %*u: %x:%x %*x:%*x %*x %*x:%*x %*x:%*x %*x %*u %*u %lu",
                        &address, &port, &inode) == 3 &&
            port != 0 && std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            return port;
    }
    return std::nullopt;
}

// The application's port, as soon as its socket is bound: read from the kernel's socket tables
// (what any local user can see), not from the host's private folder.
std::optional<unsigned> applicationPort(pid_t qsim) {
    // The host forks the application from one of qsim's threads: its parent is qsim.
    for (pid_t child : childrenOf(qsim)) {
        const auto inodes = socketInodes(child);
        if (inodes.empty()) continue;
        for (const char *table : {"/proc/net/tcp", "/proc/net/udp"})
            if (auto port = boundPort(table, inodes)) return port;
    }
    return std::nullopt;
}

// Looks for the port every millisecond or so until it is there, qsim has ended or the deadline.
std::optional<unsigned> waitForPort(pid_t qsim, int qsimEnded, Clock::time_point deadline,
                                    const std::atomic<bool> &stop) {
    pollfd ended{qsimEnded, POLLIN, 0};
    for (;;) {
        if (auto port = applicationPort(qsim)) return port;
        if (stop || remainingMs(deadline) == 0 || poll(&ended, 1, 1) != 0) return std::nullopt;
    }
}

// The framed shutdown command (message type 1, length 1, code 10), also with a leading UDP
// sequence number 0, so that it reads as a command on every protocol.
const unsigned char kShutdown[] = {1, 1, 0, 0, 0, 10};
const unsigned char kShutdownWithSequence[] = {0, 0, 0, 0, 1, 1, 0, 0, 0, 10};

sockaddr_in loopback(unsigned port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

enum class Outcome {
    Refused,     // connection refused, reset or closed at once; a datagram answered by the
                 // kernel's port unreachable (ECONNREFUSED on the racer's connected socket)
    Unanswered,  // connected or sent, and nothing came back: dropped
    Answered,    // the application sent the racer bytes: the session was reachable
};

bool refusal(int error) { return error == ECONNREFUSED || error == ECONNRESET || error == EPIPE; }

// One attempt to take the session: connect, send the shutdown command, wait for an answer.
// Both socket kinds are connected, so that a UDP racer learns of a refusal too.
Outcome attack(const std::string &protocol, unsigned port) {
    const bool tcp = protocol == "tcp";
    const int s =
        socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return Outcome::Unanswered;
    const auto result = [s](Outcome outcome) {
        close(s);
        return outcome;
    };
    const sockaddr_in to = loopback(port);
    if (connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS) return result(Outcome::Refused);
        // A connection the application's full backlog leaves pending is dropped.
        pollfd p{s, POLLOUT, 0};
        if (poll(&p, 1, kAttemptWaitMs) <= 0) return result(Outcome::Unanswered);
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) return result(Outcome::Refused);
    }
    const unsigned char *message =
        protocol == "udp-loss-detection" ? kShutdownWithSequence : kShutdown;
    const size_t size =
        protocol == "udp-loss-detection" ? sizeof kShutdownWithSequence : sizeof kShutdown;
    if (send(s, message, size, MSG_NOSIGNAL) < 0)
        return result(refusal(errno) ? Outcome::Refused : Outcome::Unanswered);
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, kAttemptWaitMs) <= 0) return result(Outcome::Unanswered);
    unsigned char answer[64];
    const ssize_t got = recv(s, answer, sizeof answer, 0);
    if (got > 0) return result(Outcome::Answered);
    return result(got == 0 || refusal(errno) ? Outcome::Refused : Outcome::Unanswered);
}

std::string csv(const fs::path &file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// qsim's SIL run over protocol, its outputs in <out>/sil.csv, with the common options.
std::vector<std::string> silRunArgs(const char *protocol, const fs::path &out,
                                    const std::vector<std::string> &common) {
    std::vector<std::string> args = {
        "run", "--mode", "sil", "--protocol", protocol, "--output", (out / "sil.csv").string()};
    args.insert(args.end(), common.begin(), common.end());
    return args;
}

// The SIL run's outputs are those of the normal mode with the same options, bit for bit.
void expectNormalModeOutputs(const fs::path &out, const std::vector<std::string> &common) {
    std::vector<std::string> normalArgs = {"run", "--mode", "normal", "--output",
                                           (out / "normal.csv").string()};
    normalArgs.insert(normalArgs.end(), common.begin(), common.end());
    auto normal = ChildProcess::spawn(ROBUSTNESS_QSIM, normalArgs);
    ASSERT_TRUE(normal && normal->waitExit(kRunWait));
    ASSERT_EQ(normal->exitCode(), 0) << normal->err();
    const std::string sil = csv(out / "sil.csv");
    EXPECT_FALSE(sil.empty());
    EXPECT_TRUE(sil == csv(out / "normal.csv")) << "the SIL outputs were altered";
}

class SilPeerRacer : public ::testing::TestWithParam<const char *> {};

TEST_P(SilPeerRacer, IsRefusedOrDroppedAndCannotEndStallOrAlterTheRun) {
    TempFolder tmp("sil_racer"), out("sil_racer_out");
    // Ten thousand steps: a window of a second or more for the racer even on a fast machine.
    const std::vector<std::string> common = {"--stop-time", "10", "--xil-timeout", "10"};
    auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM, silRunArgs(GetParam(), out.path(), common),
                                    {"TMPDIR=" + tmp.path().string()});
    ASSERT_TRUE(qsim);
    // Readable once qsim has ended; waiting on it paces the attempts.
    const int qsimEnded = static_cast<int>(syscall(SYS_pidfd_open, qsim->pid(), 0));
    ASSERT_GE(qsimEnded, 0);

    std::atomic<bool> stop{false};
    long refused = 0, unanswered = 0, answered = 0;
    std::thread racer([&] {
        const std::optional<unsigned> port =
            waitForPort(qsim->pid(), qsimEnded, Clock::now() + kRunWait, stop);
        pollfd ended{qsimEnded, POLLIN, 0};
        while (port && !stop && poll(&ended, 1, kPaceMs) == 0) {
            // Only while the application holds the port: a number it has let go of may be
            // another test's server by now.
            if (applicationPort(qsim->pid()) != port) continue;
            switch (attack(GetParam(), *port)) {
                case Outcome::Refused:
                    ++refused;
                    break;
                case Outcome::Unanswered:
                    ++unanswered;
                    break;
                case Outcome::Answered:
                    ++answered;
                    break;
            }
        }
    });
    const bool ended = qsim->waitExit(kRunWait);
    stop = true;
    racer.join();
    close(qsimEnded);
    ASSERT_TRUE(ended) << "the run stalled";
    EXPECT_EQ(qsim->exitCode(), 0) << qsim->err().substr(0, 3000);
    std::printf("racer (%s): %ld attempts refused, %ld dropped, %ld answered\n", GetParam(),
                refused, unanswered, answered);
    EXPECT_GT(refused + unanswered + answered, 0) << "the racer never found the port";
    EXPECT_EQ(answered, 0) << "the application answered the racer";

    expectNormalModeOutputs(out.path(), common);
}

// The host's own UDP port, as soon as qsim has bound it (before the application starts): in the
// kernel's table, which any local user may read; the test picks qsim's line by its inode so as
// to aim at no other process's socket.
std::optional<unsigned> hostPort(pid_t qsim) {
    return boundPort("/proc/net/udp", socketInodes(qsim));
}

// Makes the calling thread (only it: the raw call, not the C library's, which would change
// every thread) another user, so that what it does comes from a stranger; false when this
// process cannot change users (it already is one user among others then).
bool becomeAnotherUserOnThisThread() {
    constexpr long kNobody = 65534;
    return geteuid() == 0 && syscall(SYS_setresgid, kNobody, kNobody, kNobody) == 0 &&
           syscall(SYS_setresuid, kNobody, kNobody, kNobody) == 0;
}

class SilHostPortRacer : public ::testing::TestWithParam<const char *> {};

// Another user aims at the host's end instead: from the moment the host's socket is bound (the
// application's command line names it) until the run ends, it sends datagrams that look like
// responses. The host takes nothing but the application's datagrams: the run ends 0 with the
// normal mode's outputs.
TEST_P(SilHostPortRacer, CannotFeedTheHostDatagrams) {
    TempFolder tmp("sil_host_racer"), out("sil_host_racer_out");
    const std::vector<std::string> common = {"--stop-time", "1", "--xil-timeout", "10"};
    auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM, silRunArgs(GetParam(), out.path(), common),
                                    {"TMPDIR=" + tmp.path().string()});
    ASSERT_TRUE(qsim);
    const int qsimEnded = static_cast<int>(syscall(SYS_pidfd_open, qsim->pid(), 0));
    ASSERT_GE(qsimEnded, 0);

    // One thread finds the port, another (a stranger) sends to it.
    std::atomic<bool> stop{false}, stranger{false};
    std::atomic<unsigned> port{0};
    long sent = 0;
    std::thread finder([&] {
        const auto deadline = Clock::now() + kRunWait;
        pollfd ended{qsimEnded, POLLIN, 0};
        std::optional<unsigned> found;
        while (!(found = hostPort(qsim->pid())))
            if (stop || remainingMs(deadline) == 0 || poll(&ended, 1, 0) != 0) return;
        port = *found;
    });
    std::thread racer([&] {
        stranger = becomeAnotherUserOnThisThread();
        pollfd ended{qsimEnded, POLLIN, 0};
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) return;
        // Thirteen bytes: as long as a step command's response frame with its sequence number.
        const unsigned char forged[13] = {0, 0, 0, 0, 1, 6, 0, 0, 0, 2, 1, 0, 0};
        while (!stop && poll(&ended, 1, 0) == 0) {
            if (port == 0) continue;
            const sockaddr_in to = loopback(port);
            if (sendto(s, forged, sizeof forged, 0, reinterpret_cast<const sockaddr *>(&to),
                       sizeof to) > 0)
                ++sent;
            poll(&ended, 1, 1);
        }
        close(s);
    });
    const bool ended = qsim->waitExit(kRunWait);
    stop = true;
    finder.join();
    racer.join();
    close(qsimEnded);
    ASSERT_TRUE(ended) << "the run stalled";
    std::printf("host-port racer (%s, %s): %ld datagrams sent\n", GetParam(),
                stranger ? "as another user" : "as this user", sent);
    EXPECT_EQ(qsim->exitCode(), 0) << qsim->err().substr(0, 3000);
    EXPECT_GT(sent, 0) << "the racer never found the host's port";

    expectNormalModeOutputs(out.path(), common);
}

INSTANTIATE_TEST_SUITE_P(Security, SilHostPortRacer, ::testing::Values("udp", "udp-loss-detection"),
                         [](const auto &info) { return testNameOf(info.param); });

INSTANTIATE_TEST_SUITE_P(Security, SilPeerRacer,
                         ::testing::Values("tcp", "udp", "udp-loss-detection"),
                         [](const auto &info) { return testNameOf(info.param); });

}  // namespace
}  // namespace robustness
