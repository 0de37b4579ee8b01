/* qsim verify. */
#include "verify_command.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "Quillet.h"
#include "host/engine.h"
#include "host/interrupt.h"
#include "output_dir.h"
#include "results_output.h"
#include "signal_files.h"
#include "stimulus.h"
#include "verify_files.h"
#include "verify_plot.h"
#include "verify_report.h"
#include "verify_targets.h"
#include "xil_options.h"

namespace qsim::tool {

namespace qa = qsim::analysis;

namespace {

// Runs the same application through several execution paths on one input and holds each result
// against a direct in-process call. Options land in a VerifyOptions, which verifyCommand turns
// into a step count and a per-step input; --targets hands the work to verifyTargets, otherwise
// each mode listed here runs in this order. Runs and reference then meet in one VerifyReport,
// which feeds the printed table, the files and the exit status. Bad options or input give status
// 2, a difference or a failure to write gives 1.
constexpr const char *kModes[] = {"normal", "modelref", "sil"};

int usageError(const std::string &message) {
    std::cerr << "qsim: error: " << message << "\nRun 'qsim verify --help' for usage.\n";
    return 2;
}

// The input as one sample per step, so that every mode and the direct call see exactly the same
// value at each step: a timed input is sampled as the engine does (the latest sample not after
// the step's time, the first one before it), an untimed one holds its last sample.
InputSignal perStepInput(const InputSignal &input, const SimulationOptions &sim, int64_t steps) {
    // out.time stays empty, so the result is an untimed signal whose index is the step number.
    InputSignal out;
    const size_t samples = input.value.size();
    // Also keeps samples - 1 below from wrapping round to a huge index.
    if (samples == 0) return out;
    // A millionth of a step absorbs rounding in t, so a sample meant for exactly this step is not
    // taken one step late.
    const double tolerance = sim.stepSize * 1e-6;
    size_t j = 0;
    for (int64_t k = 0; k < steps; ++k) {
        size_t idx;
        if (!input.time.empty()) {
            // t only grows with k, so j never has to go back. With step 0.1 from 0 and samples at
            // 0 and 0.25, steps 0 to 2 take the first sample and step 3 (t = 0.3) takes the
            // second. Of samples with equal times the last one wins.
            const double t = sim.startTime + static_cast<double>(k) * sim.stepSize;
            while (j + 1 < samples && input.time[j + 1] <= t + tolerance) ++j;
            idx = j;
        } else {
            // Three samples over five steps give the indices 0, 1, 2, 2, 2.
            idx = std::min(static_cast<size_t>(k), samples - 1);
        }
        out.value.push_back(input.value[idx]);
        out.single.push_back(input.single[idx]);
    }
    return out;
}

// A failed mode comes back as a ModeRun with its error text and without ok, so the caller can go
// on to the next mode and still report this one.
qa::ModeRun runOneMode(const RunOptions &base, const char *mode, const InputSignal &input,
                       std::vector<double> &times) {
    // A copy, so that the mode set here does not leak into the next run.
    RunOptions opts = base;
    opts.mode = mode;
    qa::ModeRun run;
    run.mode = mode;
    // Progress goes to stderr and leaves stdout to the result table.
    std::fprintf(stderr, "qsim verify: running %s ...\n", mode);
    ModeRunResult result;
    if (auto error = runMode(opts, input, result)) {
        run.error = *error;
        run.wallSeconds = result.wallSeconds;
        return run;
    }
    run.ok = true;
    run.wallSeconds = result.wallSeconds;
    run.detail = "plug-in " + result.pluginPath;
    if (std::string(mode) == "sil")
        run.detail += std::string(", protocol ") + xil::protocolName(opts.xil.protocol);
    run.y.reserve(result.log.value.size());
    // The log holds doubles while the comparison is made in single precision; a value that began
    // as a float survives the way to double and back unchanged.
    for (double v : result.log.value) run.y.push_back(static_cast<float>(v));
    // The first mode that succeeds supplies the time axis; later ones leave it alone.
    if (times.empty()) times = result.log.time;
    return run;
}

}  // namespace

// CLI11 keeps references to the fields of o and writes them while parsing, so o must outlive app's
// parse.
CLI::App *addVerifyCommand(CLI::App &app, VerifyOptions &o) {
    CLI::App *cmd = app.add_subcommand(
        "verify",
        "Run normal, modelref and sil and the direct call on one input; compare bit for bit");
    cmd->add_option("--input", o.run.input,
                    "Input u: CSV with header t,u (or u), or MAT-file with u (and t); "
                    "default: built-in sweep over [-pi, pi] with special values");
    addXilOptions(*cmd, o.run.xil);
    cmd->add_option("--output-dir", o.outputDir,
                    "Folder for verify_summary.csv, verify_series.csv, verify.mat and verify.png "
                    "(default: new folder qsim-verify-<timestamp>)");
    // capture_default_str puts the value the field holds at this moment into the help text, so
    // defaults must be in o before this function is called.
    cmd->add_option("--start-time", o.run.startTime, "Start time in s")->capture_default_str();
    cmd->add_option("--stop-time", o.run.stopTime, "Stop time in s")->capture_default_str();
    cmd->add_option("--step", o.run.stepSize, "Fixed step in s")->capture_default_str();
    cmd->add_option("--plugin-dir", o.run.pluginDir,
                    "Directory searched first for plug-ins, Quillet and the transport library "
                    "(also $QSIM_PLUGIN_DIR)");
    cmd->add_flag("--no-plot", o.noPlot, "Do not draw verify.png");
    cmd->add_option("--targets", o.targets,
                    "PIL: run the application on these targets instead of the three modes "
                    "(comma-separated, or all; qsim targets lists them), each against the direct "
                    "call, with native SIL beside them for the step rate");
    // IsMember turns away other words during parsing, which lets verifyCommand compare with plain
    // string tests.
    cmd->add_option("--nan-policy", o.nanPolicy,
                    "PIL targets: exact (NaN bits must match too) or any (a NaN where the direct "
                    "call has a NaN is accepted)")
        ->check(CLI::IsMember({"exact", "any"}))
        ->capture_default_str();
    cmd->footer(
        "Verdict: 0 when all three modes match the direct call bit for bit, else 1.\n"
        "Example:\n  qsim verify --protocol udp --stop-time 2 --output-dir out\n"
        "  qsim verify --targets all --stop-time 0.5");
    return cmd;
}

int verifyCommand(const VerifyOptions &opts) {
    SimulationOptions sim;
    sim.startTime = opts.run.startTime;
    sim.stopTime = opts.run.stopTime;
    sim.stepSize = opts.run.stepSize;
    int64_t steps = 0;
    // Comes first because the built-in stimulus and the per-step input are both sized by steps.
    if (auto e = countSteps(sim, steps)) return usageError(*e);
    InputSignal input;
    if (opts.run.input.empty()) {
        input = defaultStimulus(steps);
    } else if (auto e = readInput(opts.run.input, input)) {
        return usageError(*e);
    }
    // Without a sample perStepInput would return an empty signal, leaving nothing to compare.
    if (input.value.empty()) return usageError("the input has no samples");
    if (!opts.targets.empty()) {
        std::vector<std::string> targets;
        if (auto e = parseTargetList(opts.targets, targets)) return usageError(*e);
        return verifyTargets(opts.run, targets, opts.nanPolicy == "any",
                             perStepInput(input, sim, steps), sim.startTime);
    }
    // The three-mode path has no use for a policy, so another value is refused rather than
    // silently ignored. This happens before the output folder is asked for.
    if (opts.nanPolicy != "exact")
        return usageError("--nan-policy is for the PIL targets' verdicts (--targets)");
    std::string error;
    // The folder is settled before the modes run, so an unusable one is reported without first
    // spending the time of the runs.
    auto dir = qa::makeOutputDir(opts.outputDir, "verify", error);
    if (!dir) {
        std::cerr << "qsim: error: " << error << "\n";
        return 1;
    }

    InputSignal perStep = perStepInput(input, sim, steps);
    std::vector<double> times;
    std::vector<qa::ModeRun> runs;
    for (const char *mode : kModes) {
        // Failed runs are kept too, so the report can show them beside the others. Leaving on a
        // stop request skips the direct call, the table and the files.
        runs.push_back(runOneMode(opts.run, mode, perStep, times));
        // A stop request ends verify after the mode it cut short has ended in order.
        if (interruptRequested()) return interruptedStatus("verify");
    }

    qa::ModeRun direct;
    direct.mode = "direct";
    direct.ok = true;
    direct.detail = "custom_output_fcn called in-process on the same inputs";
    // Sized before the clock starts, so that wallSeconds covers the calls and not the allocation.
    direct.y.resize(perStep.single.size());
    auto started = std::chrono::steady_clock::now();
    for (size_t k = 0; k < perStep.single.size(); ++k)
        direct.y[k] = custom_output_fcn(perStep.single[k]);
    direct.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (times.size() != perStep.single.size()) {
        // No mode ran to the end: the step times as the engine counts them.
        times.resize(perStep.single.size());
        // Each time is computed from k, as in perStepInput, instead of adding up steps, which
        // would gather rounding errors over a long run.
        for (size_t k = 0; k < times.size(); ++k) times[k] = sim.startTime + k * sim.stepSize;
    }
    // direct and runs are moved into the report and must not be read afterwards.
    qa::VerifyReport report =
        qa::makeVerifyReport(times, perStep.single, std::move(direct), std::move(runs));
    // front() and back() are undefined on an empty vector, hence the tests that print 0 instead.
    std::printf("qsim verify: %zu steps from t=%g to t=%g s, input %s\n", report.u.size(),
                report.t.empty() ? 0.0 : report.t.front(), report.t.empty() ? 0.0 : report.t.back(),
                opts.run.input.empty() ? "built-in stimulus" : opts.run.input.c_str());
    qa::printVerifyReport(stdout, report);
    // Puts the table out before the writing of files and plot begins.
    std::fflush(stdout);

    int written = writeResults(
        *dir,
        [&](std::vector<std::filesystem::path> &files, std::string &err) {
            return qa::writeVerifyFiles(*dir, report, files, err);
        },
        [&](std::filesystem::path &png, std::string &err) {
            return qa::writeVerifyPlot(*dir, report, png, err);
        },
        opts.noPlot);
    // Matching results alone are not enough for 0: the requested files must have been written as
    // well.
    return report.allAgree() && written == 0 ? 0 : 1;
}

}  // namespace qsim::tool
