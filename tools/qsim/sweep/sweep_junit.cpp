/* JUnit XML of a sweep. */
#include "sweep_junit.h"

#include <vector>

#include "junit_report.h"
#include "modes.h"
#include "text_format.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
namespace {

constexpr const char *kSuites = "qsim sweep";

// Gives bit patterns, not decimal values, so that a difference in NaN sign or payload stays
// visible.
std::string differenceText(const char *what, const TargetSweepDifference &d) {
    return std::string(what) + " at input " + qa::hex32(d.input) + ": expected " +
           qa::hex32(d.expected) + " actual " + qa::hex32(d.actual);
}

}  // namespace

// Builds one case per mode, in the report's order. A case gets an error, a failure or neither, and
// both strings stay empty for a mode that passes.
std::string sweepJunitXml(const qa::SweepReport &report) {
    std::vector<JunitCase> cases;
    for (const qa::SweepModeResult &mode : report.modes) {
        // "pil aarch64" is mode pil on target aarch64; the other modes run on the host.
        std::string name = mode.name, target = "host";
        // Only a name whose first word is a target mode is split; any other name with a space
        // stays whole and counts as run on the host. In "pil aarch64" the space is at 3, so the
        // target is the text from 4 on and the name is cut to "pil".
        if (const size_t space = name.find(' ');
            space != std::string::npos && isTargetMode(name.substr(0, space))) {
            // The target has to be copied out before the name is cut, as the cut drops it.
            target = name.substr(space + 1);
            name.resize(space);
        }
        JunitCase c{"qsim.sweep." + target, name, mode.wallSeconds, {}, {}};
        // An unfinished mode is an error even if it had already counted mismatches, because its
        // figures do not cover every input.
        if (!mode.ok) {
            c.error = mode.error;
        } else if (!mode.passes(report.nanOnlyAccepted)) {
            std::string text = std::to_string(mode.mismatches) + " of " +
                               std::to_string(mode.inputs) + " inputs differ from the direct call";
            // The example list may be empty, and then the text ends after the counts.
            if (!mode.first.empty()) {
                const qa::SweepMismatch &m = mode.first.front();
                text += "; first at input " + qa::hex32(m.inputBits) + " (index " +
                        std::to_string(m.index) + "): expected " + qa::hex32(m.expectedBits) +
                        " actual " + qa::hex32(m.actualBits);
            }
            c.failure = text;
        }
        cases.push_back(std::move(c));
    }
    return junitXml("qsim sweep: " + report.inputs + ", bit for bit against the direct call", cases,
                    kSuites);
}

std::string targetSweepJunitXml(const TargetSweepSetup &setup, const TargetSweepResult &result,
                                bool nanAccepted) {
    JunitCase c{"qsim.sweep." + setup.target, "pil", result.seconds, {}, {}};
    const std::string range = qa::hex32(setup.first) + ":" + qa::hex32(setup.last);
    if (!result.complete) {
        // The fallback keeps an incomplete sweep from leaving an empty error, which would look
        // like a pass.
        c.error = result.error.empty() ? std::string("the sweep did not complete") : result.error;
    } else if (result.value != 0 || (result.nanOnly != 0 && !nanAccepted)) {
        // Once the case fails, both kinds are counted, even if NaN-only differences are accepted:
        // 2 in value and 3 NaN-only of 1000 inputs read "5 of 1000".
        std::string text = std::to_string(result.value + result.nanOnly) + " of " +
                           std::to_string(result.inputs) + " inputs differ from the direct call (" +
                           std::to_string(result.value) + " in value, " +
                           std::to_string(result.nanOnly) + " in NaN sign or payload only)";
        // A value difference is the more serious finding, so it is quoted first; a NaN-only
        // example is quoted only when there is no value example.
        if (!result.valueExamples.empty())
            text += "; first " + differenceText("value difference", result.valueExamples.front());
        else if (!result.nanExamples.empty())
            text += "; first " + differenceText("NaN-only difference", result.nanExamples.front());
        c.failure = text;
    }
    return junitXml("qsim sweep --target " + setup.target + ": inputs " + range +
                        ", bit for bit against the direct call",
                    {c}, kSuites);
}

}  // namespace qsim::tool
