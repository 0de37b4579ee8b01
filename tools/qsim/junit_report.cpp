/* JUnit XML of a verify run. */
#include "junit_report.h"

#include <cstdio>

#include "atomic_file.h"
#include "log.h"
#include "text_format.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
namespace {

// Text as XML character data or attribute value; bytes that cannot be shown are escaped first.
std::string xml(const std::string &text) {
    // The markup characters are replaced in one pass over the input, so the '&' of an entity just
    // written is not escaped again: a<b becomes a&lt;b. Both quote characters are replaced too,
    // because the result also goes inside quoted attributes.
    std::string out;
    for (char c : log::shown(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Fixed notation with six decimals, so 0.25 becomes 0.250000 and no exponent appears. snprintf
// keeps the text within the buffer.
std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", s);
    return text;
}

// Needs row.bits.first to be set, as it is dereferenced without a test; junitXml calls this just
// for rows whose run succeeded but whose bits are not identical.
std::string mismatchText(const qa::VerifyRow &row) {
    const qa::Mismatch &m = *row.bits.first;
    std::string text =
        std::to_string(row.bits.mismatches) + " of " + std::to_string(row.bits.expectedSteps) +
        " steps differ from the direct call; first at step " + std::to_string(m.index) +
        " t=" + qa::shortest(m.t) + " u=" + qa::shortest(m.u);
    // A step that one side lacks has no pair of values to compare, so the missing and extra cases
    // return before the bit patterns are printed.
    if (m.missing)
        return text + ": the run ended after " + std::to_string(row.bits.actualSteps) + " steps";
    if (m.extra) return text + ": the run has more steps than the input";
    // Hex patterns tell apart values that compare equal as numbers, such as 0.0 (0x00000000) and
    // -0.0 (0x80000000).
    return text + ": expected " + qa::hex32(m.expectedBits) + " actual " + qa::hex32(m.actualBits);
}

}  // namespace

std::string junitXml(const qa::VerifyReport &report) {
    // The totals stand in the opening tags, ahead of the test cases, so a first pass counts and a
    // second one writes. Both passes skip the reference rows; a filter changed in one must change
    // in the other, or the totals no longer match the cases listed.
    int tests = 0, failures = 0, errors = 0;
    double time = 0.0;
    for (const auto &row : report.rows) {
        if (row.reference) continue;
        ++tests;
        time += row.run.wallSeconds;
        // A run that did not finish well counts as an error and its bits are not looked at, so a
        // row adds to errors or to failures but not to both.
        if (!row.run.ok)
            ++errors;
        else if (!row.bits.identical())
            ++failures;
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"qsim verify\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" time=\"" +
           seconds(time) + "\">\n";
    // The single suite repeats the totals of the enclosing element.
    out += "  <testsuite name=\"qsim verify: bit for bit against the direct call\" tests=\"" +
           std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
           std::to_string(errors) + "\" time=\"" + seconds(time) + "\">\n";
    for (const auto &row : report.rows) {
        if (row.reference) continue;
        const std::string target = "host";
        out += "    <testcase classname=\"qsim.verify." + xml(target) + "\" name=\"" +
               xml(row.run.mode) + "\" time=\"" + seconds(row.run.wallSeconds) + "\"";
        // A passed case has no child elements, so its tag closes itself.
        if (row.run.ok && row.bits.identical()) {
            out += "/>\n";
            continue;
        }
        out += ">\n";
        if (!row.run.ok) {
            out += "      <error message=\"" + xml(row.run.error) + "\" type=\"run failed\"/>\n";
        } else {
            // The text is built unescaped and goes through xml() at each place it is used: as the
            // attribute and as the element's body.
            std::string text = mismatchText(row);
            out += "      <failure message=\"" + xml(text) + "\" type=\"mismatch\">" + xml(text) +
                   "</failure>\n";
        }
        out += "    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

// The document is complete in memory before the write begins.
std::optional<std::string> writeJunit(const std::string &path, const qa::VerifyReport &report) {
    return qsim::files::writeFileAtomically(path, junitXml(report));
}

}  // namespace qsim::tool
