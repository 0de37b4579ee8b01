/*
 * Plays the far end of a TCP connection from a fixed script, so a test can decide exactly which
 * bytes the host gets. The constructor listens on a loopback port and starts a thread that takes
 * one client and goes through the steps, each sending bytes or reading one framed host message.
 * Messages and problems are shared with the test under a mutex, and finish waits for the thread
 * before it hands out the problems.
 */
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace xiltest {
namespace {
constexpr int kWaitMs = 10000;

// A signal restarts the wait; a timeout gives 0 and so false. A closed connection also counts as
// readable, and the read that follows finds it.
bool waitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do r = poll(&p, 1, kWaitMs);
    while (r < 0 && errno == EINTR);
    return r == 1;
}
}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<PeerStep> script) : script_(std::move(script)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 1) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        problems_.push_back(std::string("peer set-up: ") + std::strerror(errno));
        return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
    finish();
    if (listenFd_ >= 0) close(listenFd_);
}

std::vector<std::string> ScriptedPeer::clientArguments() const {
    return {"-client",   "1", "-hostname",          "127.0.0.1", "-port",     std::to_string(port_),
            "-blocking", "1", "-recv_timeout_secs", "1",         "-protocol", "TCP"};
}

std::vector<std::vector<std::uint8_t>> ScriptedPeer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<std::string> ScriptedPeer::finish() {
    // Join before locking: the thread takes the same mutex to record messages and problems, so the
    // two would wait for each other for ever.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
}

bool ScriptedPeer::readExactly(int fd, std::uint8_t *dst, std::size_t n) {
    while (n > 0) {
        if (!waitReadable(fd)) return false;
        const ssize_t got = recv(fd, dst, n, 0);
        if (got <= 0) return false;
        dst += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

void ScriptedPeer::run() {
    auto problem = [this](std::string what) {
        std::lock_guard<std::mutex> lock(mutex_);
        problems_.push_back(std::move(what));
    };
    if (!waitReadable(listenFd_)) return problem("no client connected");
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return problem(std::string("accept: ") + std::strerror(errno));
    for (const PeerStep &step : script_) {
        if (step.kind == PeerStep::SendBytes) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would by
            // default end the whole test program.
            if (send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(step.bytes.size())) {
                problem("send failed");
                break;
            }
            continue;
        }
        std::uint8_t header[5];
        if (!readExactly(fd, header, 5)) {
            problem("no host message arrived");
            break;
        }
        // The length is in bytes 1 to 4, lowest first: 44, 1, 0, 0 gives 44 + 256 = 300. The top
        // byte is made unsigned before the shift, so a value of 128 or more does not reach the
        // sign bit of an int.
        const std::uint32_t length = header[1] | header[2] << 8 | header[3] << 16 |
                                     static_cast<std::uint32_t>(header[4]) << 24;
        std::vector<std::uint8_t> payload(length);
        if (length > 100000 || !readExactly(fd, payload.data(), length)) {
            problem("host message incomplete");
            break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(std::move(payload));
    }
    // Wait for the host to close its side (or give up after the bounded wait).
    std::uint8_t scratch[256];
    // Closing with unread bytes could reset the connection and lose a response the host has not
    // read yet, so the rest is drained first.
    while (waitReadable(fd) && recv(fd, scratch, sizeof scratch, 0) > 0) {
    }
    close(fd);
}

}  // namespace xiltest
