// Another local process that races the host to the application's port during a real SIL run:
// it learns the port as soon as the application reports it, then connects (TCP) or sends
// datagrams (UDP) carrying a shutdown command, again and again until the run ends. The host
// launched the application pinned to its own socket, so every attempt is refused or dropped
// (the application never answers the racer), and the run is neither ended, nor stalled, nor
// altered: qsim exits 0 with the outputs of the normal mode, bit for bit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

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

// The port the application reported, read from its server info file in the run's TMPDIR.
std::optional<unsigned> reportedPort(const fs::path &tmp) {
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(tmp, ec)) {
        std::ifstream info(entry.path() / "server_info.txt");
        std::string line;
        unsigned port = 0;
        if (std::getline(info, line) &&
            std::sscanf(line.c_str(), "Server Port Number: %u", &port) == 1)
            return port;
    }
    return std::nullopt;
}

// Waits for the port: woken by inotify when a folder appears in tmp (the host's private folder
// for the application) or a file in one of them is written or moved into place.
std::optional<unsigned> waitForPort(const fs::path &tmp, int inotify, Clock::time_point deadline,
                                    const std::atomic<bool> &stop) {
    for (;;) {
        // Watch every folder there now before looking, so that no write falls between the two.
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(tmp, ec))
            if (entry.is_directory(ec))
                inotify_add_watch(inotify, entry.path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        if (auto port = reportedPort(tmp)) return port;
        if (stop || remainingMs(deadline) == 0) return std::nullopt;
        pollfd p{inotify, POLLIN, 0};
        if (poll(&p, 1, std::min(remainingMs(deadline), 100)) > 0) {
            alignas(inotify_event) char events[4096];
            while (read(inotify, events, sizeof events) > 0) {
            }
        }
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

class SilPeerRacer : public ::testing::TestWithParam<const char *> {};

TEST_P(SilPeerRacer, IsRefusedOrDroppedAndCannotEndStallOrAlterTheRun) {
    TempFolder tmp("sil_racer"), out("sil_racer_out");
    // Watching the run's TMPDIR before qsim starts: the host's private folder appears there.
    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, tmp.path().c_str(), IN_CREATE | IN_ONLYDIR), 0);
    // Ten thousand steps: a window of a second or more for the racer even on a fast machine.
    const std::vector<std::string> common = {"--stop-time", "10", "--xil-timeout", "10"};
    std::vector<std::string> silArgs = {"run",
                                        "--mode",
                                        "sil",
                                        "--protocol",
                                        GetParam(),
                                        "--output",
                                        (out.path() / "sil.csv").string()};
    silArgs.insert(silArgs.end(), common.begin(), common.end());
    auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM, silArgs, {"TMPDIR=" + tmp.path().string()});
    ASSERT_TRUE(qsim);
    // Readable once qsim has ended; waiting on it paces the attempts.
    const int qsimEnded = static_cast<int>(syscall(SYS_pidfd_open, qsim->pid(), 0));
    ASSERT_GE(qsimEnded, 0);

    std::atomic<bool> stop{false};
    long refused = 0, unanswered = 0, answered = 0;
    std::thread racer([&] {
        const std::optional<unsigned> port =
            waitForPort(tmp.path(), inotify, Clock::now() + kRunWait, stop);
        pollfd ended{qsimEnded, POLLIN, 0};
        while (port && !stop && poll(&ended, 1, kPaceMs) == 0) {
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
    close(inotify);
    ASSERT_TRUE(ended) << "the run stalled";
    EXPECT_EQ(qsim->exitCode(), 0) << qsim->err().substr(0, 3000);
    std::printf("racer (%s): %ld attempts refused, %ld dropped, %ld answered\n", GetParam(),
                refused, unanswered, answered);
    EXPECT_GT(refused + unanswered + answered, 0) << "the racer never found the port";
    EXPECT_EQ(answered, 0) << "the application answered the racer";

    std::vector<std::string> normalArgs = {"run", "--mode", "normal", "--output",
                                           (out.path() / "normal.csv").string()};
    normalArgs.insert(normalArgs.end(), common.begin(), common.end());
    auto normal = ChildProcess::spawn(ROBUSTNESS_QSIM, normalArgs);
    ASSERT_TRUE(normal && normal->waitExit(kRunWait));
    ASSERT_EQ(normal->exitCode(), 0) << normal->err();
    const std::string sil = csv(out.path() / "sil.csv");
    EXPECT_FALSE(sil.empty());
    EXPECT_TRUE(sil == csv(out.path() / "normal.csv")) << "the SIL outputs were altered";
}

INSTANTIATE_TEST_SUITE_P(Security, SilPeerRacer,
                         ::testing::Values("tcp", "udp", "udp-loss-detection"),
                         [](const auto &info) { return testNameOf(info.param); });

}  // namespace
}  // namespace robustness
