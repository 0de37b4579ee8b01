// The inputs of a sweep, addressable by index so that threads can produce any range of them:
// either every one of the 2^32 single-precision bit patterns (NaNs, infinities, denormals and
// both zeros included), or a sample of N: the structured values first (zeros, denormal and
// normal limits, infinities, NaNs, the routines' branch points and multiples of pi/4 with their
// neighbours), then pseudo-random values, alternately any bit pattern and a float in [-pi, pi].
#ifndef QUILLET_TOOLS_ANALYSIS_SWEEP_INPUTS_H
#define QUILLET_TOOLS_ANALYSIS_SWEEP_INPUTS_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qsim::analysis {

class SweepInputs {
public:
    static SweepInputs exhaustive();
    static SweepInputs sample(std::uint64_t count, std::uint64_t seed);

    std::uint64_t size() const { return size_; }
    std::uint64_t seed() const { return seed_; }
    // Inputs begin .. begin + out.size() - 1 (all below size()).
    void fill(std::uint64_t begin, std::span<float> out) const;
    float at(std::uint64_t index) const;
    std::string description() const;

private:
    bool exhaustive_ = false;
    std::uint64_t size_ = 0;
    std::uint64_t seed_ = 0;
    std::vector<float> structured_;
};

// The structured values, in the order a sample uses them (no duplicates by bit pattern).
std::vector<float> structuredSweepValues();

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_SWEEP_INPUTS_H
