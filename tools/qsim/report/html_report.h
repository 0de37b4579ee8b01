/* --report DIR: one self-contained HTML file (DIR/report.html) that a reviewer can file: the
 * verdict at the top, what was compared, the verdict per row, the first mismatches, the accuracy
 * against the exact function, the plots as inline SVG and the provenance. No network, no
 * external style or script; every text from outside is escaped. */
#ifndef QUILLET_TOOLS_QSIM_HTML_REPORT_H
#define QUILLET_TOOLS_QSIM_HTML_REPORT_H

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modes.h"
#include "report_provenance.h"

namespace qsim::tool {

// One compared run: a mode, or a target.
struct ReportRow {
    std::string mode;        // "direct", "normal", "modelref", "sil", "pil"
    std::string target;      // "host" or the target's name
    std::string status;      // as the table says it: "bit-identical", "MISMATCH", ...
    bool pass = false;       // what the verdict counts it as
    bool reference = false;  // the direct call, the others are compared with
    bool ran = false;        // y holds its outputs
    std::string note;        // how it ran, or why it did not
    std::vector<float> y;    // one output per step
    double wallSeconds = 0.0;

    // "normal", "sil", "pil aarch64": the mode, and the target unless the mode runs on the host.
    std::string label() const { return isTargetMode(mode) ? mode + " " + target : mode; }
};

struct ReportContent {
    bool pass = false;
    std::string verdict;                                        // one sentence under PASS or FAIL
    std::vector<std::pair<std::string, std::string>> compared;  // what was compared: label, value
    std::vector<double> t;                                      // step times
    std::vector<float> u;                                       // step inputs
    std::vector<float> direct;      // the reference outputs the rows are compared with
    std::vector<long long> stepOf;  // the run's step of each compared one (empty: the same)
    std::vector<ReportRow> rows;
    std::vector<UsedFile> files;  // whose SHA-256 the provenance lists
};

// The document.
std::string reportHtml(const ReportContent &content, const Provenance &provenance);

// A page of the reports' kind: the verdict in large (PASS or FAIL) with its sentence, the body's
// sections (HTML), then the provenance. The title and the verdict are escaped here.
std::string reportPage(const std::string &title, bool pass, const std::string &verdict,
                       const std::string &body, const Provenance &provenance);
// A table of texts, each escaped, under a header row of names (none when names is empty).
std::string htmlTable(const std::vector<std::string> &names,
                      const std::vector<std::vector<std::string>> &rows);

// DIR/report.html, DIR created if missing, written whole or not at all; nullopt or the reason.
std::optional<std::string> writeHtmlReport(const std::filesystem::path &dir,
                                           const ReportContent &content);

// When dir is not empty: the report written there, and its path said on standard output; 0,
// or 1 after saying on standard error why it could not be written.
int writeHtmlReportInto(const std::string &dir, const ReportContent &content);

// The file that writeHtmlReport writes in dir.
std::filesystem::path htmlReportPath(const std::filesystem::path &dir);

}  // namespace qsim::tool

#endif
