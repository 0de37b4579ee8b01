/*
 * Builds the result of a verify run and prints it as text. makeVerifyReport puts the direct call
 * in the first row and compares every successful run with it, bit by bit and against the exact
 * function. The printing functions only read what was stored there, and they test run.ok first
 * because a failed row keeps its default, empty statistics.
 */
#include "verify_report.h"

#include <string>

#include "progress.h"
#include "text_format.h"
#include "ulp.h"

namespace qsim::analysis {

// A time of zero gives a rate of 0 instead of a division by zero; 1000 steps in 0.5 s give 2000.
double VerifyRow::stepsPerSecond() const {
    return run.wallSeconds > 0 ? run.y.size() / run.wallSeconds : 0.0;
}

// A report with the direct call alone proves nothing, so fewer than two rows count as no
// agreement.
bool VerifyReport::allAgree() const {
    if (rows.size() < 2) return false;
    for (const auto &row : rows) {
        if (!row.agrees()) return false;
    }
    return true;
}

// The series are taken by value and moved into the report, so a caller that moves them in avoids
// copying long runs.
VerifyReport makeVerifyReport(std::vector<double> t, std::vector<float> u, ModeRun direct,
                              std::vector<ModeRun> runs) {
    VerifyReport report;
    report.t = std::move(t);
    report.u = std::move(u);
    VerifyRow reference;
    reference.run = std::move(direct);
    reference.reference = true;
    report.rows.push_back(std::move(reference));
    for (auto &run : runs) {
        VerifyRow row;
        row.run = std::move(run);
        report.rows.push_back(std::move(row));
    }
    // Compared once all rows are in place (the reference series must not move meanwhile).
    const std::vector<float> &expected = report.rows.front().run.y;
    // The direct row is compared with itself as well, which fills its bits and lets allAgree()
    // treat it like the other rows.
    for (auto &row : report.rows) {
        if (!row.run.ok) continue;
        row.bits = compareBits(report.t, report.u, expected, row.run.y);
        row.accuracy = accuracyAgainstExact(report.u, row.run.y);
    }
    return report;
}

namespace {

// An index outside the input gives "-" instead of a read past the end.
std::string describeInput(const VerifyReport &report, std::size_t index) {
    if (index >= report.u.size()) return "-";
    float u = report.u[index];
    return "t=" + numberText(report.t[index]) + " u=" + numberText(u) + " (" + hex32(floatBits(u)) +
           ")";
}

// The tests run from the most general case to the most special. A step that only one series has
// cannot show a pair of bit patterns, so those cases report the two lengths; only the last line
// prints expected and actual bits.
std::string describeMismatch(const VerifyRow &row) {
    if (!row.run.ok) return "FAILED: " + row.run.error;
    if (row.reference) return "-";
    if (!row.bits.first) return "-";
    const Mismatch &m = *row.bits.first;
    std::string text = "step " + std::to_string(m.index) + " t=" + numberText(m.t) +
                       " u=" + numberText(m.u) + " (" + hex32(floatBits(m.u)) + ")";
    if (m.missing)
        return text + ": run ended after " + std::to_string(row.bits.actualSteps) + " of " +
               std::to_string(row.bits.expectedSteps) + " steps";
    if (m.extra)
        return text + ": run has " + std::to_string(row.bits.actualSteps) + " steps, expected " +
               std::to_string(row.bits.expectedSteps);
    return text + ": expected " + hex32(m.expectedBits) + " actual " + hex32(m.actualBits) + " (" +
           std::to_string(row.bits.mismatches) + " steps differ)";
}

// Failure is tested before the reference flag, so a direct call that failed is not shown as a
// valid reference.
const char *agreement(const VerifyRow &row) {
    if (!row.run.ok) return "FAILED";
    if (row.reference) return "reference";
    return row.bits.identical() ? "yes" : "NO";
}

}  // namespace

void printVerifyReport(std::FILE *out, const VerifyReport &report) {
    std::fprintf(out, "%-9s %8s  %-13s %10s %12s  %s\n", "mode", "steps", "bit-identical",
                 "wall [s]", "steps/s", "first mismatch");
    for (const auto &row : report.rows) {
        std::string rate = row.run.ok ? formatRate(row.stepsPerSecond()) : "-";
        std::fprintf(out, "%-9s %8zu  %-13s %10.4f %12s  %s\n", row.run.mode.c_str(),
                     row.run.y.size(), agreement(row), row.run.wallSeconds, rate.c_str(),
                     describeMismatch(row).c_str());
    }
    std::fprintf(out, "\naccuracy against 2*sin(u) + 2*cos(u) in double precision:\n");
    std::fprintf(out, "%-9s %14s  %-40s %10s  %s\n", "mode", "max abs error", "where", "max ULP",
                 "where");
    for (const auto &row : report.rows) {
        // Without measured steps the maxima and their step indices mean nothing, so a dash stands
        // in for them.
        if (!row.run.ok || row.accuracy.count == 0) {
            std::fprintf(out, "%-9s %14s\n", row.run.mode.c_str(), "-");
            continue;
        }
        const ErrorStats &a = row.accuracy;
        std::fprintf(out, "%-9s %14.7g  %-40s %10.2f  %s\n", row.run.mode.c_str(), a.maxAbs,
                     describeInput(report, a.maxAbsKey).c_str(), a.maxUnits,
                     describeInput(report, a.maxUnitsKey).c_str());
    }
    // Set by the first note, so the blank line appears once, and not at all when no run has a
    // detail.
    bool notes = false;
    for (const auto &row : report.rows) {
        if (row.run.detail.empty()) continue;
        if (!notes) std::fprintf(out, "\n");
        notes = true;
        std::fprintf(out, "%-9s %s\n", row.run.mode.c_str(), row.run.detail.c_str());
    }
    std::fprintf(out, "\n%s\n",
                 report.allAgree() ? "verdict: all modes agree with the direct call bit for bit"
                                   : "verdict: MISMATCH or FAILURE (see the table above)");
}

}  // namespace qsim::analysis
