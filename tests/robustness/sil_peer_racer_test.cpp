// Another local process that races the host to the application's port during a real SIL run:
// it finds the port as soon as the application reports it, then connects (TCP) or sends
// datagrams (UDP) carrying a shutdown command, again and again until the run ends. The host
// launched the application pinned to its own socket, so the racer can neither end, nor stall,
// nor alter the run: qsim exits 0 with the outputs of the normal mode, bit for bit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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

// One attempt to take the session; true when something reached the port (a connection was
// accepted or a datagram sent).
bool attack(const std::string &protocol, unsigned port) {
    const bool tcp = protocol == "tcp";
    const int s = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (s < 0) return false;
    const sockaddr_in to = loopback(port);
    bool reached = false;
    if (tcp) {
        if (connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0) {
            reached = send(s, kShutdown, sizeof kShutdown, MSG_NOSIGNAL) > 0;
        }
    } else {
        const sockaddr_in from = loopback(0);
        bind(s, reinterpret_cast<const sockaddr *>(&from), sizeof from);
        const unsigned char *message = protocol == "udp" ? kShutdown : kShutdownWithSequence;
        const size_t size = protocol == "udp" ? sizeof kShutdown : sizeof kShutdownWithSequence;
        reached = sendto(s, message, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to) ==
                  static_cast<ssize_t>(size);
    }
    close(s);
    return reached;
}

std::string csv(const fs::path &file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SilPeerRacer : public ::testing::TestWithParam<const char *> {};

TEST_P(SilPeerRacer, CannotEndStallOrAlterTheRun) {
    TempFolder tmp, out;
    const std::vector<std::string> common = {"--stop-time", "1", "--xil-timeout", "10"};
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

    std::atomic<bool> stop{false};
    std::atomic<long> attempts{0}, reached{0};
    std::thread racer([&] {
        std::optional<unsigned> port;
        while (!stop && !port) port = reportedPort(tmp.path());
        while (!stop && port) {
            ++attempts;
            if (attack(GetParam(), *port)) ++reached;
        }
    });
    const bool ended = qsim->waitExit(kRunWait);
    stop = true;
    racer.join();
    ASSERT_TRUE(ended) << "the run stalled";
    EXPECT_EQ(qsim->exitCode(), 0) << qsim->err().substr(0, 3000);
    EXPECT_GT(attempts.load(), 0) << "the racer never found the port";

    std::vector<std::string> normalArgs = {"run", "--mode", "normal", "--output",
                                           (out.path() / "normal.csv").string()};
    normalArgs.insert(normalArgs.end(), common.begin(), common.end());
    auto normal = ChildProcess::spawn(ROBUSTNESS_QSIM, normalArgs);
    ASSERT_TRUE(normal && normal->waitExit(kRunWait));
    ASSERT_EQ(normal->exitCode(), 0) << normal->err();
    const std::string sil = csv(out.path() / "sil.csv");
    EXPECT_FALSE(sil.empty());
    EXPECT_TRUE(sil == csv(out.path() / "normal.csv")) << "the SIL outputs were altered";
    std::printf("racer: %ld attempts, %ld reached the port (%s)\n", attempts.load(), reached.load(),
                GetParam());
}

INSTANTIATE_TEST_SUITE_P(Security, SilPeerRacer,
                         ::testing::Values("tcp", "udp", "udp-loss-detection"),
                         [](const auto &info) { return testNameOf(info.param); });

}  // namespace
}  // namespace robustness
