// A single's bit pattern and back, and the single a value written by qsim (CSV text) holds:
// the tests compare outputs bit for bit, NaN sign and payload included.
#ifndef QUILLET_TESTS_SUPPORT_FLOAT_BITS_H
#define QUILLET_TESTS_SUPPORT_FLOAT_BITS_H

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace qsim::testing {

inline uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }
inline float singleOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// The bits of the single a CSV value holds. qsim writes a NaN as "nan" or "-nan", followed by
// its payload below the quiet bit as "(0x...)" when it has one; the quiet bit is implied.
inline uint32_t bitsOfText(const std::string &text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (text.compare(negative ? 1 : 0, 3, "nan") == 0) {
        uint32_t payload = 0;
        const size_t open = text.find("(0x");
        if (open != std::string::npos)
            payload = static_cast<uint32_t>(std::strtoul(text.c_str() + open + 3, nullptr, 16));
        return (negative ? 0x80000000u : 0u) | 0x7FC00000u | payload;
    }
    return bitsOf(std::strtof(text.c_str(), nullptr));
}

}  // namespace qsim::testing

#endif  // QUILLET_TESTS_SUPPORT_FLOAT_BITS_H
