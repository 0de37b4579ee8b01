/* Target verdicts. */
#include "target_verdict.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "number_text.h"

namespace qsim::tool {
namespace {

// Copies the bytes rather than converting the number, so 1.0f gives 0x3f800000 and a NaN keeps its
// sign and payload.
std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string hex(std::uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", bits);
    return text;
}

}  // namespace

TargetVerdict judgeTarget(std::span<const double> t, std::span<const float> u,
                          std::span<const float> expected, std::span<const float> actual) {
    TargetVerdict v;
    v.steps = std::min(expected.size(), actual.size());
    for (std::size_t k = 0; k < v.steps; ++k) {
        const std::uint32_t e = bitsOf(expected[k]), a = bitsOf(actual[k]);
        if (e == a) continue;
        // t and u only illustrate the difference, so a step beyond their end gets 0 instead of an
        // out-of-range read.
        const StepDifference d{k, k < t.size() ? t[k] : 0.0, k < u.size() ? u[k] : 0.0f, e, a};
        // Only a pair of NaNs counts as a NaN difference; a NaN against a number is a value
        // difference, and so is 0x00000000 against 0x80000000, though the floats compare equal.
        if (std::isnan(expected[k]) && std::isnan(actual[k])) {
            // The examples stop at kVerdictExamples, while the count goes on.
            if (v.nanFirst.size() < kVerdictExamples) v.nanFirst.push_back(d);
            ++v.nanSteps;
        } else {
            if (v.valueFirst.size() < kVerdictExamples) v.valueFirst.push_back(d);
            ++v.valueSteps;
        }
    }
    // Unequal lengths outrank the differences found in the common part: 10 expected and 8 actual
    // outputs are Incomplete with steps 8, even when those 8 match.
    if (expected.size() != actual.size())
        v.kind = TargetVerdict::Kind::Incomplete;
    else if (v.valueSteps > 0)
        v.kind = TargetVerdict::Kind::Value;
    else if (v.nanSteps > 0)
        v.kind = TargetVerdict::Kind::NanOnly;
    return v;
}

std::string verdictText(const TargetVerdict &v) {
    switch (v.kind) {
        case TargetVerdict::Kind::Identical:
            return "bit-identical";
        case TargetVerdict::Kind::NanOnly:
            return "NaN sign/payload only (" + std::to_string(v.nanSteps) + " steps)";
        case TargetVerdict::Kind::Value:
            return "differs in value (" + std::to_string(v.valueSteps) + " steps)";
        case TargetVerdict::Kind::Incomplete:
            break;
    }
    return "incomplete (" + std::to_string(v.steps) + " steps)";
}

std::string differenceText(const StepDifference &d) {
    return "t=" + formatDouble(d.t) + " u=" + formatSingle(d.u) + " expected " + hex(d.expected) +
           " actual " + hex(d.actual);
}

}  // namespace qsim::tool
