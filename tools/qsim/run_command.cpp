/* qsim run. */
#include "run_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/block.h"
#include "host/engine.h"
#include "host/interrupt.h"
#include "host/trace.h"
#include "locations.h"
#include "pil_setup.h"
#include "signal_files.h"
#include "state_file.h"
#include "stimulus.h"
#include "xil_options.h"

#ifdef QSIM_HAVE_XIL_HOST
#include "host/xil/xil_host.h"
#endif

namespace qsim::tool {
namespace {

// Runs one block in the chosen mode and reports the result as an exit status or an error text.
// prepareMode turns the options into a BlockConfig and, for sil and pil, also registers the XIL
// host services; runBlock then loads the block, drives it from registration to finish and collects
// what went wrong in a BlockRunOutcome. runCommand wraps these two with input, output and console
// messages, while runMode returns the text to its caller. Preparation has to come first, since
// runBlock takes the plug-in path and the block's names from the config.
struct ModeSetup {
    const char *mode;
    const char *sfcnName;  // plug-in file is <sfcnName>.so
    const char *blockPath;
    const char *rootModel;
};

// sfcnName is also the saver's name in state files, so a state saved in sil passes the name check
// in pil, whereas one saved in normal does not.
constexpr ModeSetup kModes[] = {
    {"normal", "Orrery", "Quillet/Block Builder", "Quillet"},
    {"modelref", "Quillet_msf", "qsim_root/Model", "qsim_root"},
    {"sil", "Quillet_ssf", "qsim_root/TmpSFcnForModelReference_Quillet", "qsim_root"},
    // The same SIL block; its hooks start the target's build under the target's emulator.
    {"pil", "Quillet_ssf", "qsim_root/TmpSFcnForModelReference_Quillet", "qsim_root"},
};

// Status 2 stands for a refusal before the block is loaded; once runBlock has been called,
// failures give 1 or the interrupt status.
int usageError(const std::string &message) {
    std::cerr << "qsim: error: " << message << "\nRun 'qsim run --help' for usage.\n";
    return 2;
}

// "on the target NAME" where the run was processor-in-the-loop.
std::string targetPhrase(const RunOptions &opts) {
    return opts.mode == "pil" ? " on the target " + opts.target : std::string();
}

int runFailure(const SimFailure &f, const std::string &blockPath, const RunOptions &opts) {
    // A failure that comes while a stop is requested is reported as the interruption, with its own
    // exit status, and not as an error of the block.
    if (interruptRequested()) return interruptedStatus("the run", f.time);
    std::cerr << "qsim: error" << targetPhrase(opts) << ": " << f.text() << "\n";
    char t[40];
    // Seventeen significant digits identify a double exactly, so 0.1 prints as 0.10000000000000001
    // and neighbouring step times stay distinguishable.
    std::snprintf(t, sizeof t, "%.17g", f.time);
    std::cerr << "qsim: the run stopped in " << f.method << " of block '" << blockPath
              << "' at t=" << t << "; run again with --trace to see every call.\n";
    return 1;
}

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

// Points the XIL host services at the Quillet program and the transport library.
std::optional<std::string> setUpSil(const RunOptions &opts, const std::vector<std::string> &dirs) {
#ifndef QSIM_HAVE_XIL_HOST
    (void)opts;
    (void)dirs;
    return std::string(
        "this qsim was built without the XIL host services (host/xil); "
        "SIL mode is not available");
#else
    xil::XilConfig config = opts.xil;
    std::optional<std::string> exe, lib;
    // For pil the program comes from the resolved target and QSIM_XIL_EXECUTABLE is not consulted.
    // For sil that variable wins over the search folders, and an empty value counts as unset.
    if (opts.mode == "pil") {
        auto target = resolvePilTarget(opts.target, dirs);
        if (auto *e = std::get_if<std::string>(&target)) return *e;
        config.pil = std::get<xil::PilTarget>(target);
        exe = config.pil->program;
    } else if (const char *e = std::getenv("QSIM_XIL_EXECUTABLE"); e && *e)
        exe = e;
    else
        exe = findFile("Quillet", dirs);
    // Both modes need the transport library, so this lookup is shared; here too a non-empty
    // variable wins over the folders.
    if (const char *e = std::getenv("QSIM_TRANSPORT_LIBRARY"); e && *e)
        lib = e;
    else
        lib = findFile("librtiostream_tcpip.so", dirs);
    if (!exe) {
        return "cannot find the XIL application 'Quillet' (looked in: " + joined(dirs) +
               "). Build it, or name it with QSIM_XIL_EXECUTABLE.";
    }
    if (!lib) {
        return "cannot find the transport library 'librtiostream_tcpip.so' (looked in: " +
               joined(dirs) + "). Build it, or name it with QSIM_TRANSPORT_LIBRARY.";
    }
    // Reached only with both paths known, so a missing file is reported before any host service is
    // registered.
    config.executable = *exe;
    config.transportLibrary = *lib;
    return registerXilHostFunctions(config);
#endif
}

}  // namespace

int interruptedStatus(const std::string &what, std::optional<double> time) {
    // A quiet interrupt suppresses only the message; the exit status below is the same either way.
    if (!interruptIsQuiet()) {
        // The abbreviation lacks its prefix, \"INT\" for SIGINT, and is null for a number without
        // a name, hence the general wording as a fallback.
        const char *name = sigabbrev_np(interruptSignal());
        std::cerr << "qsim: interrupted by "
                  << (name ? "SIG" + std::string(name) : std::string("a stop request")) << "; "
                  << what << " was ended in order";
        if (time) {
            char t[40];
            // to_chars gives the shortest text that reads back as the same double, so 0.25 stays
            // \"0.25\". It adds no terminating zero, which is why the string is cut at
            // written.ptr.
            const auto written = std::to_chars(t, t + sizeof t, *time);
            std::cerr << " after the step at t=" << std::string(t, written.ptr);
        }
        std::cerr << "\n";
    }
    return interruptExitStatus();
}

// The options are bound to the fields of o by reference, so o has to outlive the parsing. The
// defaults shown in the help are the values o holds at this moment, which makes the initialisers
// in RunOptions their single source.
CLI::App *addRunCommand(CLI::App &app, RunOptions &o) {
    CLI::App *run =
        app.add_subcommand("run", "Run the model's root in one mode and log its output");
    run->add_option("--mode", o.mode,
                    "normal (Orrery), modelref (Quillet_msf), sil (Quillet_ssf) or pil "
                    "(Quillet_ssf against the target's build under its emulator)")
        ->check(CLI::IsMember({"normal", "modelref", "sil", "pil"}))
        ->capture_default_str();
    run->add_option("--input", o.input,
                    "Input u: CSV with header t,u (or u), or MAT-file with u (and t); "
                    "default: built-in sweep over [-pi, pi] with special values");
    run->add_option("--output", o.output,
                    "Output y: CSV (t,y; '-' = stdout) or .mat; default: not written");
    run->add_option("--start-time", o.startTime, "Start time in s")->capture_default_str();
    run->add_option("--stop-time", o.stopTime, "Stop time in s")->capture_default_str();
    run->add_option("--step", o.stepSize, "Fixed step in s")->capture_default_str();
    run->add_flag("--trace", o.trace,
                  "Print every call into the block and every host call (stderr)");
    run->add_option("--save-state", o.saveState,
                    "Save the block's sim-state at the end to FILE.mat");
    run->add_option("--load-state", o.loadState,
                    "Restore the sim-state from FILE.mat and resume from it");
    run->add_option("--plugin-dir", o.pluginDir,
                    "Directory searched first for plug-ins, Quillet and the transport library "
                    "(also $QSIM_PLUGIN_DIR)");
    run->add_option("--target", o.target,
                    "PIL: the processor the application runs on (qsim targets lists them)");
    addXilOptions(*run, o.xil, {.verbose = true, .pilVersion = true});
    run->footer(
        "Examples:\n  qsim run --mode sil --protocol udp --input u.csv --output y.csv\n"
        "  qsim run --mode pil --target cortex-m4f --stop-time 1");
    return run;
}

// Checks run from the mode's name through the plug-in and the target to the XIL services, and the
// first one that fails supplies the text. A missing plug-in is therefore reported before a missing
// --target.
std::optional<std::string> prepareMode(const RunOptions &opts, BlockConfig &config) {
    const ModeSetup *mode = nullptr;
    for (const ModeSetup &m : kModes) {
        if (opts.mode == m.mode) mode = &m;
    }
    if (!mode) return "--mode: unknown mode '" + opts.mode + "'";
    std::vector<std::string> dirs = searchDirs(opts.pluginDir);
    std::string pluginFile = std::string(mode->sfcnName) + ".so";
    std::optional<std::string> plugin = findFile(pluginFile, dirs);
    if (!plugin) {
        return "cannot find plug-in '" + pluginFile + "' for mode " + mode->mode +
               " (looked in: " + joined(dirs) +
               "). Build it, or point --plugin-dir or QSIM_PLUGIN_DIR at it.";
    }
    // The target and the mode are checked in both directions, so a --target given with sil is
    // refused rather than silently ignored.
    if (opts.mode == "pil" && opts.target.empty())
        return "--mode pil needs --target NAME (one of: " + xil::targetNames() + ")";
    if (opts.mode != "pil" && !opts.target.empty())
        return "--target " + opts.target + " is for --mode pil only";
    if (std::string(mode->mode) == "sil" || std::string(mode->mode) == "pil") {
        if (auto e = setUpSil(opts, dirs)) return e;
    }
    // config is overwritten only after every check has passed; on an error the caller's object
    // keeps its old contents.
    config = BlockConfig{};
    config.pluginPath = *plugin;
    config.sfcnName = mode->sfcnName;
    config.blockPath = mode->blockPath;
    config.rootModel = mode->rootModel;
    config.fixedStepSize = opts.stepSize;
    return std::nullopt;
}

namespace {

// What running a prepared block came to; everything empty = the run completed.
struct BlockRunOutcome {
    std::string loadError;                 // the plug-in could not be loaded
    // Can be set together with fileError, when finish() fails after a state file could not be
    // used; both callers then report this one.
    CallResult failure;                    // a call into the block failed
    std::optional<std::string> fileError;  // a state file could not be read or written
};

// The sim-state checksum the block registered, if it registered one.
std::optional<SimStateChecksum> registeredChecksum(Block &block) {
    // Only a registration of exactly four words counts. Any other length is treated as no
    // checksum, which also keeps the copy below within its array.
    auto call = block.setters().last("slmrModelRefRegisterSimStateChecksum");
    if (!call || call->words.size() != 4) return std::nullopt;
    SimStateChecksum words{};
    std::copy(call->words.begin(), call->words.end(), words.begin());
    return words;
}

// Loads, registers, sets up, runs and finishes the block, with the state files opts names.
BlockRunOutcome runBlock(const RunOptions &opts, const BlockConfig &config,
                         const InputSignal &input, ModeRunResult &result) {
    BlockRunOutcome outcome;
    result.pluginPath = config.pluginPath;
    std::unique_ptr<Block> block = Block::load(config, outcome.loadError);
    if (!block) {
        // Callers recognise a failed load by a non-empty loadError, so a null block must not leave
        // it empty or it would pass for a completed run.
        if (outcome.loadError.empty())
            outcome.loadError = "cannot load '" + config.pluginPath + "'";
        return outcome;
    }
    SimulationOptions simOptions;
    simOptions.startTime = opts.startTime;
    simOptions.stopTime = opts.stopTime;
    simOptions.stepSize = opts.stepSize;
    // The clock starts after loading, so wallSeconds leaves out opening the plug-in but includes
    // registration, set-up, reading and writing state files, and finish.
    auto started = std::chrono::steady_clock::now();
    outcome.failure = block->registerBlock();
    if (!outcome.failure) {
        // sim works on *block and lives in this inner scope, so it is gone before the block is
        // destroyed.
        Simulation sim(*block, simOptions);
        CallResult &failure = outcome.failure;
        std::optional<std::string> &fileError = outcome.fileError;
        failure = sim.setUp();
        // A state is restored after set-up and before the first step. An unreadable file leaves
        // failure empty, so the stages below test fileError as well.
        if (!failure && !opts.loadState.empty()) {
            ArrayPtr state;
            fileError =
                readStateFile(opts.loadState, config.sfcnName, registeredChecksum(*block), state);
            if (!fileError) failure = sim.restoreState(state.get());
        }
        if (!failure && !fileError) failure = sim.run(input, result.log);
        // The state is taken before finish() ends the block, and only after a run without errors,
        // so a failed run does not replace an existing state file.
        if (!failure && !fileError && !opts.saveState.empty()) {
            ArrayPtr state;
            failure = sim.saveState(state);
            if (!failure) {
                fileError = writeStateFile(opts.saveState, state.get(), config.sfcnName,
                                           registeredChecksum(*block));
            }
        }
        // finish() is called even when set-up, restore or the run failed. Its own result counts
        // only if nothing failed earlier, so the first cause is the one reported.
        CallResult finished = sim.finish();
        if (!failure) failure = finished;
        // Set on failure too, so the caller can see how far the run got.
        result.steps = sim.stepsRun();
    }
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace

// Follows the same order as runCommand: load error, then a failed call, then a state file error.
// The result keeps the log, step count and time gathered up to a failure.
std::optional<std::string> runMode(const RunOptions &opts, const InputSignal &input,
                                   ModeRunResult &result) {
    BlockConfig config;
    if (auto e = prepareMode(opts, config)) return e;
    BlockRunOutcome outcome = runBlock(opts, config, input, result);
    if (!outcome.loadError.empty()) return outcome.loadError;
    if (outcome.failure) {
        const SimFailure &f = *outcome.failure;
        char t[40];
        std::snprintf(t, sizeof t, "%.17g", f.time);
        return f.text() + " (in " + f.method + " of block '" + config.blockPath + "'" +
               targetPhrase(opts) + " at t=" + t + ")";
    }
    if (outcome.fileError) return outcome.fileError;
    return std::nullopt;
}

int runCommand(const RunOptions &opts) {
    SimulationOptions simOptions;
    simOptions.startTime = opts.startTime;
    simOptions.stopTime = opts.stopTime;
    simOptions.stepSize = opts.stepSize;
    int64_t steps = 0;
    // Besides rejecting a span that cannot be stepped, this gives the length of the default
    // stimulus. simOptions serves only this check; runBlock builds its own from the same three
    // options.
    if (auto e = countSteps(simOptions, steps)) return usageError(*e);

    InputSignal input;
    if (opts.input.empty()) {
        input = defaultStimulus(steps);
    } else if (auto e = readInput(opts.input, input)) {
        return usageError(*e);
    }

    BlockConfig config;
    // The last check that ends in a usage error; the input has been read by now, so a bad file is
    // reported before a missing plug-in.
    if (auto e = prepareMode(opts, config)) return usageError(*e);
    if (opts.trace) trace::setStream(&std::cerr);
    ModeRunResult result;
    BlockRunOutcome outcome = runBlock(opts, config, input, result);
    // Switched off before the outcome is examined, so none of the returns below leaves tracing on.
    trace::setStream(nullptr);
    if (!outcome.loadError.empty()) {
        std::cerr << "qsim: error: " << outcome.loadError << "\n";
        return 1;
    }
    if (outcome.failure) return runFailure(*outcome.failure, config.blockPath, opts);
    if (outcome.fileError) {
        std::cerr << "qsim: error: " << *outcome.fileError << "\n";
        return 1;
    }
    // Reached only after a completed run, so a failed one writes no output. A requested state file
    // has already been written by then.
    if (!opts.output.empty()) {
        if (auto e = writeOutput(opts.output, result.log)) {
            std::cerr << "qsim: error: " << *e << "\n";
            return 1;
        }
    }
    // A stop requested while the files were written takes effect now that they are whole.
    if (interruptRequested()) {
        return interruptedStatus("writing the results (each file written is whole)", std::nullopt);
    }
    // With the CSV rows on standard output, the summary moves to standard error so that a program
    // reading the rows does not meet it.
    std::ostream &summary = opts.output == "-" ? std::cerr : std::cout;
    double wall = result.wallSeconds;
    // A wall time of zero would divide by zero, so the rate is then given as 0. Otherwise 10000
    // steps in 4 s give 2500 steps/s.
    double rate = wall > 0 ? static_cast<double>(result.steps) / wall : 0.0;
    summary << "qsim: mode " << opts.mode
            << (opts.mode == "pil" ? " (target " + opts.target + ")" : std::string()) << ", "
            << result.steps << " steps, " << fixed(wall, 3) << " s wall, " << fixed(rate, 0)
            << " steps/s, output "
            << (opts.output.empty() ? std::string("not written (use --output FILE.csv|FILE.mat)")
                                    : opts.output)
            << "\n";
    return 0;
}

}  // namespace qsim::tool
