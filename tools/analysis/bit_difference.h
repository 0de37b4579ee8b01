// How an output differs from the direct call's, bit pattern against bit pattern: not at all,
// only in the sign or payload of a NaN (both are NaN), or in value. The sweeps and the target
// verdicts count differences by these classes.
#ifndef QUILLET_TOOLS_ANALYSIS_BIT_DIFFERENCE_H
#define QUILLET_TOOLS_ANALYSIS_BIT_DIFFERENCE_H

#include <cstdint>

namespace qsim::analysis {

enum class Difference { Identical, NanOnly, Value };

inline bool isNanBits(std::uint32_t bits) {
    return (bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0;
}

inline Difference classifyDifference(std::uint32_t expected, std::uint32_t actual) {
    if (expected == actual) return Difference::Identical;
    return isNanBits(expected) && isNanBits(actual) ? Difference::NanOnly : Difference::Value;
}

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_BIT_DIFFERENCE_H
