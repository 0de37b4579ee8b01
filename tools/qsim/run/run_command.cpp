/* qsim run. */
#include "run_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "atomic_file.h"
#include "exit_status.h"
#include "file_checks.h"
#include "fmu_mode.h"
#include "host/block.h"
#include "host/engine.h"
#include "host/interrupt.h"
#include "host/trace.h"
#include "input_span.h"
#include "locations.h"
#include "log.h"
#include "modes.h"
#include "number_text.h"
#include "pil_setup.h"
#include "result_stream.h"
#include "run_io.h"
#include "signal_files.h"
#include "state_file.h"
#include "summary_json.h"
#include "xil_options.h"

#include "deferred_options.h"
#include "host/xil/app_process.h"
#include "host/xil/xil_host.h"

namespace qsim::tool {
namespace {

// "target NAME: " ahead of a failure where the run was processor-in-the-loop.
std::string targetPhrase(const RunOptions &opts) {
    // The trailing colon and space belong to the phrase, so callers can put it in front of a
    // message without testing the mode.
    return isTargetMode(opts.mode) ? "target " + opts.target + ": " : std::string();
}

// Turns a failed run into messages and an exit status. The stop request is tested first because an
// interrupted run also arrives here as a SimFailure; it then gets the interrupt's own status and
// the fate of its files instead of an error line.
int runFailure(const SimFailure &f, const std::string &blockPath, const RunOptions &opts,
               const std::string &outputs) {
    if (interruptRequested()) return interruptedStatus("the run", f.time, outputs);
    log::error(targetPhrase(opts) + f.text());
    log::info("the run stopped in " + f.method + " of block '" + blockPath +
              "' at t=" + numberText(f.time) + "; run again with --trace to see every call.");
    return kExitFailed;
}

// Fixed-point text with the given number of decimals, for the summary figures: fixed(2.0, 3) gives
// "2.000" and fixed(0.1, 1) gives "0.1".
std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Points the XIL host services at the Quillet program and the transport library.
std::optional<std::string> setUpSil(const RunOptions &opts, const std::vector<std::string> &dirs) {
    // A copy, so that the paths resolved below do not change the caller's options.
    xil::XilConfig config = opts.xil;
    std::optional<std::string> exe;
    // On a target the program comes with the resolved target, which also goes into the
    // configuration; otherwise the native program is searched for in the same folders. A target
    // that cannot be resolved ends the setup here with its own message.
    if (isTargetMode(opts.mode)) {
        auto target = resolvePilTarget(opts.target, dirs);
        if (!target.ok()) return target.error();
        config.pil = target.value();
        exe = config.pil->program;
    } else {
        exe = findNativeXilProgram(dirs);
    }
    const std::optional<std::string> lib = findTransportLibrary(dirs);
    if (!exe) {
        return "cannot find the XIL application 'Quillet' (looked in: " + joined(dirs) +
               "). Build it, or name it with QSIM_XIL_EXECUTABLE.";
    }
    if (!lib) {
        return "cannot find the transport library 'librtiostream_tcpip.so' (looked in: " +
               joined(dirs) + "). Build it, or name it with QSIM_TRANSPORT_LIBRARY.";
    }
    if (auto problem = xil::privateFolderParentProblem()) return problem;
    config.executable = *exe;
    config.transportLibrary = *lib;
    if (config.targetFilesParent.empty()) {
        // Without a chosen folder, the application's files go beside the run's output.
        const std::filesystem::path output(opts.output);
        // An output of "out/y.csv" gives "out". A bare "y.csv", standard output or no output at
        // all gives ".", the current folder.
        config.targetFilesParent =
            opts.output.empty() || opts.output == "-" || output.parent_path().empty()
                ? "."
                : output.parent_path().string();
    }
    // Registration comes last, after the program, the library and the folder have been checked, so
    // a setup that fails on one of those registers nothing.
    return registerXilHostFunctions(config);
}

}  // namespace

void reportTargetFiles() {
    for (const std::string &file : xil::takeTargetFilesWritten())
        log::info("the XIL application wrote " + file);
}

// Builds the closing line of an interrupted command piece by piece and returns the exit status
// that goes with the interrupt. With a time and a fate for the files it reads like "interrupted by
// SIGINT; the run was ended in order after the step at t=0.5; --output 'y.csv' not written". A
// quiet interrupt logs nothing but still returns the status.
int interruptedStatus(const std::string &what, std::optional<double> time,
                      const std::string &outputs) {
    if (!interruptIsQuiet()) {
        // sigabbrev_np gives the name without its prefix, "INT" for SIGINT, and null for a number
        // that is no known signal; the text then speaks of a stop request.
        const char *name = sigabbrev_np(interruptSignal());
        std::string text = "interrupted by " +
                           (name ? "SIG" + std::string(name) : std::string("a stop request")) +
                           "; " + what + " was ended in order";
        if (time) text += " after the step at t=" + numberText(*time);
        if (!outputs.empty()) text += "; " + outputs;
        log::info(text);
    }
    return interruptExitStatus();
}

// Wraps the block's own description of the misfit, which has to read on from "its", into a message
// about the option that the user can change.
std::string stepMisfitText(const RunOptions &opts, const std::string &misfit) {
    return "--step " + numberText(opts.stepSize) + " cannot run mode " + opts.mode + ": its " +
           misfit + "; the step must divide the blocks' sample times (see --help)";
}

// Binds the input options to fields of o. CLI11 keeps references to them and writes the values
// while parsing, so o must outlive the parse.
void addInputOptions(CLI::App &cmd, RunOptions &o) {
    cmd.add_option("--input", o.input,
                   "Input u: CSV with header t,u (or u), or MAT-file with u (and t); "
                   "default: built-in stimulus, special values then a sweep over [-pi, pi], "
                   "repeating every 10001 steps");
    cmd.add_option("--time-column", o.columns.time,
                   "CSV input: read the time from column NAME (default t or time); with a "
                   "column named, other columns are let be");
    cmd.add_option("--input-column", o.columns.value,
                   "CSV input: read u from column NAME (default u)");
    cmd.add_option("--time-variable", o.variables.time,
                   "MAT-file input: read the time from variable NAME (default t or time); with a "
                   "variable named, other variables are let be");
    cmd.add_option("--input-variable", o.variables.value,
                   "MAT-file input: read u from variable NAME (default u)");
}

// Checks the naming options against the kind of input file, then reads the file. Returns a message
// on a problem. Without --input it returns nothing and leaves the signal as it was, which the
// caller has to tell apart by looking at the option.
std::optional<std::string> readRunInput(const RunOptions &opts, InputSignal &input) {
    const bool mat = isMatFile(opts.input);
    // The table pairs a naming option with its value and the file kind it belongs to. The names
    // are references into opts, so the table is good for this call only.
    struct Named {
        const char *option;
        const std::string &name;
        bool forMat;
    } named[] = {{"--time-column", opts.columns.time, false},
                 {"--input-column", opts.columns.value, false},
                 {"--time-variable", opts.variables.time, true},
                 {"--input-variable", opts.variables.value, true}};
    // A name that does not fit is refused rather than ignored: --time-column together with a
    // MAT-file input ends here, before the file is opened by the reader, and the message points to
    // the options for that kind.
    for (const Named &n : named) {
        if (n.name.empty()) continue;
        if (opts.input.empty()) {
            return std::string(n.option) + " names what to read of --input, which is not given";
        }
        if (n.forMat != mat) {
            return std::string(n.option) + " is for " + (n.forMat ? "a MAT-file" : "a CSV file") +
                   " input; '" + log::shown(opts.input) + "' is read as " +
                   (mat ? "a MAT-file: use --time-variable and --input-variable"
                        : "CSV: use --time-column and --input-column");
        }
    }
    if (opts.input.empty()) return std::nullopt;
    return readInput(opts.input, input, opts.columns, opts.variables);
}

// Creates the subcommand and hands its options to addWhenChosen as a callback. The callback keeps
// a reference to o, so o must live until parsing is over. The footer is set outside the callback,
// directly on the subcommand.
CLI::App *addRunCommand(CLI::App &app, RunOptions &o) {
    CLI::App *run =
        app.add_subcommand("run", "Run the model's root in one mode and log its output");
    addWhenChosen(*run, [run, &o] {
        run->add_option("--mode", o.mode, modeHelp())
            ->check(CLI::IsMember(modeNames(kRunMode)))
            ->capture_default_str();
        addInputOptions(*run, o);
        run->add_option("--output", o.output,
                        "Output y: CSV (t,y; '-' = stdout) or .mat; default: not written");
        // The callback records that the option was typed. The value alone cannot tell, since a
        // user may give the default itself, and checkRunOptions refuses a typed start time beside
        // --load-state.
        run->add_option("--start-time", o.startTime, "Start time in s")
            ->capture_default_str()
            ->each([&o](const std::string &) { o.startTimeSet = true; });
        // The flag set here makes a typed stop time win over the end of the input in runSpan.
        run->add_option("--stop-time", o.stopTime,
                        "Stop time in s; with --input the input's last sample unless given")
            ->capture_default_str()
            ->each([&o](const std::string &) { o.stopTimeSet = true; });
        run->add_option("--step", o.stepSize, "Fixed step in s")->capture_default_str();
        run->add_flag("--with-input", o.withInput,
                      "The --output file also holds the input u the block was given at each "
                      "step: CSV t,u,y (u written to read back to the same bits), MAT-file u");
        run->add_flag("--trace", o.trace,
                      "Print every call into the block and every host call (stderr); generic host "
                      "operations by number and name, calls inside the run with their t");
        run->add_option("--json", o.json,
                        "Also write the run's summary as JSON to FILE (schema qsim-summary 2)");
        run->add_option("--save-state", o.saveState,
                        "Save the block's sim-state at the end to FILE.mat");
        run->add_option("--load-state", o.loadState,
                        "Restore the sim-state from FILE.mat and resume from it");
        run->add_flag("--keep-partial", o.keepPartial,
                      "When the run is interrupted, still write the steps done so far to "
                      "--output (whole, as ever); else an interrupted run writes no output");
        run->add_option("--plugin-dir", o.pluginDir,
                        "Directory searched first for plug-ins, Quillet and the transport library "
                        "(also $QSIM_PLUGIN_DIR)");
        run->add_option("--target", o.target,
                        "PIL: the processor the application runs on (qsim targets lists them)");
        addXilOptions(*run, o.xil, {.verbose = true, .pilVersion = true});
        addFmuOptions(*run, o.fmu);
    });
    run->footer(
        "Examples:\n  qsim run --mode sil --protocol udp --input u.csv --output y.csv\n"
        "  qsim run --mode pil --target cortex-m4f --stop-time 1");
    return run;
}

// Looks for the mode's plug-in without preparing a run. An empty result has several causes: the
// mode is unknown, it runs from a file and has no plug-in, or the search found nothing.
std::optional<std::string> findModePlugin(const std::string &mode, const std::string &pluginDir) {
    const Mode *m = findMode(mode);
    if (!m || m->fromFile) return std::nullopt;
    return findFile(std::string(m->plugin) + ".so", searchDirs(pluginDir));
}

// Checks that the mode can run with these options and fills in what loading its block needs.
// Returns a message on a problem, and config is then left as it was, because it is assigned after
// the last check. For an XIL mode it also registers the host functions, so it has an effect beyond
// config and must run before the block is loaded.
std::optional<std::string> prepareMode(const RunOptions &opts, BlockConfig &config) {
    const Mode *mode = findMode(opts.mode);
    if (!mode) return "--mode: unknown mode '" + opts.mode + "'";
    // A mode that runs from a file needs neither a plug-in search nor a target. It leaves early
    // with the FMU's path in the place of the plug-in's, and the remaining fields keep their
    // defaults.
    if (mode->fromFile) {
        if (opts.fmu.path.empty()) return "--mode " + opts.mode + " needs --fmu FILE";
        if (!opts.saveState.empty() || !opts.loadState.empty())
            return "--save-state and --load-state are for the blocks, not --mode " + opts.mode;
        if (auto e = checkFmu(opts.fmu)) return e;
        config = BlockConfig{};
        config.pluginPath = opts.fmu.path;
        config.blockPath = mode->blockPath;
        return std::nullopt;
    }
    std::vector<std::string> dirs = searchDirs(opts.pluginDir);
    std::string pluginFile = std::string(mode->plugin) + ".so";
    std::optional<std::string> plugin = findFile(pluginFile, dirs);
    if (!plugin) {
        return "cannot find plug-in '" + pluginFile + "' for mode " + mode->name +
               " (looked in: " + joined(dirs) +
               "). Build it, or point --plugin-dir or QSIM_PLUGIN_DIR at it.";
    }
    // The target is checked both ways: a mode that runs on a target needs a name, and a name given
    // for another mode is refused instead of being silently ignored.
    if (mode->onTarget && opts.target.empty())
        return "--mode " + opts.mode + " needs --target NAME (one of: " + xil::targetNames() + ")";
    if (!mode->onTarget && !opts.target.empty())
        return "--target " + opts.target + " is for --mode pil only";
    // This stands after the target checks because setUpSil resolves opts.target, which must not be
    // empty for a target mode.
    if (mode->xil) {
        if (auto e = setUpSil(opts, dirs)) return e;
    }
    config = BlockConfig{};
    config.pluginPath = *plugin;
    config.sfcnName = mode->plugin;
    config.blockPath = mode->blockPath;
    config.rootModel = mode->rootModel;
    config.fixedStepSize = opts.stepSize;
    return std::nullopt;
}

namespace {

// What running a prepared block came to; everything empty = the run completed.
struct BlockRunOutcome {
    std::optional<std::string> usage;       // the options cannot run the block or the state
    std::string loadError;                  // the plug-in could not be loaded
    std::optional<SimFailure> failure;      // a call into the block failed
    std::optional<std::string> stateError;  // the state file to load could not be read
    std::optional<std::string> fileError;   // the state file could not be written
};

// The sim-state checksum the block registered, if it registered one.
std::optional<SimStateChecksum> registeredChecksum(Block &block) {
    // The checksum is taken from the block's recorded calls, so it can be asked for once the block
    // has registered it. The last such call counts, and one that does not carry exactly four words
    // is treated as no checksum.
    auto call = block.setters().last("slmrModelRefRegisterSimStateChecksum");
    if (!call || call->words.size() != 4) return std::nullopt;
    SimStateChecksum words{};
    std::copy(call->words.begin(), call->words.end(), words.begin());
    return words;
}

// Loads, registers, sets up, runs and finishes the block, with the state files opts names.
BlockRunOutcome runBlock(const RunOptions &opts, const BlockConfig &config,
                         const SimulationOptions &simOptions, StepIo &io, ModeRunResult &result) {
    // Both kinds of run fill the same outcome and result. An FMU is handed over to runFmu whole. A
    // block goes through load, registration, setup, an optional state restore, the steps, an
    // optional state save and the finish, and the first failure on that way is the one kept.
    BlockRunOutcome outcome;
    result.pluginPath = config.pluginPath;
    if (isFileMode(opts.mode)) {
        auto started = std::chrono::steady_clock::now();
        FmuRunOutcome ran = runFmu(opts.fmu, simOptions, io);
        result.wallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        result.steps = ran.steps;
        result.provenance = ran.provenance;
        if (ran.openError) outcome.loadError = *ran.openError;
        outcome.failure = ran.failure;
        return outcome;
    }
    auto loaded = Block::load(config);
    if (!loaded.ok()) {
        outcome.loadError = loaded.error();
        return outcome;
    }
    std::unique_ptr<Block> block = std::move(loaded).value();
    // The clock starts after loading, so the wall time of a block leaves out the loading of its
    // plug-in. It takes in registration, setup, the state files and the finish.
    auto started = std::chrono::steady_clock::now();
    result.started = true;
    outcome.failure = block->registerBlock();
    // A block that failed to register gets no Simulation, so there is nothing to finish and the
    // step count is not set here.
    if (!outcome.failure) {
        Simulation sim(*block, simOptions);
        // References to the outcome's fields: what is assigned below is what the caller sees.
        std::optional<SimFailure> &failure = outcome.failure;
        std::optional<std::string> &fileError = outcome.fileError;
        failure = sim.setUp();
        // The state goes in between setup and the first step. If the file cannot be read,
        // stateError is set and failure stays empty, which is why the conditions below test both.
        if (!failure && !opts.loadState.empty()) {
            ArrayPtr state;
            outcome.stateError =
                readStateFile(opts.loadState, config.sfcnName, registeredChecksum(*block), state);
            if (!outcome.stateError) failure = sim.restoreState(state.get());
        }
        // A misfit is the user's choice of options rather than a fault of the block, so it is put
        // in words as a usage problem. The failure stays set beside it, hence callers must look at
        // usage before failure.
        if (failure && sim.timingMisfit()) {
            outcome.usage = stepMisfitText(opts, *sim.timingMisfit());
        } else if (failure && sim.stateMisfit()) {
            // The advice about the stop time is added only if one was typed, since otherwise there
            // is no such option to correct.
            outcome.usage = "--load-state '" + log::shown(opts.loadState) +
                            "': the state cannot resume this run: " + *sim.stateMisfit() +
                            (opts.stopTimeSet ? "; give a later --stop-time" : "");
        }
        if (!failure && !outcome.stateError) failure = sim.run(io);
        // The state is saved before finish() is called, while the simulation still stands at the
        // end of its run. A run that failed or never started saves nothing. A failed save call
        // counts as a failure of the block, a failed write as a file error.
        if (!failure && !outcome.stateError && !opts.saveState.empty()) {
            auto state = sim.saveState();
            if (!state.ok())
                failure = state.error();
            else
                fileError = writeStateFile(opts.saveState, state.value().get(), config.sfcnName,
                                           registeredChecksum(*block));
        }
        // Finishing is done after a failure as well. Its own failure is kept only when nothing
        // failed before, so that the first cause is not covered by a later one.
        std::optional<SimFailure> finished = sim.finish();
        if (!failure) failure = finished;
        result.steps = sim.stepsRun();
    }
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

// Takes the times over as they stand in the options. Fitting the stop time to an input is the work
// of runSpan, so a caller that passes options straight on must have settled the stop time already.
SimulationOptions simulationOptions(const RunOptions &opts) {
    SimulationOptions sim;
    sim.startTime = opts.startTime;
    sim.stopTime = opts.stopTime;
    sim.stepSize = opts.stepSize;
    return sim;
}

// Reports a problem with a named file and gives the usage status, which keeps such problems apart
// from a run that failed.
int fileError(const std::string &message) {
    log::error(message);
    return kExitUsage;
}

}  // namespace

// Refuses option combinations that cannot work, before any input is read or plug-in loaded. Apart
// from a look at what the output path is, it judges by the options alone and returns the first
// problem found.
std::optional<std::string> checkRunOptions(const RunOptions &opts) {
    // With an error code the status call does not throw. A path that cannot be examined counts as
    // not existing, and so falls under the extension rule.
    std::error_code ec;
    const auto outputStatus = std::filesystem::status(opts.output, ec);
    // A device or pipe that exists (/dev/stdout, a FIFO) takes CSV whatever its name.
    const bool special = std::filesystem::exists(outputStatus) &&
                         !std::filesystem::is_regular_file(outputStatus) &&
                         !std::filesystem::is_directory(outputStatus);
    if (!opts.output.empty() && opts.output != "-" && !special) {
        // So "y.csv" and "y.mat" pass, "y.txt" is refused for its extension and "y" for having
        // none. An existing folder is not special either and needs one of the two endings to get
        // past this check.
        const std::string ext = extensionOf(opts.output);
        if (ext != ".csv" && ext != ".mat") {
            return "--output '" + log::shown(opts.output) + "': " +
                   (ext.empty() ? std::string("no extension")
                                : "extension '" + log::shown(ext) + "'") +
                   "; qsim writes .csv, .mat or - (CSV on standard output)";
        }
    }
    for (const auto &[option, path] :
         {std::pair{"--save-state", &opts.saveState}, std::pair{"--load-state", &opts.loadState}}) {
        if (!path->empty() && extensionOf(*path) != ".mat") {
            return std::string(option) + " '" + log::shown(*path) +
                   "': a state file is a MAT-file and its name ends in .mat";
        }
    }
    // The input column has no place of its own to go to, so without an output file the flag would
    // have no effect.
    if (opts.withInput && opts.output.empty())
        return "--with-input adds u to the --output file, and no --output was given";
    if (opts.startTimeSet && !opts.loadState.empty()) {
        return "--start-time cannot be given with --load-state: the run resumes at the time the "
               "state was saved";
    }
    if (!opts.fmu.path.empty() && !isFileMode(opts.mode))
        return "--fmu is for --mode fmu (this run is --mode " + opts.mode + ")";
    if (opts.xil.verbose && !isXilMode(opts.mode)) {
        return "--xil-verbose traces the XIL transport, which only --mode sil or pil uses (this "
               "run is --mode " +
               opts.mode + ")";
    }
    return std::nullopt;
}

// The span a run covers: the options' own, except that an input with samples sets the end when no
// stop time was typed. A null or empty input leaves the options' stop time in force.
SimulationOptions runSpan(const RunOptions &opts, const InputSignal *input) {
    SimulationOptions sim = simulationOptions(opts);
    if (input && !input->value.empty() && !opts.stopTimeSet)
        sim.stopTime = inputEndTime(*input, sim);
    return sim;
}

// Finds out at which steps the mode's block has a sample hit, without computing a step. Index k of
// hits stands for step k. If the block cannot be prepared, loaded or registered, both hits and
// misfit stay empty. If the timing setup fails, misfit takes over what the simulation says about
// it.
ModeTiming probeModeTiming(const RunOptions &opts, int64_t steps) {
    ModeTiming timing;
    if (isFileMode(opts.mode)) {  // the importer steps the FMU at every step
        // The clamp keeps a negative count from turning into a huge unsigned size; it gives an
        // empty list instead.
        timing.hits.assign(static_cast<size_t>(std::max<int64_t>(steps, 0)), true);
        return timing;
    }
    BlockConfig config;
    if (prepareMode(opts, config)) return timing;
    auto loaded = Block::load(config);
    if (!loaded.ok()) return timing;
    std::unique_ptr<Block> block = std::move(loaded).value();
    if (block->registerBlock()) return timing;
    Simulation sim(*block, simulationOptions(opts));
    // A true value here means that the setup failed, since the call returns the failure if there
    // is one.
    if (sim.setUpTiming()) {
        timing.misfit = sim.timingMisfit();
        return timing;
    }
    timing.hits.resize(static_cast<size_t>(steps));
    for (int64_t k = 0; k < steps; ++k) timing.hits[static_cast<size_t>(k)] = sim.hasHitAt(k);
    return timing;
}

// Returns null when messages of the Info level are off. The result can be passed on to countSteps
// as it is, but must be tested before it is used directly, as runCommand does before finish().
std::unique_ptr<qsim::analysis::Progress> runProgress(const std::string &label, int64_t steps) {
    if (!log::enabled(log::Level::Info)) return nullptr;
    using qsim::analysis::Progress;
    return std::make_unique<Progress>(label, static_cast<uint64_t>(std::max<int64_t>(steps, 0)),
                                      stderr, Progress::Style::Auto, std::chrono::milliseconds{},
                                      std::chrono::seconds(1));
}

// Runs one mode for a caller that wants the series in memory. The log goes into result, no output
// file is written, and the outcome is folded into a single message. The time span comes from opts
// unchanged, without a look at the length of the input.
std::optional<std::string> runMode(const RunOptions &opts, const InputSignal &input,
                                   ModeRunResult &result, qsim::analysis::Progress *progress) {
    BlockConfig config;
    if (auto e = prepareMode(opts, config)) return e;
    RunIo io(&input, opts.stepSize);
    io.keepLog(&result.log);
    io.countSteps(progress);
    BlockRunOutcome outcome = runBlock(opts, config, simulationOptions(opts), io, result);
    // The order matters: a misfit sets usage and failure together, and the usage text is the one
    // that tells the user what to change.
    if (outcome.usage) return outcome.usage;
    if (!outcome.loadError.empty()) return outcome.loadError;
    if (outcome.stateError) return outcome.stateError;
    if (outcome.failure) {
        const SimFailure &f = *outcome.failure;
        return targetPhrase(opts) + f.text() + " (in " + f.method + " of block '" +
               config.blockPath + "' at t=" + numberText(f.time) + ")";
    }
    if (outcome.fileError) return outcome.fileError;
    return std::nullopt;
}

namespace {

// No result over an input or over another result.
std::optional<std::string> checkRunPaths(const RunOptions &opts) {
    // The entries marked false are the files that the run reads; the other three are those it
    // writes.
    return checkDistinctFiles({{"--input", opts.input, false},
                               {"--load-state", opts.loadState, false},
                               {"--output", opts.output},
                               {"--save-state", opts.saveState},
                               {"--json", opts.json}});
}

// What an interrupted run did with its result files, for the "interrupted" line.
struct OutputFates {
    // The two vectors run in parallel: existed[i] belongs to files[i]. An object has to be made
    // before the run, because afterwards a file that was there from the start looks the same as a
    // new one.
    std::vector<std::pair<std::string, std::string>> files;  // option, path
    std::vector<bool> existed;                               // before the run

