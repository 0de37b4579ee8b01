/* The --json summaries. */
#include "summary_json.h"

#include <ctime>

#include "log.h"
#include "modes.h"
#include "result_stream.h"
#include "text_format.h"
#include "ulp.h"
#include "version_info.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
using json = nlohmann::ordered_json;

namespace {

// The one copy of the command line, shared by setCommandLine and commandLine. As a local static it
// is built on first use, so no order of initialisation between source files matters.
std::vector<std::string> &storedCommandLine() {
    static std::vector<std::string> line;
    return line;
}

// A number, or null where there is none (NaN, infinities: JSON has no such numbers).
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// Describes the input at one step, or gives null when the step lies past the inputs. The bits
// stand beside the decimal text so that the exact float can be restored from them.
json inputAt(const qa::VerifyReport &report, std::uint64_t step) {
    if (step >= report.u.size()) return nullptr;
    return {{"step", step},
            {"t", number(report.t[step])},
            {"u", numberText(report.u[step])},
            {"u_bits", qa::hex32(qa::floatBits(report.u[step]))}};
}

// A failure is tested first, so a reference that did not run is reported as "failed" and the
// comparison of a failed run is never consulted.
const char *status(const qa::VerifyRow &row) {
    if (!row.run.ok) return "failed";
    if (row.reference) return "reference";
    return row.bits.identical() ? "identical" : "mismatch";
}

}  // namespace

std::string utcTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The reentrant form fills our own struct instead of a shared static one.
    gmtime_r(&now, &utc);
    // The text takes 20 characters and its terminator for a four-digit year, so 32 leaves room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Copies the arguments and replaces whatever was stored. Call it before a summary or report is
// made, or their command line is empty.
void setCommandLine(int argc, char **argv) { storedCommandLine().assign(argv, argv + argc); }

const std::vector<std::string> &commandLine() { return storedCommandLine(); }

// The ordered JSON type keeps keys in the order they are added, so these come first and each
// summary appends its own figures behind them.
json summaryHeader(const std::string &command) {
    const VersionInfo &v = versionInfo();
    return {{"schema", "qsim-summary"},  {"schema_version", kSummarySchemaVersion},
            {"command", command},        {"qsim", {{"version", v.version}, {"commit", v.commit}}},
            {"created", utcTimestamp()}, {"command_line", commandLine()}};
}

json runSummary(const RunFigures &run) {
    json j = summaryHeader("run");
    j["mode"] = run.mode;
    j["target"] = "host";
    // Empty strings mean "none" in RunFigures and become null, except for the input, where empty
    // stands for the built-in stimulus.
    j["protocol"] = run.protocol.empty() ? json(nullptr) : json(run.protocol);
    j["input"] = run.input.empty() ? json("built-in stimulus") : json(run.input);
    j["output"] = run.output.empty() ? json(nullptr) : json(run.output);
    j["start_time"] = run.startTime;
    j["stop_time"] = run.stopTime;
    j["step"] = run.stepSize;
    j["steps"] = run.steps;
    j["started"] = run.started;
    j["wall_seconds"] = run.wallSeconds;
    // A run that took no measurable time, or never started, gives 0 instead of a division by zero;
    // 1000 steps in 0.5 s give 2000.
    j["steps_per_second"] = run.wallSeconds > 0 ? run.steps / run.wallSeconds : 0.0;
    // The presence of the error alone decides the status, even if its text is empty.
    j["status"] = run.error ? "failed" : "ok";
    j["error"] = run.error ? json(*run.error) : json(nullptr);
    return j;
}

json verifySummary(const qa::VerifyReport &report, const std::string &input,
                   const std::string &protocol) {
    json j = summaryHeader("verify");
    j["input"] = input.empty() ? "built-in stimulus" : input;
    j["steps"] = report.u.size();
    // The times are those of the first and last step in the report. With no steps they are null,
    // as front and back need at least one element.
    j["start_time"] = report.t.empty() ? json(nullptr) : number(report.t.front());
    j["stop_time"] = report.t.empty() ? json(nullptr) : number(report.t.back());
    json rows = json::array();
    for (const auto &row : report.rows) {
        json r;
        r["mode"] = row.run.mode;
        r["target"] = "host";
        // The protocol is named only for XIL modes that do not run on a target; the other modes
        // get null.
        r["protocol"] =
            isXilMode(row.run.mode) && !isTargetMode(row.run.mode) ? json(protocol) : json(nullptr);
        r["status"] = status(row);
        r["steps"] = row.run.y.size();
        // Null rather than 0 for a failed run, so that it cannot be taken for one without
        // mismatches.
        r["mismatches"] = row.run.ok ? json(row.bits.mismatches) : json(nullptr);
        r["first_mismatch"] = nullptr;
        if (row.run.ok && row.bits.first) {
            const qa::Mismatch &m = *row.bits.first;
            json first = inputAt(report, m.index);
            // A mismatch may lie past the inputs: with 100 inputs, index 100 has no input to show,
            // so only the step and the time kept in the mismatch are given.
            if (first.is_null()) first = {{"step", m.index}, {"t", number(m.t)}};
            first["expected_bits"] = qa::hex32(m.expectedBits);
            first["actual_bits"] = qa::hex32(m.actualBits);
            first["missing"] = m.missing;
            first["extra"] = m.extra;
            r["first_mismatch"] = first;
        }
        r["wall_seconds"] = row.run.wallSeconds;
        r["steps_per_second"] = row.stepsPerSecond();
        r["error"] = row.run.ok ? json(nullptr) : json(row.run.error);
        r["detail"] = row.run.detail;
        // Without a counted step there is no largest error, and the keys that say where it
        // occurred would point nowhere.
        if (row.run.ok && row.accuracy.count > 0) {
            r["accuracy"] = {{"max_abs_error", number(row.accuracy.maxAbs)},
                             {"max_abs_error_at", inputAt(report, row.accuracy.maxAbsKey)},
                             {"max_ulp_error", number(row.accuracy.maxUnits)},
                             {"max_ulp_error_at", inputAt(report, row.accuracy.maxUnitsKey)}};
        } else {
            r["accuracy"] = nullptr;
        }
        rows.push_back(r);
    }
    j["modes"] = rows;
    j["verdict"] = report.allAgree() ? "agree" : "mismatch";
    return j;
}

