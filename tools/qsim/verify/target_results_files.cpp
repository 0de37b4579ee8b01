/* The files of qsim verify --targets. */
#include "target_results_files.h"

#include <cmath>

#include "junit_report.h"
#include "modes.h"
#include "summary_json.h"
#include "text_format.h"
#include "ulp.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
using json = nlohmann::ordered_json;

namespace {

// The status ignores the NaN policy: a NaN-only row is a "mismatch" even when accepted, and the
// separate accepted field tells the two apart. "failed" covers both a run that stopped early and
// one that never started.
const char *statusOf(const TargetRow &row) {
    if (!row.ran) return "failed";
    return row.verdict.kind == TargetVerdict::Kind::Identical ? "identical" : "mismatch";
}

// Separates what statusOf lumps together. The failed test must come first, since such a row has
// ran false too and would otherwise read "not run". A run that finished with a series of another
// length shares "incomplete" with one that stopped.
const char *differenceOf(const TargetRow &row) {
    if (row.failed) return "incomplete";
    if (!row.ran) return "not run";
    switch (row.verdict.kind) {
        case TargetVerdict::Kind::Identical:
            return "none";
        case TargetVerdict::Kind::NanOnly:
            return "nan-only";
        case TargetVerdict::Kind::Value:
            return "value";
        case TargetVerdict::Kind::Incomplete:
            break;
    }
    return "incomplete";
}

// The difference that decides the verdict: the first value difference, else the first NaN one.
const StepDifference *firstDifference(const TargetRow &row) {
    // The result points into the row's own example lists, so it is valid only while the row exists
    // unchanged. A value difference wins even over an earlier NaN one: NaN at step 3 and value at
    // step 9 give step 9.
    if (!row.ran) return nullptr;
    if (!row.verdict.valueFirst.empty()) return &row.verdict.valueFirst.front();
    if (!row.verdict.nanFirst.empty()) return &row.verdict.nanFirst.front();
    return nullptr;
}

// JSON has no notation for infinity or NaN, so these become null.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The input is written as text beside its bits, so an infinite or NaN u stays readable and exact
// where number() would reduce it to null.
json example(const StepDifference &d) {
    return {{"step", d.step},
            {"t", number(d.t)},
            {"u", numberText(d.u)},
            {"u_bits", qa::hex32(qa::floatBits(d.u))},
            {"expected_bits", qa::hex32(d.expected)},
            {"actual_bits", qa::hex32(d.actual)}};
}

json examples(const std::vector<StepDifference> &list) {
    json out = json::array();
    for (const StepDifference &d : list) out.push_back(example(d));
    return out;
}

// The first mismatch as the modes' summary has it; a series cut short is missing from the step
// where it ends.
json firstMismatch(const TargetResults &results, const TargetRow &row) {
    const bool shorter = row.y.size() < results.direct.size();
    // A difference within the common steps takes precedence, so an incomplete series that also
    // differs reports that step with missing false.
    if (const StepDifference *d = firstDifference(row)) {
        json first = example(*d);
        first["missing"] = false;
        first["extra"] = false;
        return first;
    }
    if (row.ran && row.verdict.kind == TargetVerdict::Kind::Incomplete) {
        // The count of compared steps is also the index of the first step that only one series
        // has: 7 outputs against 10 give k = 7, the eighth entry. stepIndex turns it into the step
        // number, or null where the index lies beyond its end.
        const std::size_t k = row.verdict.steps;
        const json step = k < results.stepIndex.size() ? json(results.stepIndex[k]) : json(nullptr);
        return {{"step", step}, {"missing", shorter}, {"extra", !shorter}};
    }
    // Becomes JSON null, for an identical row as well as for one that did not run to the end.
    return nullptr;
}

// Meant for a row that ran and was not accepted. If such a row has no stored difference, its
// series can only have the wrong length, which is why the last return speaks of output counts.
std::string failureText(const TargetResults &results, const TargetRow &row) {
    std::string text = row.label() + ": " + verdictText(row.verdict) + " against the direct call";
    if (const StepDifference *d = firstDifference(row))
        return text + "; first at step " + std::to_string(d->step) + " " + differenceText(*d);
    return text + "; the target returned " + std::to_string(row.y.size()) + " outputs for " +
           std::to_string(results.direct.size()) + " steps";
}

}  // namespace

// Values are matched to the field names by position alone, so a new field needs its value at the
// same place in the reference row and in the target rows.
qsim::matio::MatStructArray targetsSummaryStruct(const TargetResults &results) {
    qsim::matio::MatStructArray array;
    array.fields = {"mode",          "target",      "kind",         "status",
                    "difference",    "accepted",    "steps",        "nan_steps",
                    "value_steps",   "first_step",  "first_t",      "first_u",
                    "expected_bits", "actual_bits", "wall_seconds", "steps_per_second",
                    "error"};
    // The direct call is the reference and has no difference or timing of its own: step -1 and NAN
    // mark the empty cells.
    array.rows.push_back({std::string("direct"), std::string("host"), std::string("reference"),
                          std::string("reference"), std::string("none"), 1.0,
                          static_cast<double>(results.direct.size()), 0.0, 0.0, -1.0, NAN, NAN,
                          std::uint32_t{0}, std::uint32_t{0}, NAN, NAN, std::string()});
    for (const TargetRow &row : results.rows) {
        // Null when there is no difference to show. The first step is then -1, since 0 is a real
        // step, and that also tells the zero filled in for the bits from a genuine 0.0f pattern.
        const StepDifference *d = firstDifference(row);
        array.rows.push_back(
            {row.mode, row.target, row.kind, std::string(statusOf(row)),
             std::string(differenceOf(row)), results.accepted(row) ? 1.0 : 0.0,
             static_cast<double>(row.ran ? static_cast<std::int64_t>(row.y.size()) : row.steps),
             static_cast<double>(row.verdict.nanSteps), static_cast<double>(row.verdict.valueSteps),
             d ? static_cast<double>(d->step) : -1.0, d ? d->t : NAN,
             d ? static_cast<double>(d->u) : NAN, d ? d->expected : std::uint32_t{0},
             d ? d->actual : std::uint32_t{0}, row.wallSeconds, row.stepsPerSecond(), row.error});
    }
    return array;
}

