/* Target verdicts. */
#include "target_verdict.h"

#include <algorithm>
#include <bit>

#include "number_text.h"
#include "text_format.h"

namespace qsim::tool {

// The counts and examples cover only the steps both series have: with 5 expected and 4 actual
// outputs, 4 steps are compared and the missing fifth shows up only in the kind.
TargetVerdict judgeTarget(std::span<const double> t, std::span<const float> u,
                          std::span<const float> expected, std::span<const float> actual) {
    TargetVerdict v;
    v.steps = std::min(expected.size(), actual.size());
    for (std::size_t k = 0; k < v.steps; ++k) {
        // Bit patterns are compared because float equality would hide differences: -0.0f equals
        // 0.0f, and a NaN does not equal even itself.
        const auto e = std::bit_cast<std::uint32_t>(expected[k]);
        const auto a = std::bit_cast<std::uint32_t>(actual[k]);
        const Difference kind = classifyDifference(e, a);
        if (kind == Difference::Identical) continue;
        // t and u serve only as context for the example, so a series too short for step k yields 0
        // here.
        const StepDifference d{k, k < t.size() ? t[k] : 0.0, k < u.size() ? u[k] : 0.0f, e, a};
        if (kind == Difference::NanOnly) {
            // Only the first kVerdictExamples differences are stored, while the counter runs on:
            // 10 NaN steps give 3 examples and a count of 10.
            if (v.nanFirst.size() < kVerdictExamples) v.nanFirst.push_back(d);
            ++v.nanSteps;
        } else {
            if (v.valueFirst.size() < kVerdictExamples) v.valueFirst.push_back(d);
            ++v.valueSteps;
        }
    }
    // The order sets the precedence: unequal length outranks a value difference, which outranks
    // NaN-only ones. One value step among many NaN steps therefore makes the kind Value.
    if (expected.size() != actual.size())
        v.kind = TargetVerdict::Kind::Incomplete;
    else if (v.valueSteps > 0)
        v.kind = TargetVerdict::Kind::Value;
    else if (v.nanSteps > 0)
        v.kind = TargetVerdict::Kind::NanOnly;
    return v;
}

namespace {
// "(1 step)", "(2 steps)".
std::string stepCount(std::uint64_t n) {
    return "(" + std::to_string(n) + (n == 1 ? " step)" : " steps)");
}
}  // namespace

std::string verdictText(const TargetVerdict &v) {
    switch (v.kind) {
        case TargetVerdict::Kind::Identical:
            return "bit-identical";
        case TargetVerdict::Kind::NanOnly:
            return "NaN sign/payload only " + stepCount(v.nanSteps);
        case TargetVerdict::Kind::Value:
            return "differs in value " + stepCount(v.valueSteps);
        // Incomplete leaves the switch for the last return, whose count is the steps compared, not
        // the steps missing.
        case TargetVerdict::Kind::Incomplete:
            break;
    }
    return "incomplete " + stepCount(v.steps);
}

std::string differenceText(const StepDifference &d) {
    return "t=" + numberText(d.t) + " u=" + numberText(d.u) + " expected " +
           analysis::hex32(d.expected) + " actual " + analysis::hex32(d.actual);
}

}  // namespace qsim::tool
