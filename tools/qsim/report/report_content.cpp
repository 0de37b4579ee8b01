/*
 * Flattens the results of a verify run into the ReportContent that the report shows, either for
 * the modes on the host or for PIL targets. Both builders copy the time, input and direct-call
 * series, turn each result into a ReportRow with its status in words, and gather names for the
 * facts as they go. Both end in addCommonFacts, which appends the settings of the run and takes
 * over its file list, so each works on its own copy of ReportRun.
 */
#include "report_content.h"

#include "modes.h"
#include "number_text.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
namespace {

// Takes run by reference because it moves run.files into the content; a caller must not read that
// list afterwards.
void addCommonFacts(ReportContent &c, ReportRun &run, std::size_t compared) {
    c.compared.emplace_back("input", run.input.empty() ? "built-in stimulus" : run.input);
    c.compared.emplace_back("steps", std::to_string(run.steps) +
                                         " from t=" + numberText(run.sim.startTime) +
                                         " to t=" + numberText(run.sim.stopTime) + " s, step " +
                                         numberText(run.sim.stepSize) + " s");
    // Added only when some steps were left out: with 1000 steps run and 250 compared it reads "250
    // steps, where every block has a sample hit".
    if (compared != static_cast<std::size_t>(run.steps))
        c.compared.emplace_back(
            "compared at", std::to_string(compared) + " steps, where every block has a sample hit");
    c.compared.emplace_back("protocol", run.protocol);
    c.compared.emplace_back("reference",
                            "the model's output function called in qsim on the same "
                            "inputs (the direct call), compared bit for bit");
    // The input has to join the list before the move below; the built-in stimulus has no file to
    // list.
    if (!run.input.empty()) run.files.push_back({"input", run.input});
    c.files = std::move(run.files);
}

}  // namespace

ReportContent modesReportContent(const qa::VerifyReport &report, ReportRun run,
                                 const std::vector<int64_t> &compared) {
    ReportContent c;
    // Maps each step of the report to its step in the run, since the two numberings part once
    // steps are left out.
    c.stepOf.assign(compared.begin(), compared.end());
    c.pass = report.allAgree();
    c.t = report.t;
    c.u = report.u;
    c.direct = report.direct().run.y;
    std::string modes, failing;
    for (const qa::VerifyRow &row : report.rows) {
        ReportRow r;
        r.mode = row.run.mode;
        r.target = "host";
        r.reference = row.reference;
        r.ran = row.run.ok;
        r.pass = row.agrees();
        r.note = row.run.ok ? row.run.detail : row.run.error;
        r.y = row.run.y;
        r.wallSeconds = row.run.wallSeconds;
        // A failed run is tested first, so that its bits are never read as a result; the reference
        // is not compared with itself.
        if (!row.run.ok)
            r.status = "did not run";
        else if (row.reference)
            r.status = "reference";
        else if (row.bits.identical())
            r.status = "bit-identical";
        else
            r.status = "MISMATCH (" + std::to_string(row.bits.mismatches) + " steps)";
        // The reference stays out of both lists. With normal agreeing and sil off in 3 steps,
        // modes is "normal, sil" and failing is "sil: MISMATCH (3 steps)".
        if (!row.reference) {
            modes += (modes.empty() ? "" : ", ") + row.run.mode;
            if (!r.pass) failing += (failing.empty() ? "" : "; ") + row.run.mode + ": " + r.status;
        }
        c.rows.push_back(std::move(r));
    }
    c.verdict = c.pass ? "every mode (" + modes + ") is bit-identical to the direct call on " +
                             std::to_string(c.u.size()) + " steps"
                       : "not every mode matches the direct call bit for bit: " + failing;
    c.compared.emplace_back("modes", modes + ", each against the direct call");
    c.compared.emplace_back("target", "host");
    addCommonFacts(c, run, report.u.size());
    return c;
}

ReportContent targetsReportContent(const TargetResults &results, ReportRun run) {
    ReportContent c;
    c.pass = results.allAccepted();
    c.verdict = targetsVerdictText(results);
    c.t = results.t;
    c.u = results.u;
    c.direct = results.direct;
    c.stepOf.assign(results.stepIndex.begin(), results.stepIndex.end());
    // The direct call's output is held apart from results.rows, so its row is built by hand and
    // goes in first, which also gives it the first colour in the plots.
    ReportRow direct;
    direct.mode = "direct";
    direct.target = "host";
    direct.status = "reference";
    direct.reference = direct.ran = direct.pass = true;
    direct.note = "custom_output_fcn called in-process on the same inputs";
    direct.y = results.direct;
    c.rows.push_back(std::move(direct));
    std::string targets;
    for (const TargetRow &row : results.rows) {
        ReportRow r;
        r.mode = row.mode;
        r.target = row.target;
        r.ran = row.ran;
        r.pass = results.accepted(row);
        // A row that is neither run nor marked failed counts as not run.
        r.status = row.ran      ? verdictText(row.verdict)
                   : row.failed ? row.unfinishedText()
                                : "did not run";
        r.note = row.ran ? row.kind : row.error;
        r.y = row.y;
        r.wallSeconds = row.wallSeconds;
        // Only rows in a target mode name a target here.
        if (isTargetMode(row.mode)) targets += (targets.empty() ? "" : ", ") + row.target;
        c.rows.push_back(std::move(r));
    }
    c.compared.emplace_back("modes", "pil on each target, sil on the host for the step rate");
    c.compared.emplace_back("targets", targets);
    c.compared.emplace_back("NaN policy", results.nanAny ? "any (NaN sign and payload not compared)"
                                                         : "exact (NaN bits compared too)");
    addCommonFacts(c, run, results.u.size());
    return c;
}

}  // namespace qsim::tool
