/*
 * Joins incoming response messages in the IO buffer that a block also uses for its commands, and
 * checks what the block sends from it. deliver appends each message's data behind the bytes joined
 * so far, with reserve making room, until a nonzero flag completes the response. After that it
 * refuses further messages until clearComplete, called directly or through grow, lets the response
 * go. The allocated size and the size last asked for are tracked apart, because joining can
 * enlarge the buffer beyond what the block requested.
 */
#include "host/xil/response_assembler.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/xil/message_catalog.h"
#include "host/xil/wire_format.h"

namespace qsim::xil {

ResponseAssembler::ResponseAssembler(XilIOBufferHandle *handle, BufferResize resize,
                                     std::size_t maxResponse)
    : handle_(handle), resize_(resize), maxResponse_(maxResponse) {}

bool ResponseAssembler::resizeTo(std::size_t size) {
    void *moved = resize_(handle_->buffer, size);
    if (moved == nullptr) return false;
    handle_->buffer = static_cast<std::uint8_t *>(moved);
    capacity_ = size;
    return true;
}

bool ResponseAssembler::reserve(std::size_t size) {
    if (handle_ == nullptr) return false;
    // Without this reset a stale capacity_ would pass the test below, and deliver would copy to a
    // null pointer.
    if (handle_->buffer == nullptr) capacity_ = 0;  // released by its owner
    return size <= capacity_ || resizeTo(size);
}

bool ResponseAssembler::grow(std::size_t size) {
    if (handle_ == nullptr) return false;
    if (handle_->buffer == nullptr) capacity_ = 0;  // released by its owner
    clearComplete();
    // size_ is nonzero here only while a response is being joined: with 300 bytes joined,
    // grow(100) keeps 300 allocated but grants 100.
    const std::size_t wanted = std::max(size, size_);
    // An empty buffer stays as it is: there is nothing to allocate for zero bytes.
    if (wanted != capacity_ && wanted > 0 && !resizeTo(wanted)) return false;
    granted_ = size;
    return true;
}

std::optional<std::string> ResponseAssembler::checkSend(const std::uint8_t *data,
                                                        std::size_t size) const {
    const std::uint8_t *buffer = handle_ != nullptr ? handle_->buffer : nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer);
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    if (buffer == nullptr || data == nullptr || at < start || at - start >= capacity_)
        return std::nullopt;
    const std::size_t offset = at - start;
    // Subtracting avoids a sum that could wrap. With 100 bytes granted, 60 bytes from offset 40
    // pass and 61 are refused.
    if (offset <= granted_ && size <= granted_ - offset) return std::nullopt;
    return std::to_string(size) + " bytes from offset " + std::to_string(offset) +
           " of the IO buffer, which was grown to " + std::to_string(granted_) + " bytes";
}

void ResponseAssembler::clearComplete() {
    if (completeFlag_ == 0) return;
    completeFlag_ = 0;
    size_ = 0;
}

std::optional<XilError> ResponseAssembler::deliver(std::span<const std::uint8_t> payload) {
    if (payload.empty())
        return XilError{ids::kCommsMalformedMessage,
                        {std::string("a response message without its response flag")}};
    const std::uint8_t flag = payload[0];
    if (flag > RESP_COMPLETE)
        return XilError{
            ids::kCommsMalformedMessage,
            {"a response message with the unknown response flag " + std::to_string(flag)}};
    if (completeFlag_ != 0)
        return XilError{ids::kCommsMalformedMessage,
                        {std::string("a response arrived before the previous one was read")}};
    const std::span<const std::uint8_t> data = payload.subspan(1);
    if (size_ + data.size() > maxResponse_)
        return XilError{
            ids::kCommsResponseTooLarge,
            {static_cast<double>(size_ + data.size()), static_cast<double>(maxResponse_)}};
    if (!reserve(size_ + data.size()))
        return XilError{ids::kCommsOutOfMemory, {static_cast<double>(size_ + data.size())}};
    // An empty message can arrive while the buffer is still null, since reserve(0) succeeds
    // without allocating.
    if (!data.empty()) std::memcpy(handle_->buffer + size_, data.data(), data.size());
    size_ += data.size();
    if (flag != RESP_PARTIAL) completeFlag_ = flag;
    return std::nullopt;
}

}  // namespace qsim::xil
