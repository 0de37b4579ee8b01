// Running maxima of a result's error against its exact value: the largest absolute error and
// the largest error in ULPs/LSBs, each with the key of the input where it first occurs.
#ifndef QUILLET_TOOLS_ANALYSIS_ERROR_STATS_H
#define QUILLET_TOOLS_ANALYSIS_ERROR_STATS_H

#include <cmath>
#include <cstdint>

namespace qsim::analysis {

struct ErrorStats {
    std::uint64_t count = 0;        // results measured
    std::uint64_t skipped = 0;      // results not measured (non-finite exact value)
    double maxAbs = 0.0;            // largest |result - exact|
    std::uint64_t maxAbsKey = 0;    // key (caller's index or input bits) where it occurs
    double maxUnits = 0.0;          // largest error in ULPs (float) or LSBs (fixed point)
    std::uint64_t maxUnitsKey = 0;  // key where it occurs

    // Records one result. Ties keep the smaller key, so merging partial results made by
    // several threads gives the same answer as one pass in any order.
    void add(std::uint64_t key, double absError, double unitError) {
        bool first = count++ == 0;
        take(first, absError, key, maxAbs, maxAbsKey);
        take(first, unitError, key, maxUnits, maxUnitsKey);
    }

    void merge(const ErrorStats &other) {
        skipped += other.skipped;
        if (other.count == 0) return;
        bool first = count == 0;
        take(first, other.maxAbs, other.maxAbsKey, maxAbs, maxAbsKey);
        take(first, other.maxUnits, other.maxUnitsKey, maxUnits, maxUnitsKey);
        count += other.count;
    }

private:
    static void take(bool first, double error, std::uint64_t key, double &max,
                     std::uint64_t &maxKey) {
        if (first || error > max || (error == max && key < maxKey)) {
            max = error;
            maxKey = key;
        }
    }
};

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_ERROR_STATS_H
