/* qsim verify --targets. */
#include "verify_targets.h"

#include <chrono>
#include <cstdio>
#include <sstream>

#include "Quillet.h"
#include "host/engine.h"
#include "host/interrupt.h"
#include "host/xil/pil_targets.h"
#include "target_verdict.h"

namespace qsim::tool {
namespace {

// Runs the application in native SIL and then on each named PIL target with the same input, and
// judges the outputs against values from calling custom_output_fcn directly on the host.
// parseTargetList turns the option text into names the target table knows, and verifyTargets
// relies on that. verifyTargets first does the runs and keeps one row for each, then prints the
// table, the counts and the verdict from those rows. A failed run becomes a row with its error and
// the rest still go ahead, while an interrupt ends the command before the table is printed.
struct TargetRow {
    std::string name;
    std::string kind;
    bool ran = false;
    std::string error;
    TargetVerdict verdict;
    double stepsPerSecond = 0.0;
};

// Rounds to whole steps: 1234.6 becomes "1235".
std::string rate(double stepsPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", stepsPerSecond);
    return text;
}

}  // namespace

// Names keep the order given, and a repeated name stays repeated, so its target runs twice. After
// an error, targets may still hold the names accepted before the bad one.
std::optional<std::string> parseTargetList(const std::string &text,
                                           std::vector<std::string> &targets) {
    targets.clear();
    if (text == "all") {
        for (const auto &t : xil::targetTable()) targets.push_back(t.name);
        return std::nullopt;
    }
    std::stringstream list(text);
    std::string name;
    // Two commas in a row give an empty name, which is looked up like the others. A trailing comma
    // adds nothing, and an empty text gives no name at all, which the check after the loop
    // reports.
    while (std::getline(list, name, ',')) {
        if (!xil::findTarget(name))
            return "--targets: unknown target '" + name + "' (known: " + xil::targetNames() +
                   ", or all)";
        targets.push_back(name);
    }
    if (targets.empty()) return "--targets: no target named (give a list or all)";
    return std::nullopt;
}

int verifyTargets(const RunOptions &base, const std::vector<std::string> &targets, bool nanAny,
                  const InputSignal &perStep, const SimulationOptions &sim) {
    const size_t steps = perStep.single.size();
    const StepTimes stepTimes(sim);
    std::vector<double> t(steps);
    // These computed times serve until a run logs exactly one time per step; a log of another
    // length leaves t as it is.
    for (size_t k = 0; k < steps; ++k) t[k] = stepTimes.at(static_cast<int64_t>(k));
    std::vector<float> direct(steps);
    for (size_t k = 0; k < steps; ++k) direct[k] = custom_output_fcn(perStep.single[k]);

    // Native SIL first: the step rate the targets' rates compare with.
    std::vector<std::pair<std::string, std::string>> runs = {{"sil", ""}};
    for (const std::string &name : targets) runs.push_back({"pil", name});
    std::vector<TargetRow> rows;
    for (const auto &[mode, name] : runs) {
        // Each run starts from a fresh copy of base, so only the mode and the target differ
        // between rows.
        RunOptions opts = base;
        opts.mode = mode;
        opts.target = name;
        TargetRow row;
        row.name = mode == "sil" ? "sil (host)" : name;
        // The result of findTarget is dereferenced without a check, so the names must have passed
        // parseTargetList.
        row.kind = mode == "sil" ? "baseline" : xil::targetKindName(xil::findTarget(name)->kind);
        std::fprintf(stderr, "qsim verify: running %s ...\n", row.name.c_str());
        ModeRunResult result;
        if (auto error = runMode(opts, perStep, result)) {
            row.error = *error;
        } else {
            row.ran = true;
            // The step times as the engine logged them.
            if (result.log.time.size() == steps) t = result.log.time;
            std::vector<float> y(result.log.value.begin(), result.log.value.end());
            row.verdict = judgeTarget(t, perStep.single, direct, y);
            row.stepsPerSecond =
                result.wallSeconds > 0 ? static_cast<double>(result.steps) / result.wallSeconds : 0;
        }
        rows.push_back(std::move(row));
        // Tested after the row is stored, so the run under way finishes or fails first; the rows
        // gathered so far are then dropped unprinted.
        if (interruptRequested()) return interruptedStatus("verify");
    }

    std::printf(
        "qsim verify --targets: %zu steps from t=%g s, each target against the direct "
        "call on the host\n",
        steps, sim.startTime);
    std::printf("%-12s %-11s %-36s %10s  %s\n", "target", "kind", "verdict", "steps/s", "notes");
    // The native SIL row counts here too: if the baseline fails or differs, the command returns 1
    // even when the PIL targets match.
    bool allAccepted = true;
    for (const TargetRow &row : rows) {
        if (!row.ran) {
            std::printf("%-12s %-11s %-36s %10s  %s\n", row.name.c_str(), row.kind.c_str(),
                        "not run", "-", row.error.c_str());
            allAccepted = false;
            continue;
        }
        const TargetVerdict &v = row.verdict;
        std::string notes;
        // Only the first entry gets a prefix; NaN differences that follow value differences are
        // joined to them with a semicolon.
        for (const StepDifference &d : v.valueFirst)
            notes += (notes.empty() ? "first: " : "; ") + differenceText(d);
        for (const StepDifference &d : v.nanFirst)
            notes += (notes.empty() ? "NaN: " : "; ") + differenceText(d);
        std::printf("%-12s %-11s %-36s %10s  %s\n", row.name.c_str(), row.kind.c_str(),
                    verdictText(v).c_str(), rate(row.stepsPerSecond).c_str(), notes.c_str());
        const bool accepted = v.kind == TargetVerdict::Kind::Identical ||
                              (nanAny && v.kind == TargetVerdict::Kind::NanOnly);
        allAccepted = allAccepted && accepted;
    }
    // Counts rows, the baseline included. Identical rows are not counted, because the verdict
    // names only what deviates.
    size_t notRun = 0, nanOnly = 0, differ = 0, incomplete = 0;
    for (const TargetRow &row : rows) {
        if (!row.ran)
            ++notRun;
        else if (row.verdict.kind == TargetVerdict::Kind::NanOnly)
            ++nanOnly;
        else if (row.verdict.kind == TargetVerdict::Kind::Value)
            ++differ;
        else if (row.verdict.kind == TargetVerdict::Kind::Incomplete)
            ++incomplete;
    }
    std::string verdict;
    if (allAccepted) {
        verdict = nanAny && nanOnly > 0
                      ? "every target matches the direct call; " + std::to_string(nanOnly) +
                            " differ only in NaN sign or payload, accepted by --nan-policy any"
                      : "every target matches the direct call bit for bit";
    } else {
        verdict = "NOT every target matches the direct call bit for bit:";
        if (differ > 0) verdict += " " + std::to_string(differ) + " differ in value;";
        if (nanOnly > 0 && !nanAny)
            verdict += " " + std::to_string(nanOnly) +
                       " differ only in NaN sign or payload (--nan-policy any accepts those);";
        if (incomplete > 0)
            verdict += " " + std::to_string(incomplete) + " returned fewer outputs than steps;";
        if (notRun > 0) verdict += " " + std::to_string(notRun) + " not run;";
        // Each part above ends in a semicolon, so the last one is cut: two rows differing and one
        // not run give "... bit for bit: 2 differ in value; 1 not run".
        verdict.pop_back();
    }
    std::printf("verdict: %s\n", verdict.c_str());
    return allAccepted ? 0 : 1;
}

}  // namespace qsim::tool
