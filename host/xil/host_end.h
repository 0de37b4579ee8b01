// The host's end of the connection to a XIL application it launches. On a socket: bound to
// 127.0.0.1 on any free port before the application starts, so that the application can be
// told to accept this one peer only; the host-side transport then connects from it. On a
// bare-metal target's serial link: the link's host end, connected already. Either way the
// transport takes a duplicate, and the host keeps its own copy until the application is
// stopped, which also shows whether bytes wait on the connection.
#ifndef QUILLET_HOST_XIL_HOST_END_H
#define QUILLET_HOST_XIL_HOST_END_H

#include <memory>
#include <string>

#include "host/expected.h"
#include "host/xil/unique_fd.h"
#include "host/xil/xil_config.h"

namespace qsim::xil {

class HostEnd {
public:
    // A TCP stream or UDP datagram socket (close-on-exec) bound to 127.0.0.1:0; or why not.
    static Expected<std::unique_ptr<HostEnd>, std::string> bindLoopback(Protocol protocol);
    // The connected end of a link whose other end is at peerPort.
    static std::unique_ptr<HostEnd> connected(UniqueFd fd, unsigned peerPort);

    int fd() const { return fd_.get(); }
    bool isConnected() const { return connected_; }
    unsigned port() const { return port_; }          // bound: its own port
    unsigned peerPort() const { return peerPort_; }  // connected: the other end's port
    // True when bytes (or a datagram) wait to be received; never blocks.
    bool inputPending() const;
    // Closes the host's copy; the transport's duplicate stays open until it closes it.
    void close() { fd_.reset(); }

private:
    HostEnd() = default;
    UniqueFd fd_;
    bool connected_ = false;
    unsigned port_ = 0;
    unsigned peerPort_ = 0;
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_HOST_END_H
