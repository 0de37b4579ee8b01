/* Bytes written out for messages and the trace: lowercase hex pairs separated by spaces. */
#ifndef QUILLET_HOST_HEX_BYTES_H
#define QUILLET_HOST_HEX_BYTES_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace qsim {

// "01 0a ff"; after the first `shown` bytes the rest is " ...". Empty for no bytes.
inline std::string hexBytes(std::span<const std::uint8_t> bytes,
                            std::size_t shown = std::numeric_limits<std::size_t>::max()) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < shown; ++i) {
        if (i > 0) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    if (bytes.size() > shown) out += " ...";
    return out;
}

}  // namespace qsim

#endif  // QUILLET_HOST_HEX_BYTES_H
