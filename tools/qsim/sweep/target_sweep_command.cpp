#include "target_sweep_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "exit_status.h"
#include "file_checks.h"
#include "host/interrupt.h"
#include "host/xil/pil_launch.h"
#include "host/xil/pil_targets.h"
#include "junit_report.h"
#include "locations.h"
#include "log.h"
#include "parallel.h"
#include "pil_setup.h"
#include "run_command.h"
#include "summary_json.h"
#include "sweep_hash.h"
#include "sweep_junit.h"
#include "sweep_record.h"
#include "target_sweep.h"
#include "thread_count.h"

namespace qsim::tool {

namespace {

constexpr const char *kProgram = "Quillet_sweep";

std::optional<std::uint32_t> parseBits(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The sweep program's command line for the target, or the usage error why there is none.
std::optional<std::string> targetCommand(const TargetSweepOptions &opts, TargetSweepSetup &setup) {
    auto resolved = resolvePilTarget(opts.target, searchDirs(opts.pluginDir), TargetProgram::Sweep);
    if (!resolved.ok()) return resolved.error();
    const xil::PilTarget &target = resolved.value();
    setup.program = target.program;
    switch (target.kind) {
        case xil::TargetKind::Native:
            setup.command = {target.program};
            break;
        case xil::TargetKind::LinuxUser:
            setup.command = {target.emulator, target.program};
            break;
        case xil::TargetKind::BareMetal:
            setup.command = {target.emulator};
            for (std::string &a : xil::bareMetalProgramArguments(target, {kProgram}))
                setup.command.push_back(std::move(a));
            setup.requestInLastArgument = true;
            break;
    }
    return std::nullopt;
}

// "0.4 s" below a minute, else "h:mm:ss".
std::string durationText(double seconds) {
    if (seconds >= 60.0) return analysis::formatDuration(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// A board runs a few hundred thousand inputs a second at most: before a sweep there, the time it
// should take, from one emulator's time over the range's first inputs (up to four blocks) less
// the start-up of an emulator, timed on a single input.
// Answers the measured time of one block of inputs (start-up included), 0 when the sample failed.
double sayExpectedTime(const TargetSweepSetup &setup) {
    TargetSweepSetup probe = setup;
    probe.processes = 1;
    probe.progress = analysis::Progress::Style::Silent;
    probe.last = probe.first;
    const TargetSweepResult startUp = runTargetSweep(probe);
    probe.last = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(setup.last, std::uint64_t{setup.first} + 4 * 65536 - 1));
    const TargetSweepResult sample = runTargetSweep(probe);
    if (!startUp.complete || !sample.complete) return 0.0;  // the sweep reports why
    // A sample too short to tell the start-up from the work counts all of it as work.
    double work = sample.seconds - startUp.seconds;
    if (work < 0.25 * sample.seconds) work = sample.seconds;
    const double perInput = work / double(sample.inputs);
    const std::uint64_t total = std::uint64_t{setup.last} - setup.first + 1;
    const unsigned processes = std::max(1u, setup.processes);
    const std::uint64_t runs = sweepRunCount(setup.first, setup.last, processes);
    const double expected = double(total) * perInput / std::min<double>(processes, runs) +
                            std::ceil(double(runs) / processes) * startUp.seconds;
    log::info("target " + setup.target + ": one emulator runs about " +
              analysis::formatRate(1.0 / perInput) + " (start-up " + durationText(startUp.seconds) +
              "); " + std::to_string(total) + " inputs on " + std::to_string(processes) +
              " should take about " + durationText(expected));
    return startUp.seconds + perInput * SWEEP_BLOCK_INPUTS;
}

// The programs whose outputs the on-target sweep compares, for its record.
std::vector<UsedFile> targetSweepFiles(const std::string &target, const TargetSweepSetup &setup) {
    std::vector<UsedFile> files = {qsimItself(), {"sweep program (" + target + ")", setup.program}};
    if (setup.command.size() > 1 || setup.command.front() != setup.program)
        files.push_back({"emulator (" + target + ")", setup.command.front()});
    return files;
}

// Writes the --json summary and the JUnit XML when asked for, and answers the exit status: 0
// when every input's output is the host's (or differs only in NaNs that the policy accepts) and
// the files were written, else 1.
int writeTargetResults(const TargetSweepOptions &opts, const TargetSweepSetup &setup,
                       const TargetSweepResult &result, const SweepRecord &record) {
    const bool nanAccepted = opts.nanPolicy == "any";
    const bool accepted =
        result.complete && result.value == 0 && (result.nanOnly == 0 || nanAccepted);
    int status = accepted ? kExitSuccess : kExitFailed;
    if (!opts.json.empty()) {
        if (auto e =
                writeSummary(opts.json, targetSweepSummary(setup, result, nanAccepted, record))) {
            log::error(*e);
            status = kExitFailed;
        }
    }
    if (!opts.junit.empty()) {
        if (auto e = writeJunit(opts.junit, targetSweepJunitXml(setup, result, nanAccepted))) {
            log::error(*e);
            status = kExitFailed;
        }
    }
    return status;
}

}  // namespace

std::optional<std::string> parseSweepRange(const std::string &text, std::uint32_t &first,
                                           std::uint32_t &last) {
    const std::size_t colon = text.find(':');
    const std::string shown = "--range '" + log::shown(text) + "'";
    if (colon == std::string::npos)
        return shown + ": needs FIRST:LAST (bit patterns, e.g. 0x3f800000:0x3f80ffff)";
    auto a = parseBits(std::string_view(text).substr(0, colon));
    auto b = parseBits(std::string_view(text).substr(colon + 1));
    if (!a || !b)
        return shown +
               ": FIRST and LAST are bit patterns from 0 to 0xffffffff (hexadecimal with 0x, or "
               "decimal)";
    if (*a > *b) return shown + ": FIRST is above LAST";
    first = *a;
    last = *b;
    return std::nullopt;
}

int targetSweepCommand(const TargetSweepOptions &opts) {
    if (auto e = checkThreadCount(opts.threads)) return usageError("sweep", *e);
    TargetSweepSetup setup;
    setup.target = opts.target;
    if (opts.range) {
        if (auto e = parseSweepRange(*opts.range, setup.first, setup.last))
            return usageError("sweep", *e);
    }
    for (const auto &[option, path] :
         {std::pair{"--json", &opts.json}, std::pair{"--junit", &opts.junit}}) {
        if (path->empty()) continue;
        if (auto e = checkWritableFile(option, *path)) {
            log::error(*e);
            return kExitUsage;
        }
    }
    if (auto e = targetCommand(opts, setup)) return usageError("sweep", *e);
    setup.processes = opts.threads ? opts.threads : analysis::defaultThreadCount();
    const SweepRecord record{targetSweepDefinition(opts.target, setup.first, setup.last,
                                                   opts.nanPolicy, opts.shard.count),
                             opts.shard, targetSweepFiles(opts.target, setup)};
    // The shard's whole blocks of the range; a shard can get none when there are fewer blocks
    // than shards.
    const std::uint32_t rangeFirst = setup.first, rangeLast = setup.last;
    const auto part = shardRange(rangeFirst, rangeLast, opts.shard);
    if (!part) {
        std::printf(
            "On-target sweep, target %s: part %u of %u of the range 0x%08x..0x%08x has no "
            "inputs (fewer blocks than parts)\nverdict: bit-identical (nothing to compare)\n",
            opts.target.c_str(), opts.shard.index, opts.shard.count, rangeFirst, rangeLast);
        TargetSweepResult none;
        none.complete = true;
        setup.first = 1;
        setup.last = 0;
        return writeTargetResults(opts, setup, none, record);
    }
    std::tie(setup.first, setup.last) = *part;
    setup.stopRequested = [] { return interruptRequested(); };
    if (!log::enabled(log::Level::Info)) setup.progress = analysis::Progress::Style::Silent;
    // A program that prints nothing for the longer of --xil-timeout and ten times a block's
    // measured time (a board's emulator is slow, and slower still beside others) has stalled.
    double silence = opts.timeoutSeconds;
    setup.silence = std::chrono::milliseconds(static_cast<long long>(std::ceil(silence * 1000)));
    if (xil::findTarget(opts.target)->kind == xil::TargetKind::BareMetal)
        silence = std::max(silence, 10.0 * sayExpectedTime(setup));
    setup.silence = std::chrono::milliseconds(static_cast<long long>(std::ceil(silence * 1000)));
    log::info("target " + opts.target + ": a sweep program silent for " + durationText(silence) +
              " is stopped (--xil-timeout, or ten times a block's measured time if longer)");
    const TargetSweepResult result = runTargetSweep(setup);
    if (interruptRequested()) return interruptedStatus("the sweep");
    printTargetSweepReport(stdout, setup, result, opts.nanPolicy == "any");
    if (!opts.shard.whole()) {
        std::printf(
            "part %u of %u of the range 0x%08x..0x%08x; qsim sweep-merge puts the parts' "
            "--json files together\n",
            opts.shard.index, opts.shard.count, rangeFirst, rangeLast);
    }
    if (!result.complete) log::error(result.error);
    return writeTargetResults(opts, setup, result, record);
}

}  // namespace qsim::tool
