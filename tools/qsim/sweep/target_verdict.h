/* The verdict of one PIL target against the direct call on the host: bit-identical, different
 * only in the sign or payload of NaNs, or different in value; with the first examples. */
#ifndef QUILLET_TOOLS_QSIM_TARGET_VERDICT_H
#define QUILLET_TOOLS_QSIM_TARGET_VERDICT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bit_difference.h"

namespace qsim::tool {

using analysis::classifyDifference;
using analysis::Difference;

struct StepDifference {
    std::size_t step = 0;
    double t = 0.0;
    float u = 0.0f;
    std::uint32_t expected = 0;  // the direct call's bits
    std::uint32_t actual = 0;    // the target's bits
};

struct TargetVerdict {
    enum class Kind { Identical, NanOnly, Value, Incomplete };
    Kind kind = Kind::Identical;
    std::size_t nanSteps = 0;              // steps where both are NaN with other bits
    std::vector<StepDifference> nanFirst;  // the first few of them
    std::size_t valueSteps = 0;            // steps whose values differ
    std::vector<StepDifference> valueFirst;
    std::size_t steps = 0;  // steps compared
};

inline constexpr std::size_t kVerdictExamples = 3;

// Compares the target's outputs with the direct call's step by step. A series of another length
// is Incomplete.
TargetVerdict judgeTarget(std::span<const double> t, std::span<const float> u,
                          std::span<const float> expected, std::span<const float> actual);

// "bit-identical", "NaN sign/payload only (2 steps)", "differs in value (5 steps)", ...
std::string verdictText(const TargetVerdict &v);

// "t=0.012 u=inf expected 0xFFC00000 actual 0x7FC00000".
std::string differenceText(const StepDifference &d);

}  // namespace qsim::tool

#endif