// Hands the rows to the common verify report as if each were a mode, then replaces the verdict
// texts. A target goes in under its own name, because all PIL rows would otherwise share one mode
// name.
qa::VerifyReport targetsSeries(const TargetResults &results) {
    qa::ModeRun direct;
    direct.mode = "direct";
    direct.ok = true;
    direct.y = results.direct;
    std::vector<qa::ModeRun> runs;
    for (const TargetRow &row : results.rows) {
        qa::ModeRun run;
        run.mode = isTargetMode(row.mode) ? row.target : row.mode;
        run.ok = row.ran;
        run.error = row.error;
        run.y = row.y;
        run.wallSeconds = row.wallSeconds;
        runs.push_back(std::move(run));
    }
    qa::VerifyReport report =
        qa::makeVerifyReport(results.t, results.u, std::move(direct), std::move(runs));
    // The report's rows: the direct call, then the target rows in order.
    for (std::size_t k = 0; k < results.rows.size(); ++k) {
        // The direct call takes report row 0, so target row k is report row k + 1; this relies on
        // makeVerifyReport keeping the order of the runs.
        const TargetRow &row = results.rows[k];
        const bool acceptedDifference =
            results.accepted(row) && row.verdict.kind != TargetVerdict::Kind::Identical;
        // A row that did not finish keeps the verdict makeVerifyReport gave it, as there is no
        // comparison to describe.
        if (row.ran)
            report.rows[k + 1].verdict =
                verdictText(row.verdict) +
                (acceptedDifference ? ", accepted (--nan-policy any)" : "");
    }
    return report;
}

json targetsSummaryJson(const TargetResults &results) {
    json j = summaryHeader("verify");
    j["input"] = results.input.empty() ? "built-in stimulus" : results.input;
    j["steps"] = results.direct.size();
    // Guards front() and back(), which must not be called on an empty vector.
    j["start_time"] = results.t.empty() ? json(nullptr) : number(results.t.front());
    j["stop_time"] = results.t.empty() ? json(nullptr) : number(results.t.back());
    j["nan_policy"] = results.nanAny ? "any" : "exact";
    json rows = json::array();
    rows.push_back({{"mode", "direct"},
                    {"target", "host"},
                    {"kind", "reference"},
                    {"protocol", nullptr},
                    {"status", "reference"},
                    {"steps", results.direct.size()}});
    for (const TargetRow &row : results.rows) {
        json r;
        r["mode"] = row.mode;
        r["target"] = row.target;
        r["kind"] = row.kind;
        r["protocol"] = results.protocol;
        r["status"] = statusOf(row);
        r["difference"] = differenceOf(row);
        r["accepted"] = results.accepted(row);
        // A finished run reports the outputs it returned, an unfinished one the steps it made
        // before it stopped.
        r["steps"] = row.ran ? static_cast<std::int64_t>(row.y.size()) : row.steps;
        // Null means that nothing was compared, which a 0 would wrongly present as a match.
        r["mismatches"] =
            row.ran ? json(row.verdict.nanSteps + row.verdict.valueSteps) : json(nullptr);
        r["nan_steps"] = row.ran ? json(row.verdict.nanSteps) : json(nullptr);
        r["value_steps"] = row.ran ? json(row.verdict.valueSteps) : json(nullptr);
        r["first_mismatch"] = firstMismatch(results, row);
        r["nan_examples"] = examples(row.verdict.nanFirst);
        r["value_examples"] = examples(row.verdict.valueFirst);
        r["wall_seconds"] = row.wallSeconds;
        r["steps_per_second"] = row.stepsPerSecond();
        r["error"] = row.ran ? json(nullptr) : json(row.error);
        rows.push_back(r);
    }
    j["modes"] = rows;
    // Follows the NaN policy, unlike the status of each row: under "any" a NaN-only row says
    // "mismatch" while the whole can still say "agree".
    j["verdict"] = results.allAccepted() ? "agree" : "mismatch";
    j["verdict_text"] = targetsVerdictText(results);
    return j;
}

std::string targetsJunitXml(const TargetResults &results) {
    std::vector<JunitCase> cases;
    for (const TargetRow &row : results.rows) {
        JunitCase c{"qsim.verify." + row.target, row.mode, row.wallSeconds, {}, {}};
        // A run that did not finish is a JUnit error, and a finished one with an unaccepted
        // difference is a failure. An accepted NaN-only row gets neither text.
        if (!row.ran)
            c.error = row.label() + ": " + row.unfinishedText() + ": " + row.error;
        else if (!results.accepted(row))
            c.failure = failureText(results, row);
        cases.push_back(std::move(c));
    }
    return junitXml("qsim verify --targets: bit for bit against the direct call on the host",
                    cases);
}

}  // namespace qsim::tool
