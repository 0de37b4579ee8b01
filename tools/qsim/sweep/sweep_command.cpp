/* qsim sweep. The in-process modes are driven by calling the plug-in's mdlOutputs directly on its
 * port buffers in a tight loop, one plug-in instance (Block + SimStruct) per thread, after the
 * host has set the block up exactly as for a run; the trace is off. SIL is driven through the
 * SIL block's own connection: the host sets Quillet_ssf up (starting Quillet and the start-up
 * exchange), then the batched step path of the XIL host services sends many step commands per
 * host message on the block's communication and application services. */
#include <algorithm>

#include "fmu_mode.h"
#include "sweep_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <tuple>

#include "exit_status.h"
#include "file_checks.h"
#include "host/block.h"
#include "host/engine.h"
#include "host/interrupt.h"
#include "host/trace.h"
#include "junit_report.h"
#include "locations.h"
#include "log.h"
#include "modes.h"
#include "pil_setup.h"
#include "port_buffer_evaluator.h"
#include "result_stream.h"
#include "summary_json.h"
#include "sweep.h"
#include "sweep_junit.h"
#include "sweep_record.h"
#include "sweep_shard.h"
#include "target_sweep_command.h"
#include "thread_count.h"
#include "xil_options.h"

#include "deferred_options.h"
#include "host/xil/message_catalog.h"
#include "host/xil/step_batch.h"

namespace qsim::tool {

namespace qa = qsim::analysis;

namespace {

// The most step commands (13 bytes each) one host message carries to the application.
constexpr std::size_t kMaxStepsPerMessage = xil::kMaxStepsPerMessage;

// Setting blocks up touches process-wide host state (plug-in loading, XIL settings and hooks):
// one at a time. The sweep loops themselves run in parallel on their own blocks. Recursive: a
// set-up that fails drops its half-made block, whose release takes the lock again.
std::recursive_mutex &setUpMutex() {
    // Made on the first call and shared by every thread that creates or drops a block.
    static std::recursive_mutex m;
    return m;
}

// One block of a mode, set up as for a run and finished when dropped.
class BlockInstance {
public:
    // Returns a block that is ready for mdlOutputs, or the text of the first step that failed. The
    // order is fixed: the mode's configuration, loading the plug-in, registering the block, then
    // the simulation's set-up. An early return drops the half-made instance while the lock is
    // still held, as the lock was declared first and is released last.
    static Expected<std::unique_ptr<BlockInstance>, std::string> create(const RunOptions &opts) {
        std::lock_guard lock(setUpMutex());
        auto instance = std::unique_ptr<BlockInstance>(new BlockInstance);
        BlockConfig config;
        if (auto e = prepareMode(opts, config)) return *e;
        auto loaded = Block::load(config);
        if (!loaded.ok()) return loaded.error();
        instance->block_ = std::move(loaded).value();
        if (auto f = instance->block_->registerBlock()) return f->method + ": " + f->text();
        SimulationOptions sim;
        // Start and stop are both 0 because the simulation is used here for its set-up and its
        // finish; the evaluators drive the block in between.
        sim.startTime = 0.0;
        sim.stopTime = 0.0;
        sim.stepSize = opts.stepSize;
        instance->sim_ = std::make_unique<Simulation>(*instance->block_, sim);
        if (auto f = instance->sim_->setUp()) return f->method + ": " + f->text();
        SimStruct *S = instance->block_->S();
        // The port counts are tested before the first port is read. PortBufferEvaluator relies on
        // this check: it casts both signals to float pointers and calls the outputs method without
        // testing them again.
        if (S->numInputPorts < 1 || S->numOutputPorts < 1 || S->inputs[0].dataTypeId != SS_SINGLE ||
            S->outputs[0].dataTypeId != SS_SINGLE || !S->methods.outputs) {
            return "the block of mode " + opts.mode +
                   " has no single-precision input and output port with mdlOutputs";
        }
        return instance;
    }

