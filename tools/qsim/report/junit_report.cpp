/* JUnit XML of a verify run. */
#include "junit_report.h"

#include <cstdio>

#include "markup_text.h"
#include "result_stream.h"
#include "text_format.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
namespace {

// Plain decimal seconds with six places, never an exponent: 1.5 becomes "1.500000".
std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

// Dereferences row.bits.first unchecked, so it is only for a row whose comparison recorded a first
// mismatch.
std::string mismatchText(const qa::VerifyRow &row) {
    const qa::Mismatch &m = *row.bits.first;
    std::string text = std::to_string(row.bits.mismatches) + " of " +
                       std::to_string(row.bits.expectedSteps) +
                       " steps differ from the direct call; first at step " +
                       std::to_string(m.index) + " t=" + numberText(m.t) + " u=" + numberText(m.u);
    // A step that one side lacks has no pair of outputs to show, so both length cases return
    // before the bits are printed.
    if (m.missing)
        return text + ": the run ended after " + std::to_string(row.bits.actualSteps) + " steps";
    if (m.extra) return text + ": the run has more steps than the input";
    return text + ": expected " + qa::hex32(m.expectedBits) + " actual " + qa::hex32(m.actualBits);
}

}  // namespace

// Goes over the cases twice, because the totals stand in the opening tags, ahead of the cases
// themselves.
std::string junitXml(const std::string &suite, const std::vector<JunitCase> &cases,
                     const std::string &suites) {
    int failures = 0, errors = 0;
    double time = 0.0;
    for (const JunitCase &c : cases) {
        time += c.seconds;
        // Error is tested before failure, here and in the output below, so a case holding both
        // counts once, as an error, and the totals agree with the elements written.
        if (c.error)
            ++errors;
        else if (c.failure)
            ++failures;
    }
    // Shared by both opening tags, since the document holds a single suite and their totals are
    // equal.
    const std::string counts = "tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                               "\" time=\"" + seconds(time) + "\"";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"" + markupEscaped(suites) + "\" " + counts + ">\n";
    out += "  <testsuite name=\"" + markupEscaped(suite) + "\" " + counts + ">\n";
    for (const JunitCase &c : cases) {
        out += "    <testcase classname=\"" + markupEscaped(c.classname) + "\" name=\"" +
               markupEscaped(c.name) + "\" time=\"" + seconds(c.seconds) + "\"";
        // A passed case has no child element and closes itself.
        if (!c.error && !c.failure) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        if (c.error) {
            out +=
                "      <error message=\"" + markupEscaped(*c.error) + "\" type=\"run failed\"/>\n";
        } else {
            // The message is written twice, as attribute and as element text, so it is there for
            // readers that show only one of them.
            out += "      <failure message=\"" + markupEscaped(*c.failure) +
                   "\" type=\"mismatch\">" + markupEscaped(*c.failure) + "</failure>\n";
        }
        out += "    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

// Turns each compared row into a case; the reference gets none, having nothing to be compared
// with.
std::string junitXml(const qa::VerifyReport &report) {
    std::vector<JunitCase> cases;
    for (const auto &row : report.rows) {
        if (row.reference) continue;
        JunitCase c{"qsim.verify.host", row.run.mode, row.run.wallSeconds, {}, {}};
        // A run that did not complete is an error whatever its bits say; only a completed one can
        // fail on a mismatch.
        if (!row.run.ok)
            c.error = row.run.error;
        else if (!row.bits.identical())
            c.failure = mismatchText(row);
        cases.push_back(std::move(c));
    }
    return junitXml("qsim verify: bit for bit against the direct call", cases);
}

std::optional<std::string> writeJunit(const std::string &path, const std::string &xml) {
    return writeResultFile(path, xml);
}

}  // namespace qsim::tool
