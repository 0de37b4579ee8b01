/*
 * Packs and unpacks message headers at fixed byte offsets, type at 0 and length from 1, so struct
 * padding never reaches the wire.
 */
#include "host/xil/wire_format.h"

#include <algorithm>

namespace qsim::xil {

std::uint16_t getU16(const std::uint8_t *src) {
    // Low byte first: 0x34, 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(src[0] | src[1] << 8);
}

void writeHeader(std::uint8_t *dst, std::uint8_t type, std::uint32_t length) {
    dst[0] = type;
    xilPutU32(dst + 1, length);
}

MessageHeader readHeader(const std::uint8_t *src) { return {src[0], xilGetU32(src + 1)}; }

void appendMessage(std::vector<std::uint8_t> &out, std::uint8_t type,
                   std::span<const std::uint8_t> payload) {
    const std::size_t at = out.size();
    // resize may move the storage, so payload must not view out.
    out.resize(at + MSG_HEADER_SIZE + payload.size());
    writeHeader(out.data() + at, type, static_cast<std::uint32_t>(payload.size()));
    if (!payload.empty())
        std::copy(payload.begin(), payload.end(), out.begin() + at + MSG_HEADER_SIZE);
}

}  // namespace qsim::xil
