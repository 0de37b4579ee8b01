// The host's side of the wire, for end-to-end tests and benchmarks: a plain
// socket to the Quillet server that sends host messages (one send, or one
// datagram, per message) and reads the application's byte stream back with
// bounded waits.
#ifndef QUILLET_TESTS_XIL_APP_HOST_LINK_H
#define QUILLET_TESTS_XIL_APP_HOST_LINK_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace xiltest {

enum class Protocol { TCP, UDP, UDPLossDetection };

inline const char *protocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::TCP:
            return "TCP";
        case Protocol::UDP:
            return "UDP";
        case Protocol::UDPLossDetection:
            return "UDPLossDetection";
    }
    return "?";
}

inline void PrintTo(Protocol protocol, std::ostream *out) { *out << protocolName(protocol); }

inline const char *protocolOption(Protocol protocol) {
    switch (protocol) {
        case Protocol::TCP:
            return "TCP";
        case Protocol::UDP:
            return "UDP";
        case Protocol::UDPLossDetection:
            return "UDP_PACKET_LOSS_DETECTION";
    }
    return "?";
}

// A socket of the protocol's type bound to 127.0.0.1 on a free port, as a
// host binds its own end before it starts the application and names it as
// the only peer.
struct BoundSocket {
    int fd = -1;
    uint16_t port = 0;
};

// Close-on-exec: a program started after it must not hold the host's end.
inline BoundSocket bindLoopback(Protocol protocol, const char *address = "127.0.0.1") {
    BoundSocket bound;
    bound.fd =
        socket(AF_INET, (protocol == Protocol::TCP ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    socklen_t length = sizeof local;
    if (bound.fd < 0 || bind(bound.fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        getsockname(bound.fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        throw std::runtime_error(std::string("binding a host socket: ") + std::strerror(errno));
    }
    bound.port = ntohs(local.sin_port);
    return bound;
}

class HostLink {
public:
    using Bytes = std::vector<uint8_t>;

    // Connects to the server on 127.0.0.1:port, from a socket the caller has
    // bound (and hands over), or else from a new one.
    HostLink(Protocol protocol, uint16_t port, BoundSocket bound = {}) : protocol_(protocol) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The server reports its port just before it listens, so a connect
        // right after the report may be refused; try again for a bounded time
        // (from a new socket: a bound one is used once).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            sock_ = bound.fd >= 0
                        ? bound.fd
                        : socket(AF_INET, protocol == Protocol::TCP ? SOCK_STREAM : SOCK_DGRAM, 0);
            if (sock_ < 0) {
                throw std::runtime_error(std::string("socket(): ") + std::strerror(errno));
            }
            if (protocol == Protocol::TCP) {
                int one = 1;
                setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            if (connect(sock_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                return;
            }
            int error = errno;
            ::close(sock_);
            if (error != ECONNREFUSED || bound.fd >= 0 ||
                std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error(std::string("connect(): ") + std::strerror(error));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    HostLink(const HostLink &) = delete;
    HostLink &operator=(const HostLink &) = delete;

    ~HostLink() { close(); }

    void close() {
        if (sock_ >= 0) {
            ::close(sock_);
            sock_ = -1;
        }
    }

    bool usesSequenceNumbers() const { return protocol_ == Protocol::UDPLossDetection; }

    // One host message (type, length, payload) as one send or datagram.
    void sendMessage(const Bytes &payload, uint8_t type = 1) {
        Bytes bytes{type};
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(payload.size() >> (8 * i)));
        }
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        sendRaw(bytes);
    }

    // Stream bytes as they are: one send (TCP) or one datagram (UDP).
    void sendRaw(const Bytes &bytes) {
        Bytes datagram;
        const Bytes *out = &bytes;
        if (usesSequenceNumbers()) {
            for (int i = 0; i < 4; ++i) {
                datagram.push_back(static_cast<uint8_t>(sendSeq_ >> (8 * i)));
            }
            datagram.insert(datagram.end(), bytes.begin(), bytes.end());
            ++sendSeq_;
            out = &datagram;
        }
        size_t at = 0;
        do {
            ssize_t sent = send(sock_, out->data() + at, out->size() - at, MSG_NOSIGNAL);
            if (sent < 0) {
                throw std::runtime_error(std::string("send(): ") + std::strerror(errno));
            }
            at += static_cast<size_t>(sent);
        } while (at < out->size() && protocol_ == Protocol::TCP);
    }

    // Exactly n bytes of the application's stream, or none if they do not all
    // come within the time (or the stream ends first).
    std::optional<Bytes> receive(
        size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pending_.size() < n) {
            if (!fill(deadline)) {
                return std::nullopt;
            }
        }
        Bytes out(pending_.begin(), pending_.begin() + static_cast<long>(n));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
        return out;
    }

    // One whole message (header and payload).
    std::optional<Bytes> receiveMessage(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        auto header = receive(5, timeout);
        if (!header) {
            return std::nullopt;
        }
        uint32_t length = static_cast<uint32_t>((*header)[1]) | (*header)[2] << 8 |
                          (*header)[3] << 16 | static_cast<uint32_t>((*header)[4]) << 24;
        auto payload = receive(length, timeout);
        if (!payload) {
            return std::nullopt;
        }
        header->insert(header->end(), payload->begin(), payload->end());
        return header;
    }

    // TCP: true once the application has closed its side with no byte left
    // unread. UDP has no end of stream: true when nothing is waiting.
    bool atEndOfStream(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
        if (!pending_.empty()) {
            return false;
        }
        if (protocol_ != Protocol::TCP) {
            uint8_t byte;
            ssize_t got = recv(sock_, &byte, 1, MSG_DONTWAIT);
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED);
        }
        pollfd fd{sock_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        uint8_t byte;
        ssize_t got = recv(sock_, &byte, 1, 0);
        return got == 0 || (got < 0 && errno == ECONNRESET);
    }

    // Sequence numbers of the application's datagrams must count up from 0.
    bool sequenceNumbersInOrder() const { return sequenceInOrder_; }

private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd fd{sock_, POLLIN, 0};
        if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        uint8_t buffer[65536];
        ssize_t got = recv(sock_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        size_t skip = 0;
        if (usesSequenceNumbers()) {
            if (got < 4) {
                sequenceInOrder_ = false;
                return true;
            }
            uint32_t seq = static_cast<uint32_t>(buffer[0]) | buffer[1] << 8 | buffer[2] << 16 |
                           static_cast<uint32_t>(buffer[3]) << 24;
            sequenceInOrder_ = sequenceInOrder_ && seq == recvSeq_;
            ++recvSeq_;
            skip = 4;
        }
        pending_.insert(pending_.end(), buffer + skip, buffer + got);
        return true;
    }

    Protocol protocol_;
    int sock_ = -1;
    uint32_t sendSeq_ = 0;
    uint32_t recvSeq_ = 0;
    bool sequenceInOrder_ = true;
    Bytes pending_;
};

}  // namespace xiltest

#endif  // QUILLET_TESTS_XIL_APP_HOST_LINK_H
