/*
 * Sets up the host's endpoint in one of two ways, by binding a fresh loopback socket and reading
 * back its port, or by adopting a descriptor that is connected already, and polls that descriptor
 * for waiting input.
 */
#include "host/xil/host_end.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace qsim::xil {

Expected<std::unique_ptr<HostEnd>, std::string> HostEnd::bindLoopback(Protocol protocol) {
    std::unique_ptr<HostEnd> end(new HostEnd);
    const int type = protocol == Protocol::Tcp ? SOCK_STREAM : SOCK_DGRAM;
    end->fd_.reset(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (end->fd() < 0) return "socket(): " + std::string(std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port in bind(), so getsockname() has to follow to learn
    // which one it was.
    address.sin_port = 0;
    if (::bind(end->fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return "bind() to 127.0.0.1:0: " + std::string(std::strerror(errno));
    socklen_t length = sizeof address;
    if (::getsockname(end->fd(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return "getsockname(): " + std::string(std::strerror(errno));
    end->port_ = ntohs(address.sin_port);
    return end;
}

std::unique_ptr<HostEnd> HostEnd::connected(UniqueFd fd, unsigned peerPort) {
    std::unique_ptr<HostEnd> end(new HostEnd);
    end->fd_ = std::move(fd);
    end->connected_ = true;
    end->peerPort_ = peerPort;
    return end;
}

bool HostEnd::inputPending() const {
    if (fd() < 0) return false;
    pollfd p{fd(), POLLIN, 0};
    // The zero timeout makes poll() return at once. A failed poll, or an event without POLLIN,
    // counts as nothing pending.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace qsim::xil
