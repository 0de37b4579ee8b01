// Comparison of one output series with the direct in-process call of the model's output
// function, bit for bit, and of its accuracy against the exact function in double precision.
#ifndef QUILLET_TOOLS_ANALYSIS_SERIES_COMPARE_H
#define QUILLET_TOOLS_ANALYSIS_SERIES_COMPARE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "error_stats.h"

namespace qsim::analysis {

// The function the model approximates, in double precision: 2 sin(u) + 2 cos(u).
double exactOutput(float u);

// The first step at which a series differs from the expected one.
struct Mismatch {
    std::size_t index = 0;  // step index
    double t = 0.0;         // simulation time of the step
    float u = 0.0f;         // input of the step
    std::uint32_t expectedBits = 0;
    std::uint32_t actualBits = 0;
    bool missing = false;  // the actual series ended before this step
    bool extra = false;    // the actual series goes on past the expected one
};

struct BitComparison {
    std::size_t expectedSteps = 0;
    std::size_t actualSteps = 0;
    std::size_t mismatches = 0;        // steps whose bits differ, plus missing or extra steps
    std::optional<Mismatch> first;     // the first of them
    std::uint64_t maxUlpDistance = 0;  // largest floatUlpDistance over the common steps

    bool identical() const { return mismatches == 0; }
};

// Compares actual with expected bit for bit (a NaN matches only the same NaN bit pattern).
// t, u and expected must have the same length; actual may be shorter or longer, which counts
// as a mismatch at the first step one of them lacks.
BitComparison compareBits(std::span<const double> t, std::span<const float> u,
                          std::span<const float> expected, std::span<const float> actual);

// Error of y against exactOutput(u) step by step; keys in the result are step indices.
// Steps whose exact value is not finite (non-finite u) are counted as skipped.
ErrorStats accuracyAgainstExact(std::span<const float> u, std::span<const float> y);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_SERIES_COMPARE_H
