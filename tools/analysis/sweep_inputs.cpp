#include "sweep_inputs.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <unordered_set>

#include "ulp.h"

namespace qsim::analysis {

namespace {

// A counter-based generator: the value for an index does not depend on any other.
std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

std::vector<float> structuredSweepValues() {
    std::vector<std::uint32_t> bits = {
        0x00000000, 0x80000000,                          // zeros
        0x00000001, 0x80000001,                          // smallest denormals
        0x007FFFFF, 0x807FFFFF,                          // largest denormals
        0x00800000, 0x80800000,                          // FLT_MIN
        0x7F7FFFFF, 0xFF7FFFFF,                          // FLT_MAX
        0x7F800000, 0xFF800000,                          // infinities
        0x7FC00000, 0xFFC00000,                          // quiet NaNs
        0x7F800001, 0x7FBFFFFF, 0xFF800001,              // signalling NaNs
        0x7FC12345, 0xFFFFFFFF,                          // NaNs with payloads
        0x39000000, 0x38FFFFFF, 0xB9000000, 0xB8FFFFFF,  // around the small-angle threshold 2^-13
        0x3F800000, 0xBF800000, 0x40000000, 0xC0000000,  // +-1, +-2
        0x40400000, 0xC0400000, 0x40800000, 0x41200000,
        0x42C80000, 0x49742400,  // 3, 4, 10, 100, 1e6
    };
    // Multiples of pi/4 up to 2 pi, each with its float neighbours.
    for (int k = -8; k <= 8; ++k) {
        std::uint32_t centre = floatBits(static_cast<float>(k * 0.78539816339744830962));
        for (int d = -2; d <= 2; ++d) bits.push_back(centre + static_cast<std::uint32_t>(d));
    }
    std::vector<float> values;
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t b : bits) {
        if (seen.insert(b).second) values.push_back(floatFromBits(b));
    }
    return values;
}

SweepInputs SweepInputs::exhaustive() {
    SweepInputs inputs;
    inputs.exhaustive_ = true;
    inputs.size_ = 1ull << 32;
    return inputs;
}

SweepInputs SweepInputs::sample(std::uint64_t count, std::uint64_t seed) {
    SweepInputs inputs;
    inputs.size_ = count;
    inputs.seed_ = seed;
    inputs.structured_ = structuredSweepValues();
    return inputs;
}

namespace {

// The pseudo-random input of a sample at an index past the structured values.
inline float sampleValue(std::uint64_t seed, std::uint64_t index) {
    std::uint64_t r = splitmix64(seed ^ splitmix64(index));
    if (index & 1) return std::bit_cast<float>(static_cast<std::uint32_t>(r >> 32));
    // 53 random bits as a fraction in [0, 1), scaled onto [-pi, pi].
    double fraction = static_cast<double>(r >> 11) * 0x1p-53;
    return static_cast<float>((2 * fraction - 1) * 3.14159265358979323846);
}

}  // namespace

float SweepInputs::at(std::uint64_t index) const {
    if (exhaustive_) return std::bit_cast<float>(static_cast<std::uint32_t>(index));
    if (index < structured_.size()) return structured_[index];
    return sampleValue(seed_, index);
}

// One loop per kind of input, with nothing out of line per input.
void SweepInputs::fill(std::uint64_t begin, std::span<float> out) const {
    std::size_t i = 0;
    if (exhaustive_) {
        std::uint32_t first = static_cast<std::uint32_t>(begin);
        for (; i < out.size(); ++i)
            out[i] = std::bit_cast<float>(first + static_cast<std::uint32_t>(i));
        return;
    }
    for (; i < out.size() && begin + i < structured_.size(); ++i) out[i] = structured_[begin + i];
    for (; i < out.size(); ++i) out[i] = sampleValue(seed_, begin + i);
}

std::string SweepInputs::description() const {
    if (exhaustive_) return "all 2^32 single-precision bit patterns";
    std::uint64_t structured = std::min<std::uint64_t>(size_, structured_.size());
    return std::to_string(size_) + " inputs: " + std::to_string(structured) +
           " structured (zeros, denormals, limits, infinities, NaNs, branch points, multiples of "
           "pi/4), " +
           std::to_string(size_ - structured) + " pseudo-random (seed " + std::to_string(seed_) +
           ": any bit pattern / uniform in [-pi, pi], alternately)";
}

}  // namespace qsim::analysis
