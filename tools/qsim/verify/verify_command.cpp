/* qsim verify. */
#include "verify_command.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "Quillet.h"
#include "deferred_options.h"
#include "exit_status.h"
#include "file_checks.h"
#include "fmu_mode.h"
#include "host/engine.h"
#include "host/interrupt.h"
#include "html_report.h"
#include "input_span.h"
#include "junit_report.h"
#include "locations.h"
#include "log.h"
#include "modes.h"
#include "number_text.h"
#include "output_dir.h"
#include "report_content.h"
#include "result_stream.h"
#include "results_output.h"
#include "run_command.h"
#include "signal_files.h"
#include "step_selection.h"
#include "stimulus.h"
#include "summary_json.h"
#include "verify_files.h"
#include "verify_plot.h"
#include "verify_report.h"
#include "verify_targets.h"
#include "xil_options.h"

namespace qsim::tool {

namespace qa = qsim::analysis;

namespace {

// The input as one sample per step, so that every mode and the direct call see exactly the same
// value at each step, held as the engine holds it.
InputSignal perStepInput(const InputSignal &input, const SimulationOptions &sim, int64_t steps) {
    // An empty input gives an empty signal, because there would be no sample to index in the loop
    // below. Otherwise both vectors grow together, so value[k] and single[k] belong to the same
    // step k and the length equals steps.
    InputSignal out;
    if (input.value.empty()) return out;
    const StepTimes times(sim);
    // The hold is asked once per step in rising order. Several steps may get the same index, and
    // then the same input sample is repeated in the output.
    HeldInput held(input, sim.stepSize);
    for (int64_t k = 0; k < steps; ++k) {
        const size_t idx = held.sampleAt(k, times.at(k));
        out.value.push_back(input.value[idx]);
        out.single.push_back(input.single[idx]);
    }
    return out;
}

// The steps at which every run's block has a sample hit: the blocks register their own sample
// times, and a step between two hits of a block shows its held output, not a computed one.
// Answers the usage error for a step that a block's sample time cannot run on.
std::optional<std::string> comparedSteps(const std::vector<RunOptions> &runs, int64_t steps,
                                         std::vector<int64_t> &compared) {
    // Every step starts as a candidate and each run can only strike steps out. With four steps,
    // hits of 1,1,1,1 in one run and 1,0,1,0 in another leave steps 0 and 2.
    std::vector<bool> everyHit(static_cast<size_t>(steps), true);
    for (const RunOptions &opts : runs) {
        ModeTiming timing = probeModeTiming(opts, steps);
        // The first misfit ends the probing and leaves compared as the caller passed it, so the
        // list must not be used when an error comes back.
        if (timing.misfit) {
            return stepMisfitText(opts, *timing.misfit);
        }
        // A hit list of another length cannot be matched step by step, and indexing it with k
        // could run past its end. Such a run narrows nothing.
        if (timing.hits.size() != everyHit.size()) continue;  // its run reports why
        for (size_t k = 0; k < everyHit.size(); ++k) everyHit[k] = everyHit[k] && timing.hits[k];
    }
    // The result replaces whatever the vector held and comes out in rising step order. It is empty
    // when the runs share no hit, so users of the list must cope with zero compared steps.
    compared.clear();
    for (size_t k = 0; k < everyHit.size(); ++k) {
        if (everyHit[k]) compared.push_back(static_cast<int64_t>(k));
    }
    return std::nullopt;
}

// base in each of the modes (a PIL mode on the host target: every target runs the same block).
std::vector<RunOptions> inModes(const RunOptions &base, const std::vector<std::string> &modes) {
    std::vector<RunOptions> runs;
    for (const std::string &mode : modes) {
        // Each entry is a full copy of base, so the step, times and plug-in folder that are probed
        // are the ones the real runs use.
        RunOptions opts = base;
        opts.mode = mode;
        if (isTargetMode(mode)) opts.target = "host";
        runs.push_back(opts);
    }
    return runs;
}

// Runs one mode over the whole per-step input and keeps its outputs at the compared steps. A
// failure comes back inside the ModeRun, with error set and no outputs added, so the caller can go
// on with the next mode. files gains one entry per call, whether or not the run succeeded.
qa::ModeRun runOneMode(const RunOptions &base, const char *mode, const InputSignal &input,
                       const std::vector<int64_t> &compared, std::vector<UsedFile> &files) {
    RunOptions opts = base;
    opts.mode = mode;
    qa::ModeRun run;
    run.mode = mode;
    log::info(std::string("verify: running ") + mode + " ...");
    ModeRunResult result;
    // The progress total is the length of the input, which perStepInput has made one sample per
    // step. The pointer may be null, hence the check before finish().
    auto progress =
        runProgress(std::string("verify ") + mode, static_cast<int64_t>(input.value.size()));
    auto error = runMode(opts, input, result, progress.get());
    if (progress) progress->finish();
    // Recorded before the error check, so that the plug-in of a failed run is listed too. Without
    // a provenance text the entry is named after the mode.
    files.push_back(
        {result.provenance.empty() ? std::string("plug-in of ") + mode : result.provenance,
         result.pluginPath});
    // The time spent is kept even for a run that failed.
    if (error) {
        run.error = *error;
        run.wallSeconds = result.wallSeconds;
        return run;
    }
    run.ok = true;
    run.wallSeconds = result.wallSeconds;
    run.detail =
        (result.provenance.empty() ? "plug-in " : result.provenance + " ") + result.pluginPath;
    // The protocol is named for XIL modes that are not target modes, as an addition to the plug-in
    // text set just above.
    if (isXilMode(mode) && !isTargetMode(mode))
        run.detail += std::string(", protocol ") + xil::protocolName(opts.xil.protocol);
    // The mode ran on every step, but y takes the compared ones alone, so y[i] belongs to
    // compared[i]. The log's doubles are narrowed to float here, before anything is compared.
    for (double v : atSteps(result.log.value, compared)) run.y.push_back(static_cast<float>(v));
    return run;
}

// The folder and files verify will write, each checked for writing before any run starts (the
// modes' default folder in the working directory; --targets writes one only when asked).
std::optional<std::string> checkResultPaths(const VerifyOptions &opts) {
    // No result over the input or over another result (the folder's files included).
    std::vector<NamedPath> paths = {
        {"--input", opts.run.input, false}, {"--json", opts.json}, {"--junit", opts.junit}};
    if (!opts.report.empty()) paths.push_back({"--report", htmlReportPath(opts.report).string()});
    // The folder's file names can be compared with the other paths only when the folder is named.
    // Without --output-dir its name is not settled until makeOutputDir runs.
    if (!opts.outputDir.empty()) {
        for (const char *name :
             {"verify_summary.csv", "verify_series.csv", "verify.mat", "verify.png"})
            paths.push_back(
                {"--output-dir", (std::filesystem::path(opts.outputDir) / name).string()});
    }
    if (auto e = checkDistinctFiles(paths)) return e;
    // True for the modes even without --output-dir, since they write a folder in any case. With
    // --targets and no --output-dir there is no folder to check.
    const bool folder = opts.targets.empty() || !opts.outputDir.empty();
    if (folder)
        if (auto e = checkWritableFolder("--output-dir", opts.outputDir)) return e;
    for (const auto &[option, path] :
         {std::pair{"--json", &opts.json}, std::pair{"--junit", &opts.junit}}) {
        // An empty path means the option was not given, so there is nothing to check.
        if (path->empty()) continue;
        if (auto e = checkWritableFile(option, *path)) return e;
    }
    // The folder is checked first, then report.html inside it if the folder already exists. For a
    // missing folder is_directory answers false and the file check is skipped. The error_code form
    // keeps a file system error from being thrown as an exception.
    if (!opts.report.empty()) {
        if (auto e = checkWritableFolder("--report", opts.report)) return e;
        const std::filesystem::path html = htmlReportPath(opts.report);
        std::error_code ec;
        if (std::filesystem::is_directory(opts.report, ec))
            if (auto e = checkWritableFile("--report", html.string())) return e;
    }
    return std::nullopt;
}

}  // namespace

// Registers the subcommand and binds its options straight to the fields of o. The callbacks hold o
// by reference, so the caller must keep that object alive until parsing is over. The values
// already in o are the defaults that the help shows.
CLI::App *addVerifyCommand(CLI::App &app, VerifyOptions &o) {
    CLI::App *cmd = app.add_subcommand(
        "verify",
        "Run normal, modelref and sil and the direct call on one input; compare bit for bit");
    addWhenChosen(*cmd, [cmd, &o] {
        addInputOptions(*cmd, o.run);
        addXilOptions(*cmd, o.run.xil);
        addFmuOptions(*cmd, o.run.fmu);
        cmd->add_option(
            "--output-dir", o.outputDir,
            "Folder for verify_summary.csv, verify_series.csv, verify.mat and verify.png "
            "(default: new folder qsim-verify-<timestamp>; with --targets, none unless "
            "given); verify_series.csv already holds the input beside the outputs: t, u, "
            "u_bits, then each mode's y and its bits");
        cmd->add_option("--start-time", o.run.startTime, "Start time in s")->capture_default_str();
        // The stop time has a default, so its value alone cannot tell whether the user gave one.
        // The callback records that in stopTimeSet, which matters because a recorded input sets
        // the stop time unless --stop-time is given.
        cmd->add_option("--stop-time", o.run.stopTime,
                        "Stop time in s; with --input the input's last sample unless given")
            ->capture_default_str()
            ->each([&o](const std::string &) { o.run.stopTimeSet = true; });
        cmd->add_option("--step", o.run.stepSize, "Fixed step in s")->capture_default_str();
        cmd->add_option("--plugin-dir", o.run.pluginDir,
                        "Directory searched first for plug-ins, Quillet and the transport library "
                        "(also $QSIM_PLUGIN_DIR)");
        cmd->add_flag("--no-plot", o.noPlot, "Do not draw verify.png");
        cmd->add_option("--json", o.json,
                        "Also write the summary as JSON to FILE (schema qsim-summary 2)");
        cmd->add_option("--junit", o.junit,
                        "Also write JUnit XML to FILE: one test case per mode, or per target with "
                        "--targets");
        cmd->add_option(
               "--report", o.report,
               "Also write DIR/report.html: one self-contained HTML file with the verdict, "
               "tables, plots and provenance (SHA-256 of the plug-ins, programs and input)")
            ->type_name("DIR");
        cmd->add_option(
            "--targets", o.targets,
            "PIL: run the application on these targets instead of the three modes "
            "(comma-separated, or all; qsim targets lists them), each against the direct "
            "call, with native SIL beside them for the step rate");
        // The parser refuses any word but these two, so verifyCommand can treat whatever is not
        // "any" as exact.
        cmd->add_option(
               "--nan-policy", o.nanPolicy,
               "PIL targets: exact (NaN bits must match too) or any (a NaN where the direct "
               "call has a NaN is accepted)")
            ->check(CLI::IsMember({"exact", "any"}))
            ->capture_default_str();
    });
    cmd->footer(
        "Verdict: 0 when all three modes match the direct call bit for bit, else 1.\n"
        "--step must divide the 0.001 s sample time that the referenced model and the SIL block\n"
        "register (0.001 / N: 0.001, 0.0005, 0.00025, ...); another step is a usage error\n"
        "(exit 2). The modes are compared at the steps where every block has a sample hit.\n"
        "With --targets: 0 when every target is bit-identical (with --nan-policy any, or differs\n"
        "only in NaN sign or payload), else 1; files only when --output-dir, --json or --junit\n"
        "ask for them.\n"
        "Example:\n  qsim verify --protocol udp --stop-time 2 --output-dir out\n"
        "  qsim verify --targets all --stop-time 0.5");
    return cmd;
}

// Checks come before work: the input, the step count, clashing options, the blocks' sample times
// and the result paths are settled before a folder is made or a mode runs, so a usage error found
// there leaves no new results folder. With --targets the work is handed to verifyTargets;
// otherwise the modes run one after another here and the direct call follows.
int verifyCommand(const VerifyOptions &opts) {
    // A summary or report on standard output is all there is on it; the tables go to stderr.
    if (opts.json == "-" || opts.junit == "-") reserveStandardOutput();
    InputSignal input;
    const bool recorded = !opts.run.input.empty();
    if (auto e = readRunInput(opts.run, input)) return usageError("verify", *e);
    if (recorded && input.value.empty()) return usageError("verify", "the input has no samples");
    // The span is worked out before the steps are counted, because a recorded input can decide
    // where the run ends. The built-in stimulus comes later, since it is made to the length of the
    // step count.
    const SimulationOptions sim = runSpan(opts.run, recorded ? &input : nullptr);
    const auto counted = countSteps(sim);
    if (!counted.ok()) return usageError("verify", counted.error());
    const int64_t steps = counted.value();
    if (recorded) {
        describeInputSpan(input, sim, steps);
    } else {
        input = defaultStimulus(steps);
    }
    RunOptions runOptions = opts.run;
    runOptions.stopTime = sim.stopTime;  // where the input ends, unless --stop-time says
    if (!opts.targets.empty()) {
        if (!opts.run.fmu.path.empty())
            return usageError("verify",
                              "--fmu: not with --targets (the FMU is compared with the modes)");
        std::vector<std::string> targets;
        if (auto e = parseTargetList(opts.targets, targets)) return usageError("verify", *e);
        std::vector<int64_t> compared;
        // Probing the XIL modes on the host target is enough to find the common sample hits, and
        // it catches a bad step before any target is started.
        if (auto e = comparedSteps(inModes(runOptions, modeNames(&Mode::xil)), steps, compared))
            return usageError("verify", *e);
        if (auto e = checkResultPaths(opts)) {
            log::error(*e);
            return kExitUsage;
        }
        TargetOutputs outputs;
        outputs.noPlot = opts.noPlot;
        outputs.json = opts.json;
        outputs.junit = opts.junit;
        outputs.report = opts.report;
        // The table alone unless a folder is asked for: the targets' runs leave no files behind.
        if (!opts.outputDir.empty()) {
            auto made = qa::makeOutputDir(opts.outputDir, "verify");
            if (!made.ok()) {
                log::error(made.error());
                return kExitUsage;
            }
            // outputs.dir stays unset when no folder was asked for, and writeOutputs then skips
            // the CSV, MAT and plot files.
            outputs.dir = made.value();
            // The applications' own files go beside the results, as for the modes.
            if (runOptions.xil.targetFilesParent.empty())
                runOptions.xil.targetFilesParent = outputs.dir->string();
        }
        return verifyTargets(runOptions, targets, opts.nanPolicy == "any",
                             perStepInput(input, sim, steps), sim, compared, outputs);
    }
    // The value is tested, not the presence of the option, so an explicit "exact" passes here as
    // the default does.
    if (opts.nanPolicy != "exact")
        return usageError("verify", "--nan-policy is for the PIL targets' verdicts (--targets)");
    std::vector<std::string> names = modeNames(kVerifyMode);
    if (!opts.run.fmu.path.empty()) {  // --fmu: the FMU beside the three modes
        if (auto e = checkFmu(opts.run.fmu)) {
            log::error(*e);
            return kExitUsage;
        }
        for (const std::string &name : modeNames(&Mode::fromFile)) names.push_back(name);
    }
    std::vector<int64_t> compared;
    // The FMU mode, when present, is in names by now, so its hits narrow the compared steps as
    // well.
    if (auto e = comparedSteps(inModes(runOptions, names), steps, compared))
        return usageError("verify", *e);
    if (auto e = checkResultPaths(opts)) {
        log::error(*e);
        return kExitUsage;
    }
    auto made = qa::makeOutputDir(opts.outputDir, "verify");
    if (!made.ok()) {
        log::error(made.error());
        return kExitUsage;
    }
    const std::filesystem::path dir = made.value();

    // The modes get all the steps, while u and times hold the compared ones. All lists at compared
    // steps share one index: u[i], times[i] and each y[i] belong to step compared[i].
    InputSignal perStep = perStepInput(input, sim, steps);
    const std::vector<float> u = atSteps(perStep.single, compared);
    std::vector<double> times;
    const StepTimes stepTimes(sim);
    for (int64_t k : compared) times.push_back(stepTimes.at(k));
    std::vector<qa::ModeRun> runs;
    std::vector<UsedFile> files;
    // The SIL application's own files go beside the results.
    if (runOptions.xil.targetFilesParent.empty()) runOptions.xil.targetFilesParent = dir.string();
    // One mode at a time, in the order of names. A mode that fails is kept as a run with an error
    // and the loop goes on. A stop request returns from here, before the direct call, the table
    // and the result files.
    for (const std::string &mode : names) {
        runs.push_back(runOneMode(runOptions, mode.c_str(), perStep, compared, files));
        reportTargetFiles();
        // A stop request ends verify after the mode it cut short has ended in order.
        if (interruptRequested()) return interruptedStatus("verify");
    }

    qa::ModeRun direct;
    direct.mode = "direct";
    direct.ok = true;
    direct.detail = "custom_output_fcn called in-process on the same inputs";
    // Sized before the clock starts, so the allocation is not part of the measured time. The loop
    // makes one call per compared step, whereas a mode is run on all steps, so the two wall times
    // can cover different numbers of evaluations.
    direct.y.resize(u.size());
    auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < u.size(); ++i) direct.y[i] = custom_output_fcn(u[i]);
    direct.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // direct and runs are moved into the report and must not be read after this line.
    qa::VerifyReport report = qa::makeVerifyReport(times, u, std::move(direct), std::move(runs));
    // The time list is empty when no step was compared, and front() or back() on it would be
    // undefined; zero is printed in that case.
    std::printf("qsim verify: %zu steps from t=%s to t=%s s, input %s\n", report.u.size(),
                numberText(report.t.empty() ? 0.0 : report.t.front()).c_str(),
                numberText(report.t.empty() ? 0.0 : report.t.back()).c_str(),
                opts.run.input.empty() ? "built-in stimulus" : log::shown(opts.run.input).c_str());
    if (compared.size() != static_cast<size_t>(steps)) {
        std::printf(
            "qsim verify: compared at the %zu of %lld steps where every block has a "
            "sample hit\n",
            compared.size(), static_cast<long long>(steps));
    }
    qa::printVerifyReport(stdout, report);
    std::fflush(stdout);