    // sim_ is still null when creation failed before the simulation was made, and then there is
    // nothing to finish. Otherwise finish() and the release run under the set-up lock, because
    // evaluators may be dropped while another thread sets a block up.
    ~BlockInstance() {
        if (sim_) {
            std::lock_guard lock(setUpMutex());
            sim_->finish();
            sim_.reset();
        }
    }

    SimStruct *S() { return block_->S(); }
    std::string pluginPath() const { return block_->config().pluginPath; }

private:
    BlockInstance() = default;
    // Declared before sim_, which is built on this block, so that it is destroyed after it.
    std::unique_ptr<Block> block_;
    std::unique_ptr<Simulation> sim_;
};

// sil: batches of step commands on the SIL block's communication and application services
// (pointer-work slots 7 and 9 of Quillet_ssf).
class SilBatchEvaluator : public qa::SweepEvaluator {
public:
    // Takes over the instance, so the block stays set up for as long as the evaluator lives and is
    // finished when it is dropped.
    SilBatchEvaluator(std::unique_ptr<BlockInstance> instance, std::size_t perMessage)
        : instance_(std::move(instance)), perMessage_(perMessage) {}

    static constexpr int kCommsSlot = 7;
    static constexpr int kAppServiceSlot = 9;

    // Hands the whole span to the batched step path, which is told to put at most perMessage_ step
    // commands in a message. An error comes back as the rendered message followed by its id in
    // brackets.
    std::optional<std::string> evaluate(std::span<const float> in, std::span<float> out) override {
        SimStruct *S = instance_->S();
        // The count must exceed 9 for slot 9 to exist, which covers slot 7 as well; then both
        // pointers must be set.
        if (S->numPWork <= kAppServiceSlot || !S->pwork[kCommsSlot] || !S->pwork[kAppServiceSlot])
            return "the SIL block holds no communication service after set-up";
        if (auto e = xil::runStepBatch(S->pwork[kCommsSlot], S->pwork[kAppServiceSlot], in, out,
                                       perMessage_))
            return xil::renderMessage(*e) + " [" + e->id + "]";
        return std::nullopt;
    }

private:
    std::unique_ptr<BlockInstance> instance_;
    std::size_t perMessage_;
};

// Splits each item at its commas and keeps order and duplicates. Empty names are dropped, so
// "normal,,sil" gives "normal" and "sil".
std::vector<std::string> splitModes(const std::vector<std::string> &given) {
    std::vector<std::string> modes;
    for (const auto &item : given) {
        std::size_t start = 0;
        // The test is <= so that a trailing comma ends cleanly: for "sil," start becomes 4, the
        // item's length, substr gives an empty name and the loop breaks.
        while (start <= item.size()) {
            std::size_t comma = item.find(',', start);
            std::string name =
                item.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!name.empty()) modes.push_back(name);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return modes;
}

}  // namespace

// Registers the subcommand and binds its options to the fields of o. Parsing writes straight into
// o, so it must outlive the parse; sweepCommand() then reads the same structure.
CLI::App *addSweepCommand(CLI::App &app, SweepCommandOptions &o) {
    CLI::App *cmd = app.add_subcommand(
        "sweep", "Run many inputs through the modes and compare each output bit for bit");
    // The callback holds the cmd pointer and a reference to o, so both must still exist when it is
    // run.
    addWhenChosen(*cmd, [cmd, &o] {
        auto *exhaustive =
            cmd->add_flag("--exhaustive", o.exhaustive,
                          "All 2^32 single-precision bit patterns (NaN, inf, denormals)");
        // The upper limit of 2^32 is the number of single-precision bit patterns. The parser
        // refuses the option together with --exhaustive, so sweepCommand() need not decide between
        // them.
        cmd->add_option("--count", o.count,
                        "Number of inputs: structured values first, then pseudo-random ones")
            ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 32))
            ->excludes(exhaustive)
            ->capture_default_str();
        cmd->add_option("--modes", o.modes,
                        "Comma-separated modes: normal, modelref, sil "
                        "(default: normal,modelref with --exhaustive, else all three)")
            ->delimiter(',');
        cmd->add_option("--threads", o.threads, "Threads for the in-process modes (0 = every core)")
            ->capture_default_str();
        cmd->add_option("--json", o.json,
                        "Also write the summary as JSON to FILE (schema qsim-summary 2)");
        cmd->add_option("--junit", o.junit,
                        "Also write JUnit XML to FILE: one test case per mode (or for the target), "
                        "the first mismatching input as the failure");
        cmd->add_option("--seed", o.seed, "Seed of the pseudo-random inputs")
            ->capture_default_str();
        addXilOptions(*cmd, o.run.xil);
        addFmuOptions(*cmd, o.run.fmu);
        cmd->add_option("--steps-per-message", o.stepsPerMessage,
                        "SIL: step commands per host message, 1 to " +
                            std::to_string(kMaxStepsPerMessage) +
                            " (default 1024 over TCP, 128 over UDP)")
            ->check(CLI::Range(std::size_t{1}, kMaxStepsPerMessage));
        cmd->add_option(
               "--sil-instances", o.silInstances,
               "SIL: blocks run in parallel, each with its own Quillet process and connection")
            ->check(CLI::Range(1u, 64u))
            ->capture_default_str();
        cmd->add_option("--plugin-dir", o.run.pluginDir,
                        "Directory searched first for plug-ins, Quillet and the transport library");
        cmd->add_option(
            "--target", o.target,
            "PIL: with --count the inputs through the application on the target (mode "
            "pil, batched step commands); with --exhaustive or --range the target's own "
            "sweep program under its emulator, one per thread, block hashes against the "
            "direct call (bare-metal targets: --range, with the expected time first)");
        cmd->add_option("--range", o.range,
                        "On-target sweep: the inputs FIRST:LAST as bit patterns "
                        "(e.g. 0x3f800000:0x3f80ffff); default all 2^32")
            ->excludes(exhaustive);
        cmd->add_option(
            "--shard", o.shard,
            "Run only part K of N (0 <= K < N <= 65536) of the sweep: contiguous runs "
            "of whole 65536-input blocks; auto/N takes K from SLURM_ARRAY_TASK_ID or "
            "JOB_COMPLETION_INDEX. Merge the parts' --json files with qsim sweep-merge");
        cmd->add_option("--nan-policy", o.nanPolicy,
                        "With --target: exact (NaNs must match bit for bit) or any (outputs that "
                        "are NaN on both sides pass, and the verdict says so)")
            ->check(CLI::IsMember({"exact", "any"}))
            ->capture_default_str();
    });
    cmd->footer(
        "Verdict: 0 when every mode (or the target) matches the direct call on every input, "
        "else 1.\n"
        "Examples:\n  qsim sweep --exhaustive --threads 15\n"
        "  qsim sweep --count 2000000 --modes sil --protocol tcp\n"
        "  qsim sweep --target cortex-m4f --count 20000\n"
        "  qsim sweep --exhaustive --target aarch64 --threads 8\n"
        "  qsim sweep --target host --range 0x3f800000:0x3f80ffff\n"
        "  qsim sweep --exhaustive --shard 3/8 --json part-3.json   (then: qsim sweep-merge "
        "part-*.json)");
    return cmd;
}

