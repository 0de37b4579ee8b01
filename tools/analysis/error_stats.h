// Running maxima of a result's error against its exact value: the largest absolute error and
// the largest error in ULPs/LSBs, each with the key of the input where it first occurs.
#pragma once

#include <cmath>
#include <cstdint>

namespace quillet::analysis {

struct ErrorStats {
    std::uint64_t count = 0;          // results measured
    std::uint64_t skipped = 0;        // results not measured (non-finite exact value)
    double max_abs = 0.0;             // largest |result - exact|
    std::uint64_t max_abs_key = 0;    // key (caller's index or input bits) where it occurs
    double max_units = 0.0;           // largest error in ULPs (float) or LSBs (fixed point)
    std::uint64_t max_units_key = 0;  // key where it occurs

    // Records one result. Ties keep the smaller key, so merging partial results made by
    // several threads gives the same answer as one pass in any order.
    void add(std::uint64_t key, double abs_error, double unit_error) {
        bool first = count++ == 0;
        take(first, abs_error, key, max_abs, max_abs_key);
        take(first, unit_error, key, max_units, max_units_key);
    }

    void merge(const ErrorStats &other) {
        skipped += other.skipped;
        if (other.count == 0) return;
        bool first = count == 0;
        take(first, other.max_abs, other.max_abs_key, max_abs, max_abs_key);
        take(first, other.max_units, other.max_units_key, max_units, max_units_key);
        count += other.count;
    }

private:
    static void take(bool first, double error, std::uint64_t key, double &max,
                     std::uint64_t &max_key) {
        if (first || error > max || (error == max && key < max_key)) {
            max = error;
            max_key = key;
        }
    }
};

}  // namespace quillet::analysis
