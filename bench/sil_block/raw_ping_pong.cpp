#include "raw_ping_pong.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace silbench {
namespace {

// Reads errno, so it belongs straight after the failing call, before another call can overwrite
// it.
[[noreturn]] void fail(const char *call) {
    throw std::runtime_error(std::string(call) + "(): " + std::strerror(errno));
}

// Moves exactly size bytes over a stream socket; false when the peer went away.
bool sendAll(int fd, const uint8_t *data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}
bool recvAll(int fd, uint8_t *data, std::size_t size) {
    while (size > 0) {
        // A stream may deliver a message in pieces: 18 bytes arriving as 10 and 8 take two passes.
        // A closed peer gives 0, and the client's receive timeout gives -1.
        ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) fail("getsockname");
    return ntohs(a.sin_port);
}

// The response of a step: header (type 1, length 6), flag 2, item 1, the four input bytes.
std::array<uint8_t, kResponseSize> responseTo(const uint8_t *request) {
    // Seven values fill bytes 0 to 6; bytes 7 to 10 start at zero and take request bytes 14 to 17.
    std::array<uint8_t, kResponseSize> r{1, 6, 0, 0, 0, 2, 1};
    std::memcpy(r.data() + 7, request + 14, 4);
    return r;
}

}  // namespace

// A zero-timeout check that nothing waits on the socket, as the SIL host makes.
bool nothingWaits(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// The responder's loops; each runs in a child process, as the XIL application does, and
// ends it.
[[noreturn]] void serveStream(int peer) {
    std::array<uint8_t, kRequestSize> in{};
    while (recvAll(peer, in.data(), in.size())) {
        auto out = responseTo(in.data());
        if (!sendAll(peer, out.data(), out.size())) break;
    }
    ::_exit(0);
}

[[noreturn]] void serveDatagrams(int fd) {
    std::array<uint8_t, kRequestSize> in{};
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n =
            ::recvfrom(fd, in.data(), in.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (n <= 0) break;  // the empty datagram ends the responder
        if (n != ssize_t(in.size())) continue;
        auto out = responseTo(in.data());
        ::sendto(fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
    }
    ::_exit(0);
}

struct RawPingPong::State {
    RawProtocol protocol;
    RawCalls calls;
    int client = -1;
    int server = -1;  // TCP: listening socket; UDP: the responder's socket
    pid_t responder = -1;
    // The list sets 14 bytes; the last four start at zero and receive u before each send.
    std::array<uint8_t, kRequestSize> request{1, 13, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0};
    float u = 0.0f;
};

RawPingPong::RawPingPong(RawProtocol protocol, RawCalls calls) : state_(new State) {
    State &s = *state_;
    s.protocol = protocol;
    s.calls = calls;
    if (calls == RawCalls::AsSil && protocol != RawProtocol::Tcp)
        throw std::runtime_error("raw ping-pong: SIL's calls are modelled over TCP only");
    int type = protocol == RawProtocol::Tcp ? SOCK_STREAM : SOCK_DGRAM;
    s.server = ::socket(AF_INET, type, 0);
    if (s.server < 0) fail("socket");
    sockaddr_in any = loopback(0);
    if (::bind(s.server, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) fail("bind");
    if (protocol == RawProtocol::Tcp && ::listen(s.server, 1) != 0) fail("listen");
    sockaddr_in to = loopback(boundPort(s.server));
    s.client = ::socket(AF_INET, type, 0);
    if (s.client < 0) fail("socket");
    if (::connect(s.client, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) fail("connect");
    timeval wait{5, 0};  // a lost datagram or a stuck responder ends the run instead of hanging
    if (::setsockopt(s.client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0)
        fail("setsockopt");

    int peer = -1;
    if (protocol == RawProtocol::Tcp) {
        peer = ::accept(s.server, nullptr, nullptr);
        if (peer < 0) fail("accept");
        int one = 1;  // like the transport's server side
        ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    // The responder's loop uses only system calls, so a child of a threaded process may run it.
    s.responder = ::fork();
    if (s.responder < 0) fail("fork");
    if (s.responder == 0) {
        ::close(s.client);
        if (peer >= 0) serveStream(peer);
        serveDatagrams(s.server);
    }
    if (peer >= 0) ::close(peer);
}

RawPingPong::~RawPingPong() {
    State &s = *state_;
    if (s.protocol == RawProtocol::Tcp) {
        ::shutdown(s.client, SHUT_RDWR);
    } else {
        ::send(s.client, "", 0, 0);
    }
    if (s.responder > 0) {
        int status = 0;
        while (::waitpid(s.responder, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(s.client);
    ::close(s.server);
}

void RawPingPong::exchange() {
    State &s = *state_;
    s.u += 0.001f;
    std::memcpy(s.request.data() + 14, &s.u, 4);
    std::array<uint8_t, kResponseSize> in{};
    if (s.protocol == RawProtocol::Tcp) {
        if ((s.calls == RawCalls::AsSil && !nothingWaits(s.client)) ||
            !sendAll(s.client, s.request.data(), s.request.size()) ||
            !recvAll(s.client, in.data(), in.size())) {
            throw std::runtime_error("raw TCP exchange: the responder went away or sent more");
        }
    } else {
        if (::send(s.client, s.request.data(), s.request.size(), 0) != ssize_t(kRequestSize)) {
            fail("send");
        }
        if (::recv(s.client, in.data(), in.size(), 0) != ssize_t(kResponseSize)) fail("recv");
    }
    if (std::memcmp(in.data() + 7, &s.u, 4) != 0) {
        throw std::runtime_error("raw exchange: the response does not echo the request");
    }
}

}  // namespace silbench
