#include "host/xil/wire_format.h"

#include <algorithm>

namespace qsim::xil {

void putU32(std::uint8_t* dst, std::uint32_t value) {
    dst[0] = static_cast<std::uint8_t>(value);
    dst[1] = static_cast<std::uint8_t>(value >> 8);
    dst[2] = static_cast<std::uint8_t>(value >> 16);
    dst[3] = static_cast<std::uint8_t>(value >> 24);
}

std::uint32_t getU32(const std::uint8_t* src) {
    return static_cast<std::uint32_t>(src[0]) | static_cast<std::uint32_t>(src[1]) << 8 |
           static_cast<std::uint32_t>(src[2]) << 16 | static_cast<std::uint32_t>(src[3]) << 24;
}

std::uint16_t getU16(const std::uint8_t* src) {
    return static_cast<std::uint16_t>(src[0] | src[1] << 8);
}

void writeHeader(std::uint8_t* dst, std::uint8_t type, std::uint32_t length) {
    dst[0] = type;
    putU32(dst + 1, length);
}

MessageHeader readHeader(const std::uint8_t* src) { return {src[0], getU32(src + 1)}; }

void appendMessage(std::vector<std::uint8_t>& out, std::uint8_t type,
                   std::span<const std::uint8_t> payload) {
    const std::size_t at = out.size();
    out.resize(at + kHeaderSize + payload.size());
    writeHeader(out.data() + at, type, static_cast<std::uint32_t>(payload.size()));
    if (!payload.empty()) std::copy(payload.begin(), payload.end(), out.begin() + at + kHeaderSize);
}

}  // namespace qsim::xil
