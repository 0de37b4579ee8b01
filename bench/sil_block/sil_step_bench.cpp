// SIL steps through the whole stack beside the raw-socket ping-pong of the same message shape,
// for TCP, UDP and UDP with loss detection, in interleaved rounds (../common/paired_rounds.h):
//
//   sil_steps/<protocol>  the host engine (what qsim runs) stepping the SIL block, which goes
//                         through the XIL services and the transport to the real Quillet
//                         process: 10001 steps per round; only the steps are timed, not the
//                         launch or the shutdown
//   qsim_run_sil/<protocol> a whole `qsim run --mode sil` of the default 10001 steps, launch
//                         and shutdown included
// each beside 10001 exchanges of an 18-byte request and an 11-byte response over a plain
// socket, and sil_steps/tcp also beside a ping-pong that makes the system calls SIL makes per
// step (raw_ping_pong.h). The figure to read is the median of the per-round ratios of the times
// (SIL / raw: lower is better; 1.0 = as fast as raw).
//
//   qsim_run_pil/<target> a whole `qsim run --mode pil --target <target>` of 2001 steps over
//                         TCP, the emulator's start and stop included, beside a whole
//                         `qsim run --mode sil` of the same steps: one pair per target this
//                         build cross-built (and host); closing table in steps per second
// (build/default/bin/sil_step_bench --benchmark_filter=pil for these only).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/paired_rounds.h"
#include "../common/run_to_end.h"
#include "host/block.h"
#include "host/engine.h"
#include "host/xil/xil_host.h"
#include "raw_ping_pong.h"

namespace {

namespace qb = quillet::bench;
using Clock = std::chrono::steady_clock;

constexpr int kStepsPerRun = 10001;
constexpr int kRounds = 7;
// The bare-metal targets step at a few thousand steps per second under emulation.
constexpr int kPilSteps = 2001;
constexpr const char *kPilStopTime = "2";
constexpr int kPilRounds = 5;
const char *const kProtocols[] = {"tcp", "udp", "udp-loss-detection"};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void configureXil(const char *protocol) {
    qsim::xil::XilConfig config;
    config.protocol = qsim::xil::protocolFromName(protocol).value();
    config.executable = SIL_BENCH_QUILLET;
    config.transportLibrary = SIL_BENCH_TRANSPORT;
    qsim::registerXilHostFunctions(config);
}

qsim::InputSignal input() {
    qsim::InputSignal in;
    for (int i = 0; i < kStepsPerRun; ++i) {
        float u = -3.14159f + 6.28318f * float(i) / kStepsPerRun;
        in.value.push_back(u);
        in.single.push_back(u);
    }
    return in;
}

// One SIL simulation of kStepsPerRun steps; the seconds of its steps, or -1 (said on stderr).
double silRound(const char *protocol) {
    static const qsim::InputSignal in = input();
    configureXil(protocol);
    qsim::BlockConfig config;
    config.pluginPath = SIL_BENCH_PLUGIN;
    config.sfcnName = "Quillet_ssf";
    config.blockPath = "qsim_root/TmpSFcnForModelReference_Quillet";
    config.rootModel = "qsim_root";
    auto loaded = qsim::Block::load(config);
    if (!loaded.ok()) {
        std::fprintf(stderr, "sil_step_bench: %s\n", loaded.error().c_str());
        return -1;
    }
    auto block = std::move(loaded).value();
    if (auto f = block->registerBlock()) {
        std::fprintf(stderr, "sil_step_bench: %s\n", f->text().c_str());
        return -1;
    }
    qsim::SimulationOptions options;
    options.stopTime = 0.001 * (kStepsPerRun - 1);
    qsim::Simulation sim(*block, options);
    if (auto f = sim.setUp()) {
        std::fprintf(stderr, "sil_step_bench: %s\n", f->text().c_str());
        return -1;
    }
    qsim::OutputLog log;
    auto start = Clock::now();
    std::optional<qsim::SimFailure> f = sim.run(in, log);
    double seconds = seconds_since(start);
    sim.finish();
    if (f) {
        std::fprintf(stderr, "sil_step_bench: %s\n", f->text().c_str());
        return -1;
    }
    return seconds;
}

// A whole qsim run with these arguments (quiet: no progress report); its seconds, or -1.
double qsimRound(const std::vector<std::string> &args) {
    std::vector<std::string> command = {SIL_BENCH_QSIM, "run", "-q"};
    command.insert(command.end(), args.begin(), args.end());
    auto start = Clock::now();
    if (qb::runToEnd(command) != 0) {
        std::string text;
        for (const std::string &a : args) text += " " + a;
        std::fprintf(stderr, "sil_step_bench: qsim run%s failed\n", text.c_str());
        return -1;
    }
    return seconds_since(start);
}

// The targets the build cross-built, host first.
std::vector<std::string> pilTargets() {
    std::vector<std::string> names = {"host"};
    std::string list = SIL_BENCH_PIL_TARGETS;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        if (end > at) names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// kStepsPerRun raw exchanges on a link of the protocol's socket type.
double rawRound(silbench::RawPingPong &link) {
    auto start = Clock::now();
    for (int i = 0; i < kStepsPerRun; ++i) link.exchange();
    return seconds_since(start);
}

// Registers ours beside kStepsPerRun raw exchanges of the given shape, in interleaved rounds.
void registerPair(const std::string &name, const char *oursName, std::function<double()> ours,
                  silbench::RawProtocol protocol, silbench::RawCalls calls, const char *baseName) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State &state) {
                                     silbench::RawPingPong link(protocol, calls);
                                     qb::runPaired(state, {name, oursName, baseName, "step", true},
                                                   kStepsPerRun, ours,
                                                   [&] { return rawRound(link); });
                                 })
        ->UseManualTime()
        ->Iterations(kRounds)
        ->Unit(benchmark::kMillisecond);
}

