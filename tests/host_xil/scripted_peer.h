// A scripted stand-in for the XIL application: a TCP server on 127.0.0.1, any free port, run on
// its own thread. It accepts one client and plays its script: wait for a host message and
// record its payload, or send raw bytes. Every wait is bounded; at the end it waits for the
// client to close.
#ifndef QUILLET_TESTS_HOST_XIL_SCRIPTED_PEER_H
#define QUILLET_TESTS_HOST_XIL_SCRIPTED_PEER_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xiltest {

struct PeerStep {
    enum Kind { ReceiveMessage, SendBytes } kind;
    std::vector<std::uint8_t> bytes;  // SendBytes: what to send
};

class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<PeerStep> script);
    ~ScriptedPeer();  // joins the thread (bounded by the peer's own waits)

    unsigned port() const { return port_; }
    // Client arguments of the transport that reach this peer.
    std::vector<std::string> clientArguments() const;
    // Payloads of the host messages received so far.
    std::vector<std::vector<std::uint8_t>> received() const;
    // Waits for the script to end (bounded); the problems it met, empty if none.
    std::vector<std::string> finish();

private:
    void run();
    bool readExactly(int fd, std::uint8_t *dst, std::size_t n);

    std::vector<PeerStep> script_;
    int listenFd_ = -1;
    unsigned port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> received_;
    std::vector<std::string> problems_;
    std::thread thread_;
};

}  // namespace xiltest

#endif  // QUILLET_TESTS_HOST_XIL_SCRIPTED_PEER_H
