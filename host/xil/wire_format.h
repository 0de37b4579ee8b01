// Framing of the messages exchanged with the XIL application: a 5-byte header (type byte,
// payload length as uint32 little-endian) followed by the payload, in both directions. The
// protocol's codes and sizes are those of xil_protocol.h.
#ifndef QUILLET_HOST_XIL_WIRE_FORMAT_H
#define QUILLET_HOST_XIL_WIRE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "xil_protocol.h"

namespace qsim::xil {

struct MessageHeader {
    std::uint8_t type;
    std::uint32_t length;
};

void writeHeader(std::uint8_t *dst, std::uint8_t type, std::uint32_t length);
MessageHeader readHeader(const std::uint8_t *src);

// Appends one whole message (header then payload) to out.
void appendMessage(std::vector<std::uint8_t> &out, std::uint8_t type,
                   std::span<const std::uint8_t> payload);

std::uint16_t getU16(const std::uint8_t *src);

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_WIRE_FORMAT_H