void registerAll() {
    using silbench::RawCalls;
    for (int i = 0; i < 3; ++i) {
        const std::string protocol = kProtocols[i];
        auto raw = i == 0 ? silbench::RawProtocol::Tcp : silbench::RawProtocol::Udp;
        auto steps = [protocol] { return silRound(protocol.c_str()); };
        registerPair("sil_steps/" + protocol, "SIL steps", steps, raw, RawCalls::Fewest,
                     "raw ping-pong");
        registerPair(
            "qsim_run_sil/" + protocol, "qsim run --mode sil",
            [protocol] {
                return qsimRound({"--mode", "sil", "--protocol", protocol});
            },
            raw, RawCalls::Fewest, "raw ping-pong");
        // What the system calls alone explain: the same steps beside a ping-pong that makes
        // SIL's calls (three on the host and two in the application, instead of two a side).
        if (i == 0)
            registerPair("sil_steps/tcp_vs_raw_with_sil_calls", "SIL steps", steps, raw,
                         RawCalls::AsSil, "raw with SIL's calls");
    }
    for (const std::string &target : pilTargets()) {
        const std::string name = "qsim_run_pil/" + target;
        benchmark::RegisterBenchmark(
            name.c_str(),
            [=](benchmark::State &state) {
                qb::runPaired(
                    state, {name, "qsim run --mode pil", "qsim run --mode sil", "step", true},
                    kPilSteps,
                    [&] {
                        return qsimRound(
                            {"--mode", "pil", "--target", target, "--stop-time", kPilStopTime});
                    },
                    [&] {
                        return qsimRound({"--mode", "sil", "--stop-time", kPilStopTime});
                    });
            })
            ->UseManualTime()
            ->Iterations(kPilRounds)
            ->Unit(benchmark::kMillisecond);
    }
}

// Steps per second of each PIL target and of native SIL in its pair.
void printPilRates(std::FILE *out) {
    bool header = false;
    for (const auto &[name, f] : qb::pairedResults()) {
        if (name.rfind("qsim_run_pil/", 0) != 0 || f.oursPerUnit <= 0 || f.basePerUnit <= 0)
            continue;
        if (!header)
            std::fprintf(out, "\nwhole qsim runs of %d steps, medians in steps per second:\n",
                         kPilSteps);
        header = true;
        std::fprintf(out, "  %-12s pil %8.0f   sil beside it %8.0f   time ratio %.2f\n",
                     name.substr(name.find('/') + 1).c_str(), 1.0 / f.oursPerUnit,
                     1.0 / f.basePerUnit, f.ratio);
    }
}

}  // namespace

int main(int argc, char **argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    qb::printPairedSummary(stdout);
    printPilRates(stdout);
    benchmark::Shutdown();
    return 0;
}
