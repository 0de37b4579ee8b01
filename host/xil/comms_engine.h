// The communication service's engine: one open rtiostream connection, framing of outgoing
// messages (header and payload in one contiguous send), buffered reading of incoming bytes
// (as many as the transport delivers per call), and delivery of each whole message to the sink
// registered for its type. Every wait is bounded: a run fails when the peer is gone or stays
// silent longer than the inactivity timeout.
#ifndef QUILLET_HOST_XIL_COMMS_ENGINE_H
#define QUILLET_HOST_XIL_COMMS_ENGINE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/expected.h"
#include "host/xil/stream_ops.h"
#include "host/xil/xil_error.h"
#include "xil_protocol.h"

namespace qsim::xil {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual std::optional<XilError> deliver(std::span<const std::uint8_t> payload) = 0;
};

struct CommsOptions {
    // A run fails when nothing arrives for this long.
    std::chrono::steady_clock::duration inactivityTimeout = std::chrono::seconds(10);
    // Largest payload of one incoming message.
    std::size_t maxMessagePayload = XIL_BUFFER_SIZE;
    // Called when a receive brings nothing: a description of how the peer process ended
    // ("exited with status 1"), or nothing while it runs. May be empty.
    std::function<std::optional<std::string>()> peerExitProbe;
    // True when bytes wait on the connection that no receive has taken yet; never blocks. May
    // be empty (then only the bytes already received are seen).
    std::function<bool()> inputPending;
    // Name of the transport, for messages.
    std::string transportName = "rtiostream";
};

class CommsEngine {
public:
    // Opens the connection with the transport's argument vector.
    static Expected<std::unique_ptr<CommsEngine>, XilError> open(
        StreamOps ops, const std::vector<std::string> &arguments, CommsOptions options);
    ~CommsEngine();
    CommsEngine(const CommsEngine &) = delete;
    CommsEngine &operator=(const CommsEngine &) = delete;

    void registerSink(std::uint8_t type, MessageSink *sink) { sinks_[type] = sink; }

    // Sends one message; `what` names the exchange for error messages.
    std::optional<XilError> send(std::uint8_t type, std::span<const std::uint8_t> payload,
                                 std::string_view what = "sending a command");
    // Sends bytes that already hold whole framed messages.
    std::optional<XilError> sendFramed(std::span<const std::uint8_t> bytes, std::string_view what);

    // Delivers messages, one at a time, until done() holds (checked before each message).
    std::optional<XilError> runUntil(const std::function<bool()> &done,
                                     std::string_view what = "waiting for a response");
    // Delivers the messages already buffered, without waiting for more.
    std::optional<XilError> deliverBuffered(const std::function<bool()> &done);

    // Fails when bytes have come that no command asked for: bytes already received and not
    // delivered, or bytes waiting on the connection. `when` says at which point ("before
    // command 3 was sent"); it is asked only when its text is needed, so that a check that
    // passes (once per step) builds no text. The error names what arrived.
    std::optional<XilError> expectNothingPending(const std::function<std::string()> &when);
    // The same check on the bytes already received only, without asking the connection: for a
    // point that the next command's own check follows with nothing sent in between.
    std::optional<XilError> expectNothingBuffered(const std::function<std::string()> &when);

    // Closes the stream now; every later call fails with the given reason.
    void closeStream(XilError reason);

    std::size_t bufferedBytes() const { return rxEnd_ - rxBegin_; }
    std::uint64_t recvCalls() const { return recvCalls_; }
    std::uint64_t sendCalls() const { return sendCalls_; }

private:
    CommsEngine(StreamOps ops, std::vector<std::string> arguments, CommsOptions options);

    // Delivers the first buffered message if it is whole: true if one was delivered.
    Expected<bool, XilError> deliverOne();
    std::optional<XilError> receiveMore(std::string_view what);
    std::optional<XilError> fail(XilError error);
    std::optional<XilError> failTransport(const char *operation, std::string_view what);
    // After a transport call that moved no bytes: fails when the peer has ended, or when
    // nothing has moved since the deadline.
    std::optional<XilError> failIfStalled(std::chrono::steady_clock::time_point deadline,
                                          std::string_view what);

    StreamOps ops_;
    int id_ = -1;
    std::vector<std::string> arguments_;  // the transport keeps pointers into these
    CommsOptions options_;
    std::map<std::uint8_t, MessageSink *> sinks_;
    std::vector<std::uint8_t> rx_;
    std::size_t rxBegin_ = 0, rxEnd_ = 0;
    std::vector<std::uint8_t> tx_;
    std::optional<XilError> failure_;  // once failed, the connection stays unusable
    std::uint64_t recvCalls_ = 0, sendCalls_ = 0;
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_COMMS_ENGINE_H
