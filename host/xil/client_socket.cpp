/*
 * Creates a loopback socket on a port the kernel picks and keeps its descriptor and port number.
 * The object owns the descriptor from the moment socket() returns, so every later error return
 * closes it through the destructor.
 */
#include "host/xil/client_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qsim::xil {

Expected<std::unique_ptr<ClientSocket>, std::string> ClientSocket::bindLoopback(Protocol protocol) {
    std::unique_ptr<ClientSocket> socketOut(new ClientSocket);
    const int type = protocol == Protocol::Tcp ? SOCK_STREAM : SOCK_DGRAM;
    socketOut->fd_ = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (socketOut->fd_ < 0) return "socket(): " + std::string(std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(socketOut->fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return "bind() to 127.0.0.1:0: " + std::string(std::strerror(errno));
    // Port 0 let the kernel choose, so the actual port is known only by asking after the bind.
    socklen_t length = sizeof address;
    if (::getsockname(socketOut->fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return "getsockname(): " + std::string(std::strerror(errno));
    socketOut->port_ = ntohs(address.sin_port);
    return socketOut;
}

ClientSocket::~ClientSocket() { close(); }

bool ClientSocket::inputPending() const {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // The zero timeout makes this a snapshot. A stream whose peer has closed also polls as
    // readable, so true can mean end of stream.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

void ClientSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close, such as the destructor's, do nothing.
    fd_ = -1;
}

}  // namespace qsim::xil