json sweepSummary(const qa::SweepReport &report) {
    json j = summaryHeader("sweep");
    j["inputs"] = report.inputs;
    j["wall_seconds"] = report.wallSeconds;
    json modes = json::array();
    // Shared by the modes and the direct call, which differ only in the status passed in, so both
    // have the same fields.
    auto mode = [](const qa::SweepModeResult &m, const char *status) {
        json first = json::array();
        for (const auto &mm : m.first) {
            first.push_back({{"input_index", mm.index},
                             {"input_bits", qa::hex32(mm.inputBits)},
                             {"expected_bits", qa::hex32(mm.expectedBits)},
                             {"actual_bits", qa::hex32(mm.actualBits)}});
        }
        return json{{"mode", m.name},
                    {"target", "host"},
                    {"status", status},
                    {"inputs", m.inputs},
                    {"mismatches", m.mismatches},
                    {"counts",
                     {{"identical", m.inputs - m.mismatches},
                      {"nan_only", m.nanOnly},
                      {"value", m.valueMismatches()}}},
                    {"threads", m.threads},
                    {"pass_seconds", m.wallSeconds},
                    {"busy_seconds", m.busySeconds},
                    {"rate", m.rate()},
                    {"per_core_rate", m.perCoreRate()},
                    {"path", m.path},
                    {"error", m.ok ? json(nullptr) : json(m.error)},
                    {"first_mismatches", first}};
    };
    for (const auto &m : report.modes)
        modes.push_back(mode(m, !m.ok ? "failed" : m.mismatches ? "mismatch" : "identical"));
    j["modes"] = modes;
    j["direct"] = mode(report.direct, "reference");
    // From strictest to loosest: "nan-only" is reached only when not everything is identical and
    // the report still passes.
    j["verdict"] = report.allIdentical() ? "identical" : report.allPass() ? "nan-only" : "mismatch";
    j["nan_policy"] = report.nanOnlyAccepted ? "any" : "exact";
    return j;
}

// Each routine brings its own unit and its own way to write an input, so max_error has to be read
// together with "unit", and the positions are text instead of steps.
json accuracySummary(const std::vector<qa::RoutineAccuracy> &results, double wallSeconds,
                     unsigned threads) {
    json j = summaryHeader("accuracy");
    j["wall_seconds"] = wallSeconds;
    j["threads"] = threads;
    json routines = json::array();
    for (const auto &r : results) {
        routines.push_back({{"routine", r.name},
                            {"unit", r.unit()},
                            {"domain", r.domain},
                            {"inputs", r.stats.count},
                            {"max_abs_error", number(r.stats.maxAbs)},
                            {"max_abs_error_at", r.inputText(r.stats.maxAbsKey)},
                            {"max_error", number(r.stats.maxUnits)},
                            {"max_error_at", r.inputText(r.stats.maxUnitsKey)}});
    }
    j["routines"] = routines;
    return j;
}

namespace {

// JSON text is UTF-8: names from outside (a path, the command line) that are not, have their
// stray bytes written as \xNN, as qsim's messages show them.
void makeValidUtf8(json &value) {
    // Walks arrays and objects down to their strings and rewrites those in place. Numbers,
    // booleans and nulls stay as they are, and so do the keys of objects, since the loop visits
    // only their values.
    if (value.is_string()) {
        value = log::validUtf8(value.get_ref<const std::string &>());
    } else if (value.is_structured()) {
        for (auto &item : value) makeValidUtf8(item);
    }
}

}  // namespace

std::optional<std::string> writeSummary(const std::string &path, const json &summary) {
    // Works on a copy because the summary is const. The cleaning has to come before dump, which by
    // default throws on a string that is not valid UTF-8.
    json text = summary;
    makeValidUtf8(text);
    return writeResultFile(path, text.dump(2) + "\n");
}

}  // namespace qsim::tool
