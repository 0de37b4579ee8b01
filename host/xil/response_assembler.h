// The host application service's bookkeeping: the shared IO buffer that the SIL block writes
// commands into and reads responses from, and the joining of the application's type-1
// messages into whole response payloads. A payload starts at the first byte of the IO buffer,
// without the response flag; partial messages (flag 0) are appended until one with flag 1 or 2
// completes it.
#ifndef QUILLET_HOST_XIL_RESPONSE_ASSEMBLER_H
#define QUILLET_HOST_XIL_RESPONSE_ASSEMBLER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/xil/xil_error.h"
#include "xil_services.h"

namespace qsim::xil {

// Resizes a buffer (like realloc): returns the new block or null, leaving the old one intact.
using BufferResize = void *(*)(void *old, std::size_t size);

class ResponseAssembler {
public:
    // maxResponse bounds a joined response, so that a peer that never completes one cannot
    // exhaust memory.
    ResponseAssembler(XilIOBufferHandle *handle, BufferResize resize, std::size_t maxResponse);

    // Makes the IO buffer hold exactly size bytes (the buffer may move, its first bytes are
    // kept), so that a block writing past what it asked for is seen by the memory checkers, and
    // records size as what the block may send from it. A complete response still in the buffer
    // is done with: the block writes its next command over it. A response being joined keeps
    // its bytes. False on failure.
    bool grow(std::size_t size);
    // Why the size bytes at data may not be sent from the IO buffer (they run past what the
    // last grow asked for); nothing when they may, or when data is not in the IO buffer.
    std::optional<std::string> checkSend(const std::uint8_t *data, std::size_t size) const;

    // Takes the payload of one type-1 message (response flag first).
    std::optional<XilError> deliver(std::span<const std::uint8_t> payload);

    // 0 while no whole payload is in the IO buffer, else its response flag (1 or 2).
    int completeFlag() const { return completeFlag_; }
    std::size_t payloadSize() const { return completeFlag_ ? size_ : 0; }
    bool hasCompleteResponse() const { return completeFlag_ != 0; }
    // Releases a complete payload so that the next response starts at the buffer's start. A
    // response still being joined is kept.
    void clearComplete();

    XilIOBufferHandle *handle() const { return handle_; }

private:
    XilIOBufferHandle *handle_;
    BufferResize resize_;
    std::size_t maxResponse_;
    // Makes the IO buffer exactly size bytes; false (nothing changed) when that fails.
    bool resizeTo(std::size_t size);
    // Makes the IO buffer hold at least size bytes for a response being joined.
    bool reserve(std::size_t size);

    std::size_t capacity_ = 0;  // bytes behind handle_->buffer that this service allocated
    std::size_t granted_ = 0;   // bytes the last grow asked for: what the block may send
    std::size_t size_ = 0;      // bytes of the response joined so far
    int completeFlag_ = 0;
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_RESPONSE_ASSEMBLER_H
