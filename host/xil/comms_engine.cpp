/*
 * Moves framed messages over a transport given as four function pointers. Sending loops until the
 * transport has taken every byte; receiving appends to one buffer, from which whole messages go to
 * the sink registered for their type until the caller's condition holds. The unread bytes are
 * those between rxBegin_ and rxEnd_. The first failure is kept in failure_, and later exchanges
 * are refused with it, since the stream's position can no longer be relied on.
 */
#include "host/xil/comms_engine.h"

#include <cstring>
#include <thread>

#include "host/hex_bytes.h"
#include "host/xil/message_catalog.h"
#include "host/xil/wire_format.h"

namespace qsim::xil {
namespace {

using Clock = std::chrono::steady_clock;

// Only the starting size; receiveMore() enlarges the buffer when a message needs it.
constexpr std::size_t kInitialRxCapacity = 64 * 1024;
// A transport call that returns nothing at once is retried after this pause, so that a peer
// which closed its side does not make the loop spin.
constexpr auto kIdleBackoff = std::chrono::milliseconds(2);
// How long a transport failure waits to see whether the application has ended.
constexpr auto kExitConfirmWait = std::chrono::milliseconds(500);

std::string joinArguments(const std::vector<std::string> &arguments) {
    std::string out;
    for (const std::string &a : arguments) {
        if (!out.empty()) out += ' ';
        out += '"' + a + '"';
    }
    return out.empty() ? "(none)" : out;
}

// Bytes for a message: their count, the first of them in hex, and how they read as a message.
std::string describeBytes(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kShown = 24;
    std::string text = std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
    text += ", " + hexBytes(bytes, kShown);
    if (bytes.size() >= MSG_HEADER_SIZE) {
        const MessageHeader header = readHeader(bytes.data());
        text += " (a message of type " + std::to_string(header.type) + " with " +
                std::to_string(header.length) + " payload bytes";
        // The flag is the first payload byte, so it is shown only if the header announces a
        // payload and that byte has arrived.
        if (header.type == MSG_TYPE_APP && header.length >= 1 && bytes.size() > MSG_HEADER_SIZE)
            text += ", response flag " + std::to_string(bytes[MSG_HEADER_SIZE]);
        text += ")";
    }
    return text;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

CommsEngine::CommsEngine(StreamOps ops, std::vector<std::string> arguments, CommsOptions options)
    : ops_(ops), arguments_(std::move(arguments)), options_(std::move(options)),
      rx_(kInitialRxCapacity) {}

Expected<std::unique_ptr<CommsEngine>, XilError> CommsEngine::open(
    StreamOps ops, const std::vector<std::string> &arguments, CommsOptions options) {
    if (!ops.open || !ops.send || !ops.recv || !ops.close)
        return XilError{ids::kCommsBadArgument,
                        {std::string("xilCommsCreate"),
                         std::string("the transport record holds no loaded transport")}};
    std::unique_ptr<CommsEngine> engine(new CommsEngine(ops, arguments, std::move(options)));
    // The transport nulls the entries it takes, so it gets its own pointer array; the strings
    // stay owned by the engine for as long as the connection lives.
    std::vector<void *> argv;
    for (std::string &a : engine->arguments_) argv.push_back(a.data());
    // The terminating null is not part of the count passed to open.
    argv.push_back(nullptr);
    engine->id_ = ops.open(static_cast<int>(engine->arguments_.size()), argv.data());
    // The id stays negative, so the destructor does not call close. The message is built from the
    // caller's list, because the transport had writable access to the engine's own strings.
    if (engine->id_ < 0)
        return XilError{ids::kCommsOpenFailed,
                        {engine->options_.transportName, joinArguments(arguments)}};
    return engine;
}

CommsEngine::~CommsEngine() {
    if (id_ >= 0) ops_.close(id_);
}

// Keeps an earlier failure as the recorded cause; the given reason is stored only if there is
// none. The id is reset so that the destructor does not close the stream twice.
void CommsEngine::closeStream(XilError reason) {
    if (id_ >= 0) ops_.close(id_);
    id_ = -1;
    if (!failure_) failure_ = std::move(reason);
}

// Records the error for later calls and hands it back, so the call that fails returns the error
// itself and the ones after it return it wrapped as a previous failure.
std::optional<XilError> CommsEngine::fail(XilError error) {
    failure_ = error;
    return error;
}

std::optional<XilError> CommsEngine::failTransport(const char *operation, std::string_view what) {
    // A transport failure is most often the application's death (its socket closed or reset):
    // name that when the application is seen to end shortly after.
    if (options_.peerExitProbe) {
        const auto until = Clock::now() + kExitConfirmWait;
        // Probes at least once, then about every 2 ms for up to 500 ms, as the socket can break
        // shortly before the process is seen to have ended.
        do {
            if (auto ended = options_.peerExitProbe())
                return fail({ids::kCommsApplicationExited, {std::string(what), *ended}});
            std::this_thread::sleep_for(kIdleBackoff);
        } while (Clock::now() < until);
    }
    return fail({ids::kCommsTransportError, {std::string(operation), std::string(what)}});
}

std::optional<XilError> CommsEngine::failIfStalled(Clock::time_point deadline,
                                                   std::string_view what) {
    // Asked before the deadline is compared, so an application that has ended is named as such and
    // not reported as a timeout.
    if (options_.peerExitProbe)
        if (auto ended = options_.peerExitProbe())
            return fail({ids::kCommsApplicationExited, {std::string(what), *ended}});
    if (Clock::now() >= deadline)
        return fail({ids::kCommsTimeout, {seconds(options_.inactivityTimeout), std::string(what)}});
    return std::nullopt;
}

std::optional<XilError> CommsEngine::send(std::uint8_t type, std::span<const std::uint8_t> payload,
                                          std::string_view what) {
    tx_.clear();
    appendMessage(tx_, type, payload);
    return sendFramed(tx_, what);
}

std::optional<XilError> CommsEngine::sendFramed(std::span<const std::uint8_t> bytes,
                                                std::string_view what) {
    if (failure_) return XilError{ids::kCommsFailedBefore, {renderMessage(*failure_)}};
    // The limit is on inactivity, not on the whole transfer: each partial send below renews it, so
    // a long message may take longer than the timeout as long as bytes keep moving.
    auto deadline = Clock::now() + options_.inactivityTimeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t sent = 0;
        ++sendCalls_;
        if (ops_.send(id_, bytes.data() + done, bytes.size() - done, &sent) != 0)
            return failTransport("rtIOStreamSend", what);
        // A count beyond the remainder would carry done past the end, so it is refused before it
        // is added.
        if (sent > bytes.size() - done)
            return fail({ids::kCommsTransportError,
                         {std::string("rtIOStreamSend (it reported more bytes than asked)"),
                          std::string(what)}});
        // Of 100 bytes the transport may take 60; the next call then offers the remaining 40 from
        // offset 60.
        if (sent > 0) {
            done += sent;
            if (done < bytes.size()) deadline = Clock::now() + options_.inactivityTimeout;
            continue;
        }
        if (auto error = failIfStalled(deadline, what)) return error;
        std::this_thread::sleep_for(kIdleBackoff);
    }
    return std::nullopt;
}

std::optional<XilError> CommsEngine::expectNothingPending(
    const std::function<std::string()> &when) {
    if (failure_) return XilError{ids::kCommsFailedBefore, {renderMessage(*failure_)}};
    const bool waiting = options_.inputPending && options_.inputPending();
    // The usual case returns here without calling when(), so its text is built only if there may
    // be something to report.
    if (rxEnd_ == rxBegin_ && !waiting) return std::nullopt;
    // Bytes wait on the connection: the receive returns them at once. A connection that the
    // peer closed polls as readable too; its receive brings nothing, or fails as it will for
    // the exchange itself.
    const std::string point = when();
    if (rxEnd_ == rxBegin_) {
        // Errors come back in two forms: a transport failure is already recorded, an excessive
        // byte count is not. Only the latter still has to go through fail().
        if (auto error = receiveMore(point)) return failure_ ? error : fail(*error);
    }
    return expectNothingBuffered([&point] { return point; });
}

std::optional<XilError> CommsEngine::expectNothingBuffered(
    const std::function<std::string()> &when) {
    if (failure_) return XilError{ids::kCommsFailedBefore, {renderMessage(*failure_)}};
    if (rxEnd_ == rxBegin_) return std::nullopt;
    return fail({ids::kCommsUnexpectedBytes,
                 {when(), describeBytes({rx_.data() + rxBegin_, rxEnd_ - rxBegin_})}});
}

// Returns true after handing over one message and false when its bytes are not all there yet.
// Errors are returned unrecorded; deliverBuffered() records them.
Expected<bool, XilError> CommsEngine::deliverOne() {
    const std::size_t buffered = rxEnd_ - rxBegin_;
    if (buffered < MSG_HEADER_SIZE) return false;
    const MessageHeader header = readHeader(rx_.data() + rxBegin_);
    // Checked on the header alone, before waiting for the payload, so an oversized announcement
    // fails at once and receiveMore() does not grow the buffer for it.
    if (header.length > options_.maxMessagePayload)
        return XilError{ids::kCommsMalformedMessage,
                        {"a message of type " + std::to_string(header.type) + " announces " +
                         std::to_string(header.length) + " payload bytes, more than the " +
                         std::to_string(options_.maxMessagePayload) + " that fit its buffers"}};
    if (buffered < MSG_HEADER_SIZE + header.length) return false;
    auto sink = sinks_.find(header.type);
    if (sink == sinks_.end() || sink->second == nullptr)
        return XilError{ids::kCommsUnexpectedMessageType, {static_cast<double>(header.type)}};
    const std::span<const std::uint8_t> payload(rx_.data() + rxBegin_ + MSG_HEADER_SIZE,
                                                header.length);
    // The message counts as consumed before the sink runs. The payload is a view into the receive
    // buffer, so a sink has to copy whatever it needs after deliver() returns: a later receive may
    // move or overwrite those bytes.
    rxBegin_ += MSG_HEADER_SIZE + header.length;
    if (auto error = sink->second->deliver(payload)) return *error;
    // Starting again at the front of an empty buffer spares the move in receiveMore().
    if (rxBegin_ == rxEnd_) rxBegin_ = rxEnd_ = 0;
    return true;
}

std::optional<XilError> CommsEngine::deliverBuffered(const std::function<bool()> &done) {
    if (failure_) return XilError{ids::kCommsFailedBefore, {renderMessage(*failure_)}};
    // The condition is tested before each message, so bytes behind the one that fulfils it stay
    // buffered, where expectNothingBuffered() finds them.
    while (!done()) {
        auto delivered = deliverOne();
        if (!delivered.ok()) return fail(delivered.error());
        if (!delivered.value()) break;
    }
    return std::nullopt;
}

std::optional<XilError> CommsEngine::receiveMore(std::string_view what) {
    // Room for at least the whole message at the front of the buffer.
    std::size_t needed = MSG_HEADER_SIZE;
    if (rxEnd_ - rxBegin_ >= MSG_HEADER_SIZE) needed += readHeader(rx_.data() + rxBegin_).length;
    // Moves the unread bytes to the front when the rest of the buffer is too short. With a size of
    // 65536, rxBegin_ at 65500 and 100 bytes needed, only 36 remain, so they are moved. The ranges
    // may overlap, hence memmove.
    if (rxBegin_ > 0 && rx_.size() - rxBegin_ < needed + 1) {
        std::memmove(rx_.data(), rx_.data() + rxBegin_, rxEnd_ - rxBegin_);
        rxEnd_ -= rxBegin_;
        rxBegin_ = 0;
    }
    if (rx_.size() < needed) rx_.resize(needed);
    // Guarantees room for at least one byte, so that the transport is not asked for zero bytes; a
    // full buffer of 65536 becomes 131072.
    if (rxEnd_ == rx_.size()) rx_.resize(rx_.size() * 2);

    const auto started = Clock::now();
    std::size_t got = 0;
    ++recvCalls_;
    if (ops_.recv(id_, rx_.data() + rxEnd_, rx_.size() - rxEnd_, &got) != 0)
        return failTransport("rtIOStreamRecv", what);
    // Returned without being recorded, so the callers pass it to fail().
    if (got > rx_.size() - rxEnd_)
        return XilError{
            ids::kCommsTransportError,
            {std::string("rtIOStreamRecv (it reported more bytes than asked)"), std::string(what)}};
    rxEnd_ += got;
    // Pauses only after a receive that came back empty in under 2 ms; one that blocked longer has
    // already waited. Receiving nothing is no error here, as the caller judges the stall.
    if (got == 0 && Clock::now() - started < kIdleBackoff)
        std::this_thread::sleep_for(kIdleBackoff);
    return std::nullopt;
}

std::optional<XilError> CommsEngine::runUntil(const std::function<bool()> &done,
                                              std::string_view what) {
    if (failure_) return XilError{ids::kCommsFailedBefore, {renderMessage(*failure_)}};
    auto deadline = Clock::now() + options_.inactivityTimeout;
    for (;;) {
        // Comes before any receive, because bytes left from an earlier exchange may already
        // complete the wanted message.
        if (auto error = deliverBuffered(done)) return error;
        if (done()) return std::nullopt;
        // Compares the number of unread bytes, not positions, since receiveMore() may shift the
        // buffer's contents.
        const std::size_t before = rxEnd_ - rxBegin_;
        if (auto error = receiveMore(what)) return failure_ ? error : fail(*error);
        if (rxEnd_ - rxBegin_ > before) {
            // Any received byte renews the deadline, even if the message is still incomplete.
            deadline = Clock::now() + options_.inactivityTimeout;
            continue;
        }
        if (auto error = failIfStalled(deadline, what)) return error;
    }
}

}  // namespace qsim::xil
