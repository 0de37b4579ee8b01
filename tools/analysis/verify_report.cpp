#include "verify_report.h"

#include <string>

#include "progress.h"
#include "text_format.h"
#include "ulp.h"

namespace quillet::analysis {

double VerifyRow::steps_per_second() const {
    return run.wall_seconds > 0 ? run.y.size() / run.wall_seconds : 0.0;
}

bool VerifyReport::all_agree() const {
    if (rows.size() < 2) return false;
    for (const auto &row : rows) {
        if (!row.agrees()) return false;
    }
    return true;
}

VerifyReport make_verify_report(std::vector<double> t, std::vector<float> u, ModeRun direct,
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
    for (auto &row : report.rows) {
        if (!row.run.ok) continue;
        row.bits = compare_bits(report.t, report.u, expected, row.run.y);
        row.accuracy = accuracy_against_exact(report.u, row.run.y);
    }
    return report;
}

namespace {

std::string describe_input(const VerifyReport &report, std::size_t index) {
    if (index >= report.u.size()) return "-";
    float u = report.u[index];
    return "t=" + shortest(report.t[index]) + " u=" + shortest(u) + " (" + hex32(float_bits(u)) +
           ")";
}

std::string describe_mismatch(const VerifyRow &row) {
    if (!row.run.ok) return "FAILED: " + row.run.error;
    if (row.reference) return "-";
    if (!row.bits.first) return "-";
    const Mismatch &m = *row.bits.first;
    std::string text = "step " + std::to_string(m.index) + " t=" + shortest(m.t) +
                       " u=" + shortest(m.u) + " (" + hex32(float_bits(m.u)) + ")";
    if (m.missing)
        return text + ": run ended after " + std::to_string(row.bits.actual_steps) + " of " +
               std::to_string(row.bits.expected_steps) + " steps";
    if (m.extra)
        return text + ": run has " + std::to_string(row.bits.actual_steps) + " steps, expected " +
               std::to_string(row.bits.expected_steps);
    return text + ": expected " + hex32(m.expected_bits) + " actual " + hex32(m.actual_bits) +
           " (" + std::to_string(row.bits.mismatches) + " steps differ)";
}

const char *agreement(const VerifyRow &row) {
    if (!row.run.ok) return "FAILED";
    if (row.reference) return "reference";
    return row.bits.identical() ? "yes" : "NO";
}

}  // namespace

void print_verify_report(std::FILE *out, const VerifyReport &report) {
    std::fprintf(out, "%-9s %8s  %-13s %10s %12s  %s\n", "mode", "steps", "bit-identical",
                 "wall [s]", "steps/s", "first mismatch");
    for (const auto &row : report.rows) {
        std::string rate = row.run.ok ? format_rate(row.steps_per_second()) : "-";
        std::fprintf(out, "%-9s %8zu  %-13s %10.4f %12s  %s\n", row.run.mode.c_str(),
                     row.run.y.size(), agreement(row), row.run.wall_seconds, rate.c_str(),
                     describe_mismatch(row).c_str());
    }
    std::fprintf(out, "\naccuracy against 2*sin(u) + 2*cos(u) in double precision:\n");
    std::fprintf(out, "%-9s %14s  %-40s %10s  %s\n", "mode", "max abs error", "where", "max ULP",
                 "where");
    for (const auto &row : report.rows) {
        if (!row.run.ok || row.accuracy.count == 0) {
            std::fprintf(out, "%-9s %14s\n", row.run.mode.c_str(), "-");
            continue;
        }
        const ErrorStats &a = row.accuracy;
        std::fprintf(out, "%-9s %14.7g  %-40s %10.2f  %s\n", row.run.mode.c_str(), a.max_abs,
                     describe_input(report, a.max_abs_key).c_str(), a.max_units,
                     describe_input(report, a.max_units_key).c_str());
    }
    bool notes = false;
    for (const auto &row : report.rows) {
        if (row.run.detail.empty()) continue;
        if (!notes) std::fprintf(out, "\n");
        notes = true;
        std::fprintf(out, "%-9s %s\n", row.run.mode.c_str(), row.run.detail.c_str());
    }
    std::fprintf(out, "\n%s\n",
                 report.all_agree() ? "verdict: all modes agree with the direct call bit for bit"
                                    : "verdict: MISMATCH or FAILURE (see the table above)");
}

}  // namespace quillet::analysis
