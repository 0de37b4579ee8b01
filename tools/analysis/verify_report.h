// The result of a verify run: every mode's output series on the same input, each compared bit
// for bit with the direct in-process call and measured against the exact function.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "error_stats.h"
#include "series_compare.h"

namespace quillet::analysis {

// One mode's run as the caller made it.
struct ModeRun {
    std::string mode;           // "direct", "normal", "modelref", "sil", ...
    bool ok = false;            // the run completed and y holds its outputs
    std::string error;          // why the run failed, when !ok
    std::string detail;         // how it ran (plug-in file, protocol), for the table's notes
    std::vector<float> y;       // one output per step
    double wall_seconds = 0.0;  // time of the run itself
};

struct VerifyRow {
    ModeRun run;
    bool reference = false;  // the direct call, the others are compared with
    BitComparison bits;      // against the direct call (only when run.ok)
    ErrorStats accuracy;     // against exact_output(u); keys are step indices

    bool agrees() const { return run.ok && bits.identical(); }
    double steps_per_second() const;
};

struct VerifyReport {
    std::vector<double> t;        // step times
    std::vector<float> u;         // step inputs
    std::vector<VerifyRow> rows;  // the direct call first, then the modes in the order run

    const VerifyRow &direct() const { return rows.front(); }
    // True when every mode ran and matches the direct call bit for bit (and there is one).
    bool all_agree() const;
};

// Compares each run with direct (which must be ok and one output per step).
VerifyReport make_verify_report(std::vector<double> t, std::vector<float> u, ModeRun direct,
                                std::vector<ModeRun> runs);

// The two tables (agreement and timing; accuracy) and the verdict line.
void print_verify_report(std::FILE *out, const VerifyReport &report);

}  // namespace quillet::analysis
