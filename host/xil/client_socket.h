// The host's end of the connection to a XIL application it launches: a socket bound to
// 127.0.0.1 on any free port before the application starts, so that the application can be
// told to accept this one peer only; the host-side transport then connects from it (it takes a
// duplicate). The host keeps its own copy until the application is stopped, which also shows
// whether bytes wait on the connection.
#ifndef QUILLET_HOST_XIL_CLIENT_SOCKET_H
#define QUILLET_HOST_XIL_CLIENT_SOCKET_H

#include <memory>
#include <string>

#include "host/expected.h"
#include "host/xil/xil_config.h"

namespace qsim::xil {

class ClientSocket {
public:
    // A TCP stream or UDP datagram socket (close-on-exec) bound to 127.0.0.1:0; or why not.
    static Expected<std::unique_ptr<ClientSocket>, std::string> bindLoopback(Protocol protocol);
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    int fd() const { return fd_; }
    unsigned port() const { return port_; }
    // True when bytes (or a datagram) wait to be received; never blocks.
    bool inputPending() const;
    // Closes the host's copy; the transport's duplicate stays open until it closes it.
    void close();

private:
    ClientSocket() = default;
    int fd_ = -1;
    unsigned port_ = 0;
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_CLIENT_SOCKET_H
