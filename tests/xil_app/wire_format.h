// Byte layouts of the XIL wire format, built independently of the
// application's code: host messages, commands and float bytes.
#ifndef QUILLET_TESTS_XIL_APP_WIRE_FORMAT_H
#define QUILLET_TESTS_XIL_APP_WIRE_FORMAT_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace xiltest {

using Bytes = std::vector<uint8_t>;

inline void appendU32(Bytes &out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// One host message: type, 32-bit little-endian length, payload.
inline Bytes message(const Bytes &payload, uint8_t type = 1) {
    Bytes out{type};
    appendU32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes floatBytes(float value) {
    Bytes out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

inline float bytesFloat(const uint8_t *bytes) {
    float value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Command bytes: code, first argument, and for longer commands the second
// argument and the input data.
inline Bytes command(uint8_t code, uint32_t first) {
    Bytes out{code};
    appendU32(out, first);
    return out;
}

inline Bytes command(uint8_t code, uint32_t first, uint32_t second) {
    Bytes out = command(code, first);
    appendU32(out, second);
    return out;
}

inline Bytes stepCommand(float input, uint32_t first = 0, uint32_t second = 1) {
    return concat({command(3, first, second), floatBytes(input)});
}

}  // namespace xiltest

#endif  // QUILLET_TESTS_XIL_APP_WIRE_FORMAT_H
