/* qsim verify --targets. */
#include "verify_targets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "Quillet.h"
#include "exit_status.h"
#include "host/engine.h"
#include "host/interrupt.h"
#include "host/xil/pil_targets.h"
#include "html_report.h"
#include "locations.h"
#include "log.h"
#include "modes.h"
#include "pil_setup.h"
#include "report_content.h"
#include "results_output.h"
#include "side_by_side_runs.h"
#include "step_selection.h"
#include "target_results.h"
#include "target_results_files.h"
#include "verify_files.h"
#include "verify_plot.h"

namespace qsim::tool {
namespace qa = qsim::analysis;
namespace {

// Whole steps per second for the table, rounded by printf: 1234.6 becomes "1235".
std::string rate(double stepsPerSecond) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", stepsPerSecond);
    return text;
}

// Prints one line per row in run order, native SIL first, and the overall verdict last. Rows that
// did not finish show their error in the notes column instead of differences.
void printTable(const TargetResults &results, const SimulationOptions &sim) {
    std::printf(
        "qsim verify --targets: %zu steps from t=%g s, each target against the direct "
        "call on the host\n",
        results.runSteps, sim.startTime);
    if (results.direct.size() != results.runSteps)
        std::printf(
            "qsim verify: compared at the %zu of %zu steps where the block has a sample "
            "hit\n",
            results.direct.size(), results.runSteps);
    std::printf("%-12s %-11s %-36s %10s  %s\n", "target", "kind", "verdict", "steps/s", "notes");
    for (const TargetRow &row : results.rows) {
        if (!row.ran) {
            // A rate is shown for a run that started and then failed. One marked as not failed
            // gets "-", as there is no rate to show.
            std::printf("%-12s %-11s %-36s %10s  %s\n", row.label().c_str(), row.kind.c_str(),
                        row.unfinishedText().c_str(),
                        row.failed ? rate(row.stepsPerSecond()).c_str() : "-", row.error.c_str());
            continue;
        }
        const TargetVerdict &v = row.verdict;
        // The prefix goes on the first note alone and the rest are joined with "; ". Two value
        // differences read "first: A; B", and NaN differences follow in the same list.
        std::string notes;
        for (const StepDifference &d : v.valueFirst)
            notes += (notes.empty() ? "first: " : "; ") + differenceText(d);
        for (const StepDifference &d : v.nanFirst)
            notes += (notes.empty() ? "NaN: " : "; ") + differenceText(d);
        std::printf("%-12s %-11s %-36s %10s  %s\n", row.label().c_str(), row.kind.c_str(),
                    verdictText(v).c_str(), rate(row.stepsPerSecond()).c_str(), notes.c_str());
    }
    std::printf("verdict: %s\n", targetsVerdictText(results).c_str());
    std::fflush(stdout);
}

// The result files, the plot, the JSON summary and the JUnit report that were asked for; 0 when
// each was written.
int writeOutputs(const TargetResults &results, const TargetOutputs &outputs,
                 const SimulationOptions &sim, std::vector<UsedFile> files) {
    // Starts as success and is only ever replaced by a failure in the later steps, so a JSON
    // summary that is written does not hide a plot or CSV that was not.
    int status = kExitSuccess;
    if (outputs.dir) {
        const qa::VerifyReport series = targetsSeries(results);
        status = writeResults(
            *outputs.dir,
            [&] {
                return qa::writeVerifyFiles(*outputs.dir, series, targetsSummaryStruct(results));
            },
            [&] { return qa::writeVerifyPlot(*outputs.dir, series, qa::DifferencePanels::PerRow); },
            outputs.noPlot);
    }
    if (writeVerifyReports(
            outputs.json, [&] { return targetsSummaryJson(results); }, outputs.junit,
            [&] { return targetsJunitXml(results); }) != 0)
        status = kExitFailed;
    if (!outputs.report.empty()) {
        // files is moved into the report's facts, which is why this comes last.
        ReportRun run{results.input, results.protocol, sim,
                      static_cast<long long>(results.runSteps), std::move(files)};
        if (writeHtmlReportInto(outputs.report, targetsReportContent(results, std::move(run))) != 0)
            status = kExitFailed;
    }
    return status;
}

}  // namespace

