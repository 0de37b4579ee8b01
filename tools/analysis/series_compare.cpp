/*
 * Checks an output series in two ways: against expected floats by bit pattern, and against the
 * double-precision function by size of error. Both walk the series by step index, and that index
 * identifies a step in their results.
 */
#include "series_compare.h"

#include <algorithm>
#include <cmath>

#include "ulp.h"

namespace qsim::analysis {

double exactOutput(float u) {
    // Widened first, so that sine and cosine are computed in double precision.
    double x = u;
    return 2.0 * std::sin(x) + 2.0 * std::cos(x);
}

BitComparison compareBits(std::span<const double> t, std::span<const float> u,
                          std::span<const float> expected, std::span<const float> actual) {
    BitComparison result;
    result.expectedSteps = expected.size();
    result.actualSteps = actual.size();
    std::size_t common = std::min(expected.size(), actual.size());
    auto noteFirst = [&](std::size_t i, bool missing, bool extra) {
        // Only the first call has an effect. Values past the end of a series are recorded as 0.
        if (result.first) return;
        Mismatch m;
        m.index = i;
        m.t = i < t.size() ? t[i] : 0.0;
        m.u = i < u.size() ? u[i] : 0.0f;
        m.expectedBits = i < expected.size() ? floatBits(expected[i]) : 0;
        m.actualBits = i < actual.size() ? floatBits(actual[i]) : 0;
        m.missing = missing;
        m.extra = extra;
        result.first = m;
    };
    for (std::size_t i = 0; i < common; ++i) {
        // Comparing bits makes +0 and -0 differ, while equal NaN patterns match.
        if (floatBits(expected[i]) == floatBits(actual[i])) continue;
        ++result.mismatches;
        noteFirst(i, false, false);
        result.maxUlpDistance =
            std::max(result.maxUlpDistance, floatUlpDistance(expected[i], actual[i]));
    }
    if (expected.size() != actual.size()) {
        // With 5 expected and 3 actual steps, common is 3 and 2 mismatches are added; index 3 is
        // noted as missing unless an earlier step differed.
        result.mismatches += std::max(expected.size(), actual.size()) - common;
        noteFirst(common, actual.size() < expected.size(), actual.size() > expected.size());
    }
    return result;
}

ErrorStats accuracyAgainstExact(std::span<const float> u, std::span<const float> y) {
    ErrorStats stats;
    std::size_t n = std::min(u.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        double exact = exactOutput(u[i]);
        // An infinite or NaN input gives a NaN here, which leaves no reference to measure against.
        if (!std::isfinite(exact)) {
            ++stats.skipped;
            continue;
        }
        double absError = std::fabs(static_cast<double>(y[i]) - exact);
        if (std::isnan(absError)) absError = INFINITY;  // a NaN result is infinitely wrong
        stats.add(i, absError, floatUlpError(y[i], exact));
    }
    return stats;
}

}  // namespace qsim::analysis