    explicit OutputFates(const RunOptions &opts) {
        for (const auto &[option, path] :
             {std::pair{"--output", &opts.output}, std::pair{"--save-state", &opts.saveState}}) {
            // An option not given and standard output have no file whose fate could be told.
            if (path->empty() || *path == "-") continue;
            files.emplace_back(option, *path);
            std::error_code ec;
            // The link itself is examined, not what it points to, so a link whose target is
            // missing still counts as existing.
            existed.push_back(std::filesystem::exists(std::filesystem::symlink_status(*path, ec)));
        }
    }
    // outputKept: --output was written with the steps done (--keep-partial).
    std::string text(bool outputKept, int64_t stepsDone) const {
        // With both options given and the output kept after 250 steps, the text is "--output
        // 'y.csv' holds the 250 steps done, --save-state 's.mat' not written". With no files it is
        // empty, and interruptedStatus then leaves the part out.
        std::string out;
        for (size_t i = 0; i < files.size(); ++i) {
            const auto &[option, path] = files[i];
            if (!out.empty()) out += ", ";
            out += option + " '" + log::shown(path) + "' ";
            if (option == std::string("--output") && outputKept)
                out += "holds the " + std::to_string(stepsDone) + " steps done";
            else
                out += existed[i] ? "left as it was" : "not written";
        }
        return out;
    }
};

}  // namespace

// Carries out the command in three parts: checks of options and paths, the run with its output in
// one of three ways, and the reports. The checks come first so that a bad path or option ends the
// command before a long run starts. The outcome is kept until the output and the JSON summary are
// dealt with, and then decides the exit status.
int runCommand(const RunOptions &opts) {
    // This has to be the first step: the checks below may already log, and the plug-ins loaded
    // later could print among the results.
    if (opts.output == "-" || opts.json == "-") reserveStandardOutput();
    if (auto e = checkRunOptions(opts)) return usageError("run", *e);
    if (auto e = checkRunPaths(opts)) return fileError(*e);
    InputSignal input;
    const bool recorded = !opts.input.empty();
    if (auto e = readRunInput(opts, input)) return usageError("run", *e);
    if (recorded) {
        log::debug("input '" + log::shown(opts.input) + "': " + std::to_string(input.value.size()) +
                   " samples" + (input.time.empty() ? " (one per step)" : " with times"));
    }
    // From here on simOptions holds the span really run, while opts keeps what was typed. The step
    // count, the messages and the JSON summary use the former.
    const SimulationOptions simOptions = runSpan(opts, recorded ? &input : nullptr);
    const auto counted = countSteps(simOptions);
    if (!counted.ok()) return usageError("run", counted.error());
    const int64_t steps = counted.value();
    if (recorded) describeInputSpan(input, simOptions, steps);
    // The paths are tried now so that a folder that cannot be written shows up before the run and
    // not after its last step.
    if (!opts.output.empty()) {
        if (auto e = checkWritableFile("--output", opts.output)) return fileError(*e);
    }
    if (!opts.saveState.empty()) {
        if (auto e = checkWritableFile("--save-state", opts.saveState)) return fileError(*e);
    }
    if (!opts.loadState.empty()) {
        if (auto e = checkReadableFile("--load-state", opts.loadState)) return fileError(*e);
    }
    if (!opts.json.empty()) {
        if (auto e = checkWritableFile("--json", opts.json)) return fileError(*e);
    }

    BlockConfig config;
    if (auto e = prepareMode(opts, config)) return usageError("run", *e);
    log::debug("plug-in " + config.pluginPath + " as block '" + config.blockPath + "', " +
               std::to_string(steps) + " steps from t=" + numberText(simOptions.startTime) +
               " to t=" + numberText(simOptions.stopTime));

    // The pointer is null without --input, so that an empty signal is not mistaken for a recorded
    // one.
    RunIo io(recorded ? &input : nullptr, opts.stepSize);
    ModeRunResult result;
    const bool mat = !opts.output.empty() && isMatFile(opts.output);
    std::vector<float> inputs;  // u beside y in a MAT output (--with-input)
    if (mat) {
        // A MAT-file holds the series as whole variables: the log grows with the run.
        const double megabytes = static_cast<double>(steps) * 2 * sizeof(double) / 1e6;
        // The estimate counts two doubles, 16 bytes, per step: 1000000 steps give 16 MB. The lower
        // bound keeps short runs from being shown as 0.0 MB.
        log::info("the MAT output keeps the whole series in memory until the run ends: " +
                  std::to_string(steps) + " steps, about " + fixed(std::max(megabytes, 0.1), 1) +
                  " MB");
        // The number of steps is known, so the room is taken once here and the vectors need not
        // move while the run fills them.
        result.log.time.reserve(static_cast<size_t>(steps));
        result.log.value.reserve(static_cast<size_t>(steps));
        io.keepLog(&result.log);
        if (opts.withInput) {
            inputs.reserve(static_cast<size_t>(steps));
            io.keepInputs(&inputs);
        }
    }
    if (opts.trace) trace::setStream(&std::cerr);
    // The trace's lines and a progress bar would share the terminal line.
    std::unique_ptr<qsim::analysis::Progress> progress =
        opts.trace ? nullptr : runProgress("run " + opts.mode, steps);
    io.countSteps(progress.get());
    BlockRunOutcome outcome;
    // Both lambdas look at the outcome by reference, so they mean something only after runBlock
    // has returned and been assigned. Before that, completed() would be true for an empty outcome.
    auto completed = [&outcome] {
        return !outcome.usage && outcome.loadError.empty() && !outcome.stateError &&
               !outcome.failure && !outcome.fileError;
    };
    // An interrupted run keeps the steps done only when asked (--keep-partial).
    auto keptPartial = [&] { return opts.keepPartial && interruptRequested() && outcome.failure; };
    // Made ahead of the branches below, while the files are still as the run found them.
    const OutputFates fates(opts);
    std::optional<std::string> outputError;
    // These two cases share a branch since neither writes during the run. The MAT-file is written
    // afterwards from the log, and only for a completed run or a kept partial one, so otherwise an
    // existing file is not touched.
    if (mat || opts.output.empty()) {
        outcome = runBlock(opts, config, simOptions, io, result);
        if (mat && (completed() || keptPartial()))
            outputError =
                writeOutputMat(opts.output, result.log, opts.withInput ? &inputs : nullptr);
    } else if (opts.output == "-") {
        // Rows go out while the run goes on: nothing grows with its length.
        CsvStream csv(resultDescriptor(), "standard output");
        // The column choice has to be set before the header is written, and the header must go out
        // before the block's first row.
        csv.setWithInput(opts.withInput);
        csv.header();
        io.streamTo(&csv);
        outcome = runBlock(opts, config, simOptions, io, result);
        if (completed()) outputError = csv.flush();
    } else {
        // The run writes its rows into the result file's temporary twin, which takes the file's
        // name only when the run completed: the file is whole or untouched.
        outputError = qsim::files::writeFileAtomically(
            opts.output, [&](const std::filesystem::path &temporary) -> std::optional<std::string> {
                // The file is opened without O_CREAT, so it must already exist when the callback
                // is called. O_CLOEXEC keeps the descriptor out of programs started during the
                // run, such as the XIL application.
                int fd = open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0) return std::string("open(): ") + std::strerror(errno);
                CsvStream csv(fd, "'" + log::shown(opts.output) + "'");
                csv.setWithInput(opts.withInput);
                csv.header();
                io.streamTo(&csv);
                outcome = runBlock(opts, config, simOptions, io, result);
                // A text returned from here tells the atomic write not to put the file in place.
                // An interrupted run with --keep-partial is flushed like a completed one, so its
                // rows do reach the result file.
                std::optional<std::string> error = completed() || keptPartial()
                                                       ? csv.flush()
                                                       : std::string("the run did not complete");
                // Closing can bring up a write error that had not shown before, so its result
                // counts. An earlier error is kept in preference, as it is nearer to the cause.
                if (close(fd) != 0 && !error)
                    error = std::string("close(): ") + std::strerror(errno);
                return error;
            });
    }
    // The progress display is ended before any messages are printed, so that they do not run into
    // its line.
    if (progress) progress->finish();
    trace::setStream(nullptr);
    // The reader of standard output has gone (| head): the run has ended in order; qsim ends
    // as a tool in a pipe does, without a word.
    if (resultPipeClosed()) endQuietly();
    // The summary is written for failed runs too, with the cause in its error field, so a script
    // reading it need not parse the messages.
    if (!opts.json.empty()) {
        RunFigures figures;
        figures.mode = opts.mode;
        // The protocol is given for software-in-the-loop runs alone; a run on a target leaves the
        // field unset.
        if (isXilMode(opts.mode) && !isTargetMode(opts.mode))
            figures.protocol = xil::protocolName(opts.xil.protocol);
        figures.input = opts.input;
        figures.output = opts.output;
        figures.startTime = simOptions.startTime;
        figures.stopTime = simOptions.stopTime;
        figures.stepSize = simOptions.stepSize;
        figures.steps = result.steps;
        figures.wallSeconds = result.wallSeconds;
        figures.started = result.started;
        if (outcome.usage) figures.error = outcome.usage;
        if (!outcome.loadError.empty()) figures.error = outcome.loadError;
        if (outcome.stateError) figures.error = outcome.stateError;
        if (outcome.failure) figures.error = outcome.failure->text();
        if (outcome.fileError) figures.error = outcome.fileError;
        if (outputError) figures.error = outputError;
        if (auto e = writeSummary(opts.json, runSummary(figures))) {
            log::error(*e);
            return kExitFailed;
        }
    }
    // Stands before the outcome is judged, so that the files the application wrote are named even
    // when the run failed.
    reportTargetFiles();
    // The causes are taken from the run outwards, the output error last. An incomplete run also
    // leaves an output error, "the run did not complete", and in this order the real reason is
    // reported instead. Usage comes before failure because a misfit sets both.
    if (outcome.usage) return usageError("run", *outcome.usage);
    if (!outcome.loadError.empty()) {
        log::error(outcome.loadError);
        return kExitFailed;
    }
    // A state that cannot be read is a problem with a file the user named, so it ends with the
    // usage status; a state that cannot be written, further down, ends as a failed run.
    if (outcome.stateError) return fileError(*outcome.stateError);
    if (outcome.failure) {
        // The message may say that the output holds the steps done only if keeping was asked for,
        // the run was interrupted and the write itself succeeded.
        const bool kept = keptPartial() && !outputError && !opts.output.empty();
        return runFailure(*outcome.failure, config.blockPath, opts,
                          fates.text(kept, static_cast<int64_t>(result.steps)));
    }
    if (outcome.fileError) {
        log::error(*outcome.fileError);
        return kExitFailed;
    }
    if (outputError) {
        log::error(*outputError);
        return kExitFailed;
    }
    // A stop requested while the files were written takes effect now that they are whole.
    if (interruptRequested()) {
        // No time is passed, since the run had already reached its end. The status is still that
        // of an interrupt, so that a calling script sees the stop request.
        return interruptedStatus("writing the results (each file written is whole)", std::nullopt);
    }
    if (log::enabled(log::Level::Info)) {
        // The test avoids dividing by a wall time of zero. For 10000 steps in 2 s the line reads
        // "10000 steps, 2.000 s wall, 5000 steps/s".
        double wall = result.wallSeconds;
        double rate = wall > 0 ? static_cast<double>(result.steps) / wall : 0.0;
        std::string summary =
            "qsim: mode " + opts.mode +
            (isTargetMode(opts.mode) ? " (target " + opts.target + ")" : std::string()) + ", " +
            std::to_string(result.steps) + " steps, " + fixed(wall, 3) + " s wall, " +
            fixed(rate, 0) + " steps/s, output " +
            (opts.output.empty() ? std::string("not written (use --output FILE.csv|FILE.mat)")
                                 : log::shown(opts.output)) +
            "\n";
        // Standard output holds a result ("-"): the summary goes with the messages.
        const bool resultsOnStdout = opts.output == "-" || opts.json == "-";
        std::fputs(summary.c_str(), resultsOnStdout ? stderr : stdout);
    }
    return kExitSuccess;
}

}  // namespace qsim::tool