std::optional<std::string> parseTargetList(const std::string &text,
                                           std::vector<std::string> &targets) {
    // The list is split at commas and each name must match the table exactly, without trimming, so
    // a space after a comma belongs to the name. Order and repeats are kept: "a,a" gives two
    // entries. On an unknown name the targets found before it stay in the vector, so the caller
    // must drop it on error.
    targets.clear();
    if (text == "all") {
        for (const auto &t : xil::targetTable()) targets.push_back(t.name);
        return std::nullopt;
    }
    std::stringstream list(text);
    std::string name;
    while (std::getline(list, name, ',')) {
        if (!xil::findTarget(name))
            return "--targets: unknown target '" + name + "' (known: " + xil::targetNames() +
                   ", or all)";
        targets.push_back(name);
    }
    if (targets.empty()) return "--targets: no target named (give a list or all)";
    return std::nullopt;
}

// Makes the direct call once, runs native SIL and the targets as child processes, then judges each
// row against the direct outputs. The names must come from parseTargetList, because the table
// lookup for a row's kind is dereferenced without a check. perStep holds one sample per step, and
// compared holds indices into it.
int verifyTargets(const RunOptions &base, const std::vector<std::string> &targets, bool nanAny,
                  const InputSignal &perStep, const SimulationOptions &sim,
                  const std::vector<int64_t> &compared, const TargetOutputs &outputs) {
    const size_t steps = perStep.single.size();
    TargetResults results;
    results.input = base.input;
    results.protocol = xil::protocolName(base.xil.protocol);
    results.nanAny = nanAny;
    results.runSteps = steps;
    results.stepIndex = compared;
    // u, t, direct and later each row's y hold the compared steps alone, in the same order, so one
    // index fits them all.
    results.u = atSteps(perStep.single, compared);
    const StepTimes stepTimes(sim);
    for (int64_t k : compared) results.t.push_back(stepTimes.at(k));
    for (float u : results.u) results.direct.push_back(custom_output_fcn(u));

    // What each run used, for the report's provenance.
    const std::vector<std::string> dirs = searchDirs(base.pluginDir);
    std::vector<UsedFile> files;
    auto addPrograms = [&](const std::string &mode, const std::string &name) {
        if (!isTargetMode(mode)) {
            files.push_back({"XIL application (host)", findNativeXilProgram(dirs).value_or("")});
            return;
        }
        auto target = resolvePilTarget(name, dirs);
        if (!target.ok()) return;  // the row says why it did not run
        const xil::PilTarget &t = target.value();
        files.push_back({"XIL application (" + name + ")", t.program});
        if (!t.emulator.empty()) files.push_back({"emulator (" + name + ")", t.emulator});
    };

    // Native SIL first: the step rate the targets' rates compare with. The runs go side by
    // side, each in a child qsim of its own.
    std::vector<SideBySideRun> runs;
    std::vector<TargetRow> rows;
    // Adds the run and its table row together, so that runs[i], rows[i] and later outcomes[i]
    // speak of the same target. Nothing may be added to one list without the other.
    auto addRun = [&](const std::string &mode, const std::string &name) {
        SideBySideRun run;
        run.options = base;
        run.options.mode = mode;
        run.options.target = isTargetMode(mode) ? name : "";
        TargetRow row;
        row.mode = mode;
        row.target = name;
        row.kind =
            !isTargetMode(mode) ? "baseline" : xil::targetKindName(xil::findTarget(name)->kind);
        run.label = row.label();
        runs.push_back(std::move(run));
        rows.push_back(std::move(row));
    };
    addRun("sil", "host");
    for (const std::string &name : targets) addRun("pil", name);
    // hardware_concurrency may return 0 when the number is unknown, and the maximum turns that
    // into one run at a time. With 8 cores and 3 targets there are 4 runs, so together is 4.
    const unsigned limit = std::max(1u, std::thread::hardware_concurrency());
    const unsigned together = std::min<unsigned>(limit, static_cast<unsigned>(runs.size()));
    using Clock = std::chrono::steady_clock;
    // One start time per run, sized up front, so that each callback touches just its own element.
    std::vector<Clock::time_point> startedAt(runs.size());
    auto started = [&](size_t i) {
        log::info("verify: running " + runs[i].label + " ...");
        startedAt[i] = Clock::now();
    };
    // A run that took a second or more says so as a progress report would at its end.
    auto ended = [&](size_t i) {
        const double seconds = std::chrono::duration<double>(Clock::now() - startedAt[i]).count();
        if (seconds >= 1.0 && log::enabled(log::Level::Info)) {
            std::fprintf(stderr, "%s\n",
                         qa::Progress::describe("verify " + runs[i].label, steps, steps, seconds, 0)
                             .c_str());
            std::fflush(stderr);
        }
    };
    std::vector<SideBySideResult> outcomes = runSideBySide(runs, perStep, limit, started, ended);
    // A stop request returns before any row is judged, so no table is printed and no result file
    // is written.
    if (interruptRequested()) return interruptedStatus("verify");
    for (size_t i = 0; i < runs.size(); ++i) {
        TargetRow &row = rows[i];
        SideBySideResult &outcome = outcomes[i];
        files.push_back(
            {"plug-in of sil and pil", findModePlugin(row.mode, base.pluginDir).value_or("")});
        addPrograms(row.mode, row.target);
        // Three outcomes are told apart: the run gave an error, it ended without one but logged
        // the wrong number of steps, or it is complete. The last alone sets ran and gets a
        // verdict, since atSteps and the comparison need a value for every step.
        if (!outcome.error.empty()) {
            row.error = outcome.error;
            row.failed = outcome.run.started;
            row.steps = outcome.run.steps;
            row.wallSeconds = outcome.run.wallSeconds;
        } else if (outcome.run.log.value.size() != steps) {
            row.error = "the run logged " + std::to_string(outcome.run.log.value.size()) + " of " +
                        std::to_string(steps) + " steps";
        } else {
            row.ran = true;
            const ModeRunResult &result = outcome.run;
            // The step times as the engine logged them.
            if (result.log.time.size() == steps) results.t = atSteps(result.log.time, compared);
            for (double y : atSteps(result.log.value, compared))
                row.y.push_back(static_cast<float>(y));
            // judgeTarget counts along the compared steps, so its examples are translated to steps
            // of the run afterwards. With compared = {0, 2, 4}, an example at 1 becomes step 2.
            // This must happen once per row, or the index would be looked up twice.
            row.verdict = judgeTarget(results.t, results.u, results.direct, row.y);
            // The examples by their step in the run.
            for (auto *list : {&row.verdict.nanFirst, &row.verdict.valueFirst})
                for (StepDifference &d : *list) d.step = static_cast<size_t>(compared[d.step]);
            row.steps = result.steps;
            row.wallSeconds = result.wallSeconds;
        }
        // Rows are added in the order they were set up, whichever child ended first.
        results.rows.push_back(std::move(row));
    }

    printTable(results, sim);
    // Rates taken side by side share the machine, so the note appears only when more than one run
    // could be active at a time.
    if (together > 1)
        log::info("verify: steps/s measured with up to " + std::to_string(together) +
                  " runs side by side on " + std::to_string(limit) +
                  " cores: each rate under that load (--targets NAME runs one beside sil)");
    files.push_back({"transport library", findTransportLibrary(dirs).value_or("")});
    const int written = writeOutputs(results, outputs, sim, std::move(files));
    // Success needs an accepted verdict for the results as a whole and every requested output
    // written.
    return results.allAccepted() && written == 0 ? kExitSuccess : kExitFailed;
}

}  // namespace qsim::tool
