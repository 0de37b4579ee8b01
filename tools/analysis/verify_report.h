// The result of a verify run: every mode's output series on the same input, each compared bit
// for bit with the direct in-process call and measured against the exact function.
#ifndef QUILLET_TOOLS_ANALYSIS_VERIFY_REPORT_H
#define QUILLET_TOOLS_ANALYSIS_VERIFY_REPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "error_stats.h"
#include "series_compare.h"

namespace qsim::analysis {

// One mode's run as the caller made it.
struct ModeRun {
    std::string mode;          // "direct", "normal", "modelref", "sil", ...
    bool ok = false;           // the run completed and y holds its outputs
    std::string error;         // why the run failed, when !ok
    std::string detail;        // how it ran (plug-in file, protocol), for the table's notes
    std::vector<float> y;      // one output per step
    double wallSeconds = 0.0;  // time of the run itself
};

struct VerifyRow {
    ModeRun run;
    bool reference = false;  // the direct call, the others are compared with
    BitComparison bits;      // against the direct call (only when run.ok)
    ErrorStats accuracy;     // against exactOutput(u); keys are step indices
    std::string verdict;     // the caller's own classification for the plot's titles ("" =
                             // identical or MISMATCH from the bits)

    bool agrees() const { return run.ok && bits.identical(); }
    double stepsPerSecond() const;
};

struct VerifyReport {
    std::vector<double> t;        // step times
    std::vector<float> u;         // step inputs
    std::vector<VerifyRow> rows;  // the direct call first, then the modes in the order run

    const VerifyRow &direct() const { return rows.front(); }
    // True when every mode ran and matches the direct call bit for bit (and there is one).
    bool allAgree() const;
};

// Compares each run with direct (which must be ok and one output per step).
VerifyReport makeVerifyReport(std::vector<double> t, std::vector<float> u, ModeRun direct,
                              std::vector<ModeRun> runs);

// The two tables (agreement and timing; accuracy) and the verdict line.
void printVerifyReport(std::FILE *out, const VerifyReport &report);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_VERIFY_REPORT_H
