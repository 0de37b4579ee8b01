/*
 * Turns a finished verify report into two CSV files and one MAT file. The summary is built once as
 * a struct array and then goes to both the summary CSV and the MAT file, so the two hold the same
 * rows. The per-step series are read straight from the report, and runs that failed get no series
 * there. Each writer returns an error text or nothing, and the first error ends the sequence.
 */
#include "verify_files.h"

#include <cctype>
#include <cmath>
#include <sstream>

#include "atomic_file.h"

#include "text_format.h"
#include "ulp.h"

namespace qsim::analysis {

namespace {

const char *statusOf(const VerifyRow &row) {
    // A failed run is reported as such even on the reference row, and the reference is named
    // before its bit comparison is looked at.
    if (!row.run.ok) return "failed";
    if (row.reference) return "reference";
    return row.bits.identical() ? "identical" : "mismatch";
}

double atT(const VerifyReport &report, std::uint64_t key) {
    // A key past the end of the series gives NaN, which the summary CSV shows as an empty field.
    return key < report.t.size() ? report.t[key] : NAN;
}
double atU(const VerifyReport &report, std::uint64_t key) {
    return key < report.u.size() ? report.u[key] : NAN;
}

}  // namespace

matio::MatStructArray verifySummaryStruct(const VerifyReport &report) {
    matio::MatStructArray array;
    // The names pair by position with the values pushed for each row below, so a field added,
    // removed or moved here needs the same change there.
    array.fields = {"mode",
                    "status",
                    "steps",
                    "mismatches",
                    "first_mismatch_step",
                    "first_mismatch_t",
                    "first_mismatch_u",
                    "expected_bits",
                    "actual_bits",
                    "wall_seconds",
                    "steps_per_second",
                    "max_abs_error",
                    "max_abs_error_t",
                    "max_abs_error_u",
                    "max_ulp_error",
                    "max_ulp_error_t",
                    "max_ulp_error_u",
                    "error",
                    "detail"};
    for (const auto &row : report.rows) {
        const auto &m = row.bits.first;
        // Without a successful run and at least one accuracy sample, the six error columns become
        // NaN rather than a misleading zero.
        bool measured = row.run.ok && row.accuracy.count > 0;
        // Without a mismatch the step is -1, since 0 is a real index, t and u are NaN and both bit
        // patterns are 0. The value's type also picks its CSV form: doubles print as decimals,
        // std::uint32_t as hex.
        array.rows.push_back({
            row.run.mode,
            std::string(statusOf(row)),
            static_cast<double>(row.run.y.size()),
            static_cast<double>(row.bits.mismatches),
            m ? static_cast<double>(m->index) : -1.0,
            m ? m->t : NAN,
            m ? static_cast<double>(m->u) : NAN,
            m ? m->expectedBits : std::uint32_t{0},
            m ? m->actualBits : std::uint32_t{0},
            row.run.wallSeconds,
            row.stepsPerSecond(),
            measured ? row.accuracy.maxAbs : NAN,
            measured ? atT(report, row.accuracy.maxAbsKey) : NAN,
            measured ? atU(report, row.accuracy.maxAbsKey) : NAN,
            measured ? row.accuracy.maxUnits : NAN,
            measured ? atT(report, row.accuracy.maxUnitsKey) : NAN,
            measured ? atU(report, row.accuracy.maxUnitsKey) : NAN,
            row.run.error,
            row.run.detail,
        });
    }
    return array;
}

namespace {

std::string csvValue(const matio::MatValue &value) {
    // NaN stands for "no value" in the summary and leaves the field empty.
    if (const double *d = std::get_if<double>(&value)) return std::isnan(*d) ? "" : numberText(*d);
    if (const std::uint32_t *u = std::get_if<std::uint32_t>(&value)) return hex32(*u);
    // Whatever is neither a double nor a std::uint32_t must be a string; std::get throws on
    // another alternative.
    return csvField(std::get<std::string>(value));
}

std::optional<std::string> writeSummaryCsv(const std::filesystem::path &path,
                                           const matio::MatStructArray &summary) {
    std::ostringstream out;
    for (std::size_t f = 0; f < summary.fields.size(); ++f) {
        out << (f ? "," : "") << summary.fields[f];
    }
    out << "\n";
    for (const auto &row : summary.rows) {
        for (std::size_t f = 0; f < row.size(); ++f) out << (f ? "," : "") << csvValue(row[f]);
        out << "\n";
    }
    return qsim::files::writeFileAtomically(path, out.str());
}

std::optional<std::string> writeSeriesCsv(const std::filesystem::path &path,
                                          const VerifyReport &report) {
    std::ostringstream out;
    out << "t,u,u_bits,exact";
    for (const auto &row : report.rows) {
        // Failed runs are skipped here and in the row loop below by the same test, which keeps
        // values under their headings.
        if (row.run.ok) out << ",y_" << row.run.mode << ",y_" << row.run.mode << "_bits";
    }
    out << "\n";
    // The length of u sets the number of rows, and t must have at least as many elements.
    for (std::size_t i = 0; i < report.u.size(); ++i) {
        out << numberText(report.t[i]) << "," << numberText(report.u[i]) << ","
            << hex32(floatBits(report.u[i])) << "," << numberText(exactOutput(report.u[i]));
        for (const auto &row : report.rows) {
            if (!row.run.ok) continue;
            if (i < row.run.y.size()) {
                out << "," << numberText(row.run.y[i]) << "," << hex32(floatBits(row.run.y[i]));
            } else {
                // A series shorter than u still fills its two columns, with empty fields, so later
                // modes do not shift left.
                out << ",,";
            }
        }
        out << "\n";
    }
    return qsim::files::writeFileAtomically(path, out.str());
}

// A MAT variable name for a row's series: letters, digits and '_' only ("cortex-m4f" names
// y_cortex_m4f).
std::string seriesName(const std::string &mode) {
    std::string name = "y_" + mode;
    // The cast matters because std::isalnum is undefined for negative char values.
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

std::optional<std::string> writeMat(const std::filesystem::path &path, const VerifyReport &report,
                                    const matio::MatStructArray &summary) {
    std::vector<double> exact;
    exact.reserve(report.u.size());
    for (float u : report.u) exact.push_back(exactOutput(u));
    return matio::writeMatFile(path, [&](matio::MatWriter &mat) {
        // Once a write fails, ok stays false and the remaining writes are skipped; the callback
        // then returns false to writeMatFile.
        bool ok = mat.write("t", std::span<const double>(report.t)) &&
                  mat.write("u", std::span<const float>(report.u)) &&
                  mat.write("exact", std::span<const double>(exact));
        for (const auto &row : report.rows) {
            if (ok && row.run.ok)
                ok = mat.write(seriesName(row.run.mode), std::span<const float>(row.run.y));
        }
        return ok && mat.write("summary", summary);
    });
}

}  // namespace

Expected<std::vector<std::filesystem::path>, std::string> writeVerifyFiles(
    const std::filesystem::path &dir, const VerifyReport &report) {
    return writeVerifyFiles(dir, report, verifySummaryStruct(report));
}

Expected<std::vector<std::filesystem::path>, std::string> writeVerifyFiles(
    const std::filesystem::path &dir, const VerifyReport &report,
    const matio::MatStructArray &summaryRows) {
    auto summary = dir / "verify_summary.csv";
    auto series = dir / "verify_series.csv";
    auto mat = dir / "verify.mat";
    // Files already written stay in place when a later one fails, though the caller then gets the
    // error and not their paths.
    if (auto e = writeSummaryCsv(summary, summaryRows)) return *e;
    if (auto e = writeSeriesCsv(series, report)) return *e;
    if (auto e = writeMat(mat, report, summaryRows)) return *e;
    return std::vector<std::filesystem::path>{summary, series, mat};
}

}  // namespace qsim::analysis