namespace {

// The files whose outputs a sweep through the modes compares, for its record.
std::vector<UsedFile> modesSweepFiles(const std::vector<std::string> &names,
                                      const SweepCommandOptions &opts) {
    // Lists qsim first, then for each mode its plug-in and, for XIL modes, the application, an
    // emulator if the target has one, and the transport library. A file that is not found keeps
    // its entry with an empty path. Two XIL modes list the transport library twice.
    std::vector<UsedFile> files = {qsimItself()};
    const std::vector<std::string> dirs = searchDirs(opts.run.pluginDir);
    for (const std::string &name : names) {
        files.push_back(
            {"plug-in of " + name, findModePlugin(name, opts.run.pluginDir).value_or("")});
        if (isXilMode(name) && !isTargetMode(name)) {
            files.push_back({"XIL application (host)", findNativeXilProgram(dirs).value_or("")});
        } else if (isTargetMode(name)) {
            auto target = resolvePilTarget(opts.target, dirs);
            // sweepCommand() has already refused a target that does not resolve, so a failure at
            // this point just leaves the entries out.
            if (target.ok()) {
                files.push_back({"XIL application (" + opts.target + ")", target.value().program});
                if (!target.value().emulator.empty())
                    files.push_back({"emulator (" + opts.target + ")", target.value().emulator});
            }
        }
        if (isXilMode(name))
            files.push_back({"transport library", findTransportLibrary(dirs).value_or("")});
    }
    return files;
}

}  // namespace

