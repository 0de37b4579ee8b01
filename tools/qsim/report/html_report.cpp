/*
 * Builds the verify report as one HTML string and writes it to disk. Each section function turns a
 * part of ReportContent into a fragment; reportHtml joins them with the plots, and reportPage
 * wraps the result with style, verdict and provenance. Fragments are already markup when they are
 * joined, so text has to be escaped where it enters a fragment, mostly through cell and esc. The
 * vectors of ReportContent are parallel: index i means the same step in t, u, direct and a row's
 * y.
 */
#include "html_report.h"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "atomic_file.h"
#include "exit_status.h"
#include "log.h"
#include "markup_text.h"
#include "report_plots.h"
#include "series_compare.h"
#include "text_format.h"
#include "ulp.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
namespace {

// Limits only the rows listed; the count in the heading covers them all.
constexpr std::size_t kMismatchesShown = 10;  // per row

// The class names here are the ones the section functions pass to cell or write out: pass, fail,
// ref, code and num. Renaming one means changing both places.
const char *kStyle = R"(
body{font-family:sans-serif;margin:24px auto;max-width:1100px;color:#1f2328;line-height:1.4}
h1.verdict{font-size:44px;margin:0;padding:18px 24px;border-radius:8px;color:#ffffff}
h1.pass{background:#1a7f37}h1.fail{background:#cf222e}
p.verdict{font-size:18px;margin:8px 0 24px}
h2{border-bottom:1px solid #d0d7de;padding-bottom:4px;margin-top:32px}
table{border-collapse:collapse;margin:8px 0}
th,td{border:1px solid #d0d7de;padding:4px 8px;text-align:left;vertical-align:top}
th{background:#f6f8fa}td.num{text-align:right;font-variant-numeric:tabular-nums}
td.pass{background:#dafbe1;font-weight:bold}td.fail{background:#ffebe9;font-weight:bold}
td.ref{background:#f6f8fa}code,td.code{font-family:monospace;word-break:break-all}
figure{margin:12px 0}
)";

std::string esc(const std::string &text) { return markupEscaped(text); }

// Only text is escaped. cls goes into the attribute as it is, so pass a class name from the code,
// not outside text.
std::string cell(const std::string &text, const std::string &cls = "") {
    return (cls.empty() ? "<td>" : "<td class=\"" + cls + "\">") + esc(text) + "</td>";
}

// The names are written without escaping, which suits the literals used here; htmlTable is the one
// for names from outside.
std::string header(std::initializer_list<const char *> names) {
    std::string out = "<tr>";
    for (const char *name : names) out += std::string("<th>") + name + "</th>";
    return out + "</tr>\n";
}

// format must take exactly one double. snprintf cuts a result longer than 47 characters instead of
// overrunning the buffer.
std::string fixed(double v, const char *format) {
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Answers "-" for an index past the inputs. Otherwise the input appears both as a number and as
// its bits, so the exact float can be reproduced.
std::string inputAt(const ReportContent &c, std::size_t i) {
    if (i >= c.u.size()) return "-";
    return "t=" + numberText(c.t[i]) + " u=" + numberText(c.u[i]) + " (" +
           qa::hex32(qa::floatBits(c.u[i])) + ")";
}

std::string comparedSection(const ReportContent &c) {
    std::string out = "<h2>What was compared</h2>\n<table>\n";
    for (const auto &[label, value] : c.compared)
        out += "<tr><th>" + esc(label) + "</th>" + cell(value) + "</tr>\n";
    return out + "</table>\n";
}

std::string verdictSection(const ReportContent &c) {
    std::string out =
        "<h2>Verdict per run</h2>\n<table>\n" +
        header({"mode", "target", "verdict", "steps", "wall [s]", "steps/s", "notes"});
    for (const ReportRow &row : c.rows) {
        // The reference is tested first, so the direct call gets the neutral colour whatever its
        // pass flag says.
        const std::string cls = row.reference ? "ref" : row.pass ? "pass" : "fail";
        out +=
            "<tr>" + cell(row.mode) + cell(row.target) + cell(row.status, cls) +
            "<td class=\"num\">" + std::to_string(row.y.size()) + "</td><td class=\"num\">" +
            fixed(row.wallSeconds, "%.4f") + "</td><td class=\"num\">" +
            (row.ran && row.wallSeconds > 0 ? fixed(row.y.size() / row.wallSeconds, "%.0f") : "-") +
            "</td>" + cell(row.note, "code") + "</tr>\n";
    }
    return out + "</table>\n";
}

// Lists, for each run that ran, the steps whose output bits differ from the direct call. The
// reference is skipped, as it would be compared with itself.
std::string mismatchSection(const ReportContent &c) {
    std::string out = "<h2>First mismatches</h2>\n";
    bool any = false;
    for (const ReportRow &row : c.rows) {
        if (!row.ran || row.reference) continue;
        std::string rows;
        std::size_t differing = 0;
        // Only the steps both sides have can be compared; a difference in length is reported on
        // its own below.
        const std::size_t common = std::min(row.y.size(), c.direct.size());
        for (std::size_t i = 0; i < common; ++i) {
            const std::uint32_t expected = qa::floatBits(c.direct[i]);
            const std::uint32_t actual = qa::floatBits(row.y[i]);
            // Comparing bits rather than floats makes 0.0 and -0.0 differ, and lets a NaN match a
            // NaN with the same bits, which == would not.
            if (expected == actual) continue;
            // Counting goes on after the limit: with 25 differing steps, ten rows are listed and
            // the heading still says 25.
            if (++differing > kMismatchesShown) continue;
            const double ulps = qa::floatUlpSignedDifference(row.y[i], c.direct[i]);
            // Where stepOf has no entry, the index itself is the step number.
            const long long step = i < c.stepOf.size() ? c.stepOf[i] : static_cast<long long>(i);
            rows +=
                "<tr><td class=\"num\">" + std::to_string(step) + "</td>" +
                cell(numberText(c.t[i])) +
                cell(numberText(c.u[i]) + " (" + qa::hex32(qa::floatBits(c.u[i])) + ")", "code") +
                cell(qa::hex32(expected) + " (" + numberText(c.direct[i]) + ")", "code") +
                cell(qa::hex32(actual) + " (" + numberText(row.y[i]) + ")", "code") +
                cell(std::isnan(ulps) ? "NaN" : fixed(ulps, "%.0f")) + "</tr>\n";
        }
        const bool lengthDiffers = row.y.size() != c.direct.size();
        // A run that matches on all common steps is still listed when its length differs.
        if (differing == 0 && !lengthDiffers) continue;
        any = true;
        out += "<h3>" + esc(row.label()) + ": " + std::to_string(differing) + " of " +
               std::to_string(common) + " steps differ</h3>\n";
        if (lengthDiffers)
            out += "<p>the run has " + std::to_string(row.y.size()) + " steps, the direct call " +
                   std::to_string(c.direct.size()) + "</p>\n";
        if (differing > 0) {
            out += "<table>\n" +
                   header({"step", "t", "u", "expected bits (direct)", "actual bits", "ULPs"}) +
                   rows + "</table>\n";
            if (differing > kMismatchesShown)
                out += "<p>the first " + std::to_string(kMismatchesShown) + " are shown</p>\n";
        }
    }
    // Reached with any still false also when no run but the reference ran.
    if (!any) out += "<p>none: every run that ran matches the direct call bit for bit</p>\n";
    return out;
}

// The direct call gets a row here too, since the yardstick is the exact function and not the
// reference.
std::string accuracySection(const ReportContent &c) {
    std::string out =
        "<h2>Accuracy against 2 sin(u) + 2 cos(u) in double</h2>\n<table>\n" +
        header({"mode", "target", "max abs error", "where", "max ULP error", "where"});
    for (const ReportRow &row : c.rows) {
        // Inputs and outputs are paired by index, so a run of another length gets a dash across
        // the four figure columns.
        if (!row.ran || row.y.size() != c.u.size()) {
            out += "<tr>" + cell(row.mode) + cell(row.target) + "<td colspan=\"4\">-</td></tr>\n";
            continue;
        }
        const qa::ErrorStats a = qa::accuracyAgainstExact(c.u, row.y);
        out += "<tr>" + cell(row.mode) + cell(row.target) + "<td class=\"num\">" +
               fixed(a.maxAbs, "%.7g") + "</td>" + cell(inputAt(c, a.maxAbsKey), "code") +
               "<td class=\"num\">" + fixed(a.maxUnits, "%.2f") + "</td>" +
               cell(inputAt(c, a.maxUnitsKey), "code") + "</tr>\n";
    }
    return out + "</table>\n";
}

std::string provenanceSection(const Provenance &p) {
    std::string out = "<h2>Provenance</h2>\n<table>\n";
    for (const auto &[label, value] : p.facts)
        out += "<tr><th>" + esc(label) + "</th>" + cell(value, "code") + "</tr>\n";
    out += "</table>\n<h3>Files (SHA-256)</h3>\n<table>\n" + header({"file", "path", "SHA-256"});
    for (const FileDigest &d : p.files) {
        out += "<tr>" + cell(d.file.role) + cell(d.file.path, "code") +
               cell(d.sha256.empty() ? d.error : d.sha256, d.sha256.empty() ? "fail" : "code") +
               "</tr>\n";
    }
    return out + "</table>\n";
}

}  // namespace

// body is inserted unescaped, so the caller must have escaped the texts inside it.
std::string reportPage(const std::string &title, bool pass, const std::string &verdict,
                       const std::string &body, const Provenance &provenance) {
    const std::string word = pass ? "PASS" : "FAIL";
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>" +
        esc(title) + ": " + word + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    out += "<h1 class=\"verdict " + std::string(pass ? "pass" : "fail") + "\" id=\"verdict\">" +
           word + "</h1>\n<p class=\"verdict\">" + esc(verdict) + "</p>\n";
    out += body;
    out += provenanceSection(provenance);
    return out + "</body>\n</html>\n";
}

std::string htmlTable(const std::vector<std::string> &names,
                      const std::vector<std::vector<std::string>> &rows) {
    std::string out = "<table>\n";
    if (!names.empty()) {
        out += "<tr>";
        for (const std::string &name : names) out += "<th>" + esc(name) + "</th>";
        out += "</tr>\n";
    }
    for (const auto &row : rows) {
        out += "<tr>";
        for (const std::string &text : row) out += cell(text);
        out += "</tr>\n";
    }
    return out + "</table>\n";
}

std::string reportHtml(const ReportContent &c, const Provenance &provenance) {
    std::string body = comparedSection(c) + verdictSection(c) + mismatchSection(c) +
                       accuracySection(c) + "<h2>Plots</h2>\n";
    // The plots go in as markup, because escaping them would show their source instead of the
    // picture.
    for (const std::string &svg : reportPlots(c)) body += "<figure>\n" + svg + "</figure>\n";
    return reportPage("qsim verify", c.pass, c.verdict, body, provenance);
}

std::filesystem::path htmlReportPath(const std::filesystem::path &dir) {
    return dir / "report.html";
}

std::optional<std::string> writeHtmlReport(const std::filesystem::path &dir,
                                           const ReportContent &content) {
    std::error_code ec;
    // An existing directory is not an error for create_directories, so a report can be written
    // again into the same place.
    std::filesystem::create_directories(dir, ec);
    if (ec) return "--report: cannot create '" + dir.string() + "': " + ec.message();
    // The files are digested now, at writing time, not when the runs took place.
    const std::string html = reportHtml(content, collectProvenance(content.files));
    return files::writeFileAtomically(htmlReportPath(dir), html);
}

int writeHtmlReportInto(const std::string &dir, const ReportContent &content) {
    // An empty dir means no report was asked for, which counts as success.
    if (dir.empty()) return kExitSuccess;
    if (auto e = writeHtmlReport(dir, content)) {
        log::error(*e);
        return kExitFailed;
    }
    std::printf("report: %s\n", htmlReportPath(dir).string().c_str());
    return kExitSuccess;
}

}  // namespace qsim::tool
