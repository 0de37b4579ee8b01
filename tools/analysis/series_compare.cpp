#include "series_compare.h"

#include <algorithm>
#include <cmath>

#include "ulp.h"

namespace quillet::analysis {

double exact_output(float u) {
    double x = u;
    return 2.0 * std::sin(x) + 2.0 * std::cos(x);
}

BitComparison compare_bits(std::span<const double> t, std::span<const float> u,
                           std::span<const float> expected, std::span<const float> actual) {
    BitComparison result;
    result.expected_steps = expected.size();
    result.actual_steps = actual.size();
    std::size_t common = std::min(expected.size(), actual.size());
    auto note_first = [&](std::size_t i, bool missing, bool extra) {
        if (result.first) return;
        Mismatch m;
        m.index = i;
        m.t = i < t.size() ? t[i] : 0.0;
        m.u = i < u.size() ? u[i] : 0.0f;
        m.expected_bits = i < expected.size() ? float_bits(expected[i]) : 0;
        m.actual_bits = i < actual.size() ? float_bits(actual[i]) : 0;
        m.missing = missing;
        m.extra = extra;
        result.first = m;
    };
    for (std::size_t i = 0; i < common; ++i) {
        if (float_bits(expected[i]) == float_bits(actual[i])) continue;
        ++result.mismatches;
        note_first(i, false, false);
        result.max_ulp_distance =
            std::max(result.max_ulp_distance, float_ulp_distance(expected[i], actual[i]));
    }
    if (expected.size() != actual.size()) {
        result.mismatches += std::max(expected.size(), actual.size()) - common;
        note_first(common, actual.size() < expected.size(), actual.size() > expected.size());
    }
    return result;
}

ErrorStats accuracy_against_exact(std::span<const float> u, std::span<const float> y) {
    ErrorStats stats;
    std::size_t n = std::min(u.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        double exact = exact_output(u[i]);
        if (!std::isfinite(exact)) {
            ++stats.skipped;
            continue;
        }
        double abs_error = std::fabs(static_cast<double>(y[i]) - exact);
        if (std::isnan(abs_error)) abs_error = INFINITY;  // a NaN result is infinitely wrong
        stats.add(i, abs_error, float_ulp_error(y[i], exact));
    }
    return stats;
}

}  // namespace quillet::analysis