// Checks the options, builds one SweepMode per name, runs the sweep and writes the reports. Option
// errors are found before any block is set up. An on-target sweep leaves early through
// targetSweepCommand(). The status is success when every mode passed and the requested files were
// written.
int sweepCommand(const SweepCommandOptions &opts) {
    SweepShard shard;
    if (!opts.shard.empty()) {
        auto parsed = parseShard(opts.shard);
        if (!parsed.ok()) return usageError("sweep", parsed.error());
        shard = parsed.value();
    }
    // Each option accepts "-" for standard output, but the two documents would run into each other
    // there.
    if (opts.json == "-" && opts.junit == "-")
        return usageError("sweep",
                          "--json - and --junit -: only one result can go to standard output");
    if (opts.json == "-" || opts.junit == "-") reserveStandardOutput();  // that result alone
    // With --target, --exhaustive or --range selects the target's own sweep program. A target
    // without either goes on below as a mode that sends batched step commands.
    if (!opts.target.empty() && (opts.exhaustive || opts.range)) {
        if (!opts.modes.empty())
            return usageError("sweep", "--modes: not with --target (the target is the mode)");
        trace::setStream(nullptr);
        TargetSweepOptions target;
        target.target = opts.target;
        target.range = opts.range;
        target.threads = opts.threads;
        target.nanPolicy = opts.nanPolicy;
        target.pluginDir = opts.run.pluginDir;
        target.junit = opts.junit;
        target.json = opts.json;
        target.shard = shard;
        // The time limit comes from the XIL options, although this sweep does not go through the
        // modes.
        target.timeoutSeconds = opts.run.xil.timeoutSeconds;
        return targetSweepCommand(target);
    }
    // A range together with a target has returned above, so one that gets here has no target.
    if (opts.range) return usageError("sweep", "--range: only with --target (the on-target sweep)");
    if (opts.nanPolicy != "exact" && opts.target.empty())
        return usageError("sweep", "--nan-policy: only with --target");
    std::vector<std::string> names = splitModes(opts.modes);
    const bool onTarget = !opts.target.empty();
    // Without --modes the default depends on the sweep: the on-target modes when a target is
    // given, a set of its own for --exhaustive, else the usual sweep set.
    if (names.empty()) {
        names = onTarget ? modeNames(&Mode::onTarget)
                         : modeNames(opts.exhaustive ? kExhaustiveDefault : kSweepDefault);
    }
    const auto fileMode = std::find_if(names.begin(), names.end(),
                                       [](const std::string &n) { return isFileMode(n); });
    std::shared_ptr<const fmu::Unit> fmuUnit;
    // Either side asks for the FMU: --fmu alone adds the file modes to the names, while a file
    // mode without --fmu is an error. The unit is opened once here and shared by the evaluators
    // made from it.
    if (!opts.run.fmu.path.empty() || fileMode != names.end()) {
        if (opts.run.fmu.path.empty())
            return usageError("sweep", "--modes " + *fileMode + " needs --fmu FILE");
        auto opened = fmu::Unit::open(opts.run.fmu);
        if (!opened.ok()) {
            log::error(opened.error());
            return kExitUsage;
        }
        fmuUnit = std::move(opened).value();
        if (fileMode == names.end()) {
            // push_back may move the strings and leave fileMode invalid, so it must not be used
            // after this loop.
            for (const std::string &name : modeNames(&Mode::fromFile)) names.push_back(name);
        }
    }
    // Runs after the file modes were added, so those are checked too. A known mode still needs the
    // sweep flag in its uses.
    for (const auto &name : names) {
        const Mode *mode = findMode(name);
        if (!mode || !(mode->uses & kSweepMode)) {
            return usageError("sweep", "--modes: unknown mode '" + name +
                                           "' (normal, modelref, sil, pil with --target)");
        }
        if (mode->onTarget && !onTarget)
            return usageError("sweep", "--modes " + name + " needs --target NAME");
    }
    trace::setStream(nullptr);
    if (auto e = checkThreadCount(opts.threads)) return usageError("sweep", *e);
    // A target that cannot run here (no emulator, no program) is the caller's to fix, as for
    // `qsim run`: said before anything starts.
    if (onTarget) {
        auto target = resolvePilTarget(opts.target, searchDirs(opts.run.pluginDir));
        if (!target.ok()) {
            log::error(target.error());
            return kExitUsage;
        }
    }
    // Tested before the sweep, so that a path that cannot be written is not discovered after a
    // long run.
    for (const auto &[option, path] : {std::pair{"--json", &opts.json}, {"--junit", &opts.junit}}) {
        if (path->empty()) continue;
        if (auto e = checkWritableFile(option, *path)) {
            log::error(*e);
            return kExitUsage;
        }
    }
    // At 13 bytes a command, the defaults are 13312 bytes of commands per message over TCP and
    // 1664 otherwise.
    std::size_t perMessage =
        opts.stepsPerMessage.value_or(opts.run.xil.protocol == xil::Protocol::Tcp ? 1024 : 128);
    std::vector<qa::SweepMode> modes;
    for (const auto &name : names) {
        // A copy for each mode, as the name and target differ. The make functions below capture it
        // by value because they are called from runSweep(), after this loop's variables are gone.
        RunOptions run = opts.run;
        run.mode = name;
        qa::SweepMode mode;
        run.target = isTargetMode(name) ? opts.target : std::string();
        // The target becomes part of the reported name: pil with --target cortex-m4f is shown as
        // "pil cortex-m4f".
        mode.name = isTargetMode(name) ? name + " " + run.target : name;
        if (isFileMode(name)) {
            mode.path = "in-process: " + fmuUnit->provenance() +
                        ", one set and one get call per input, one instance per thread";
            mode.make = fmuSweepEvaluator(fmuUnit);
        } else if (isXilMode(name)) {
            // XIL modes take their parallelism from --sil-instances, because each instance brings
            // a Quillet process and a connection of its own; --threads is for the in-process
            // modes.
            mode.threads = opts.silInstances;
            mode.path =
                std::string(isTargetMode(name)
                                ? "Quillet_ssf set up by the host (the target's build of Quillet "
                                  "started under its emulator"
                                : "Quillet_ssf set up by the host (Quillet started") +
                ", start-up exchange), then " + std::to_string(perMessage) +
                " step commands per host message over " + xil::protocolName(run.xil.protocol) +
                " on the block's communication service (batched path); " +
                std::to_string(opts.silInstances) + " block(s) with own Quillet in parallel";
            // Every call sets up a new block, so no two evaluators share a connection. A failed
            // set-up is returned as the error text in place of an evaluator.
            mode.make = [run, perMessage]() -> qa::MadeEvaluator {
                auto instance = BlockInstance::create(run);
                if (!instance.ok()) return instance.error();
                return std::make_unique<SilBatchEvaluator>(std::move(instance).value(), perMessage);
            };
        } else {
            mode.path = "in-process: mdlOutputs of " + name +
                        "'s plug-in on its port buffers, one instance per thread";
            mode.make = [run]() -> qa::MadeEvaluator {
                auto instance = BlockInstance::create(run);
                if (!instance.ok()) return instance.error();
                std::shared_ptr<BlockInstance> block = std::move(instance).value();
                // Read before the call below: arguments are evaluated in no fixed order, so block
                // could already be moved from when S() is called on it.
                SimStruct *S = block->S();
                return std::make_unique<PortBufferEvaluator>(S, std::move(block));
            };
        }
        modes.push_back(std::move(mode));
    }
    qa::SweepInputs inputs = opts.exhaustive ? qa::SweepInputs::exhaustive()
                                             : qa::SweepInputs::sample(opts.count, opts.seed);
    qa::SweepOptions options;
    options.threads = opts.threads;
    // Whole hash blocks: the chunk the sweep's threads take is one block too.
    options.chunk = kShardBlockInputs;
    // Limits this run to its part of the inputs. The full 2^32 inputs make 65536 blocks of 65536,
    // as many as the largest N that --shard takes.
    std::tie(options.sliceBegin, options.sliceEnd) = shardSlice(inputs.size(), shard);
    // Stays false without --target, since any policy other than exact was refused above in that
    // case.
    options.acceptNanOnly = opts.nanPolicy == "any";
    if (!log::enabled(log::Level::Info)) options.progress = qa::Progress::Style::Silent;
    // Lets the sweep stop early on an interrupt. The status is then returned before a report is
    // printed or a file written, so a partial sweep gives no verdict.
    options.stopRequested = [] { return interruptRequested(); };
    qa::SweepReport report = qa::runSweep(inputs, modes, options);
    // The evaluators (and with them the SIL blocks and their applications) are released by now.
    if (interruptRequested()) return interruptedStatus("the sweep");
    qa::printSweepReport(stdout, report);
    if (!shard.whole()) {
        std::printf(
            "part %u of %u of the sweep; qsim sweep-merge puts the parts' --json files "
            "together\n",
            shard.index, shard.count);
    }
    if (!opts.json.empty()) {
        // Uses the reported names, which include the target, not the names given with --modes.
        // Within this block the vector hides the function modeNames().
        std::vector<std::string> modeNames;
        for (const auto &mode : modes) modeNames.push_back(mode.name);
        // The protocol option has a value even when no XIL mode ran, so it goes into the record
        // just when one did.
        const bool usesXil = std::find_if(names.begin(), names.end(), [](const std::string &n) {
                                 return isXilMode(n);
                             }) != names.end();
        // The definition takes the size of the whole sweep, not of this part's slice, and the
        // number of parts; which part this is stands in shard beside it.
        SweepRecord record{
            modesSweepDefinition(modeNames, inputs.description(), inputs.size(),
                                 usesXil ? xil::protocolName(opts.run.xil.protocol) : "",
                                 opts.nanPolicy, shard.count),
            shard, modesSweepFiles(names, opts)};
        // A summary that cannot be written fails the command even when every mode matched, and the
        // JUnit file is then not attempted.
        if (auto e = writeSummary(opts.json, modesSweepSummary(report, record))) {
            log::error(*e);
            return kExitFailed;
        }
    }
    if (!opts.junit.empty()) {
        if (auto e = writeJunit(opts.junit, sweepJunitXml(report))) {
            log::error(*e);
            return kExitFailed;
        }
    }
    return report.allPass() ? kExitSuccess : kExitFailed;
}

}  // namespace qsim::tool
