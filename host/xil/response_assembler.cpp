/*
 * Joins response messages into whole payloads inside the shared IO buffer. Each deliver call
 * checks the flag, the pending state and the size limit, has grow make room, and only then appends
 * the data. Once a flag other than partial arrives, further messages are refused until the reader
 * calls clearComplete.
 */
#include "host/xil/response_assembler.h"

#include <cstring>
#include <string>

#include "host/xil/message_catalog.h"
#include "host/xil/wire_format.h"

namespace qsim::xil {

ResponseAssembler::ResponseAssembler(XilIOBufferHandle* handle, BufferResize resize,
                                     std::size_t maxResponse)
    : handle_(handle), resize_(resize), maxResponse_(maxResponse) {}

bool ResponseAssembler::grow(std::size_t size) {
    if (handle_ == nullptr) return false;
    if (handle_->buffer == nullptr) capacity_ = 0;  // released by its owner
    if (size <= capacity_) return true;
    // Capacity doubles from at least 64 bytes: holding 64 and needing 200 asks for 256.
    std::size_t wanted = capacity_ < 64 ? 64 : capacity_;
    while (wanted < size) wanted *= 2;
    void* moved = resize_(handle_->buffer, wanted);
    // The old block and capacity_ are untouched here, so the bytes joined so far remain usable.
    if (moved == nullptr) return false;
    handle_->buffer = static_cast<std::uint8_t*>(moved);
    capacity_ = wanted;
    return true;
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
    // The limit applies to the joined total: with 90 bytes held and a limit of 100, 20 more are
    // refused and size_ stays 90.
    if (size_ + data.size() > maxResponse_)
        return XilError{
            ids::kCommsResponseTooLarge,
            {static_cast<double>(size_ + data.size()), static_cast<double>(maxResponse_)}};
    if (!grow(size_ + data.size()))
        return XilError{ids::kCommsOutOfMemory, {static_cast<double>(size_ + data.size())}};
    // With no data and nothing joined yet, grow can succeed without allocating, so the buffer may
    // still be null here.
    if (!data.empty()) std::memcpy(handle_->buffer + size_, data.data(), data.size());
    size_ += data.size();
    if (flag != RESP_PARTIAL) completeFlag_ = flag;
    return std::nullopt;
}

}  // namespace qsim::xil