    // written is a status and not a count: 0 means that all went well. A later failure sets it to
    // 1 and no later success clears it.
    int written = writeResults(
        dir, [&] { return qa::writeVerifyFiles(dir, report); },
        [&] { return qa::writeVerifyPlot(dir, report); }, opts.noPlot);
    const std::string protocol = xil::protocolName(opts.run.xil.protocol);
    if (writeVerifyReports(
            opts.json, [&] { return verifySummary(report, opts.run.input, protocol); }, opts.junit,
            [&] { return junitXml(report); }) != 0)
        written = 1;
    // The application and the transport library are looked up again for the provenance list. One
    // that is not found is listed with an empty path and does not stop the report.
    if (!opts.report.empty()) {
        const std::vector<std::string> dirs = searchDirs(opts.run.pluginDir);
        files.push_back({"XIL application (sil)", findNativeXilProgram(dirs).value_or("")});
        files.push_back({"transport library (sil)", findTransportLibrary(dirs).value_or("")});
        ReportRun facts{opts.run.input, protocol, sim, steps, std::move(files)};
        if (writeHtmlReportInto(opts.report,
                                modesReportContent(report, std::move(facts), compared)) != 0)
            written = 1;
    }
    // Matching outputs are not enough for success: a result file that could not be written also
    // makes the exit status a failure.
    return report.allAgree() && written == 0 ? kExitSuccess : kExitFailed;
}

}  // namespace qsim::tool
