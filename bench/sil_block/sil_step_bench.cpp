// SIL steps per second through the whole stack beside the raw-socket ping-pong of the same
// message shape, in the same run, for TCP and UDP.
//
//   SilSteps/<protocol>   the host engine (what qsim runs) stepping the SIL block, which goes
//                         through the XIL services and the transport to the real Quillet
//                         process; only the steps are timed, not the launch or the shutdown
//   QsimRunSil/<protocol> a whole `qsim run --mode sil` of the default 10001 steps, launch and
//                         shutdown included
//   RawPingPong/<protocol> an 18-byte request and an 11-byte response over a plain socket
//
// Each is repeated three times; at the end the ratios of the medians, SIL / raw, are printed
// (higher is better; 1.0 = as fast as raw).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/block.h"
#include "host/engine.h"
#include "host/xil/xil_host.h"
#include "raw_ping_pong.h"

extern char **environ;

namespace {

constexpr int kStepsPerRun = 10001;

const char *protocolName(int64_t i) {
    static const char *const names[] = {"tcp", "udp", "udp-loss-detection"};
    return names[i];
}

void configureXil(const char *protocol) {
    qsim::xil::XilConfig config;
    config.protocol = qsim::xil::protocolFromName(protocol).value();
    config.executable = SIL_BENCH_QUILLET;
    config.transportLibrary = SIL_BENCH_TRANSPORT;
    qsim::registerXilHostFunctions(config);
}

std::unique_ptr<qsim::Block> loadBlock(benchmark::State &state) {
    qsim::BlockConfig config;
    config.pluginPath = SIL_BENCH_PLUGIN;
    config.sfcnName = "Quillet_ssf";
    config.blockPath = "qsim_root/TmpSFcnForModelReference_Quillet";
    config.rootModel = "qsim_root";
    std::string error;
    auto block = qsim::Block::load(config, error);
    if (!block) state.SkipWithError(error.c_str());
    return block;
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

void SilSteps(benchmark::State &state) {
    configureXil(protocolName(state.range(0)));
    const qsim::InputSignal in = input();
    for (auto _ : state) {
        auto block = loadBlock(state);
        if (!block) return;
        if (auto f = block->registerBlock()) {
            state.SkipWithError(f->text().c_str());
            return;
        }
        qsim::SimulationOptions options;
        options.stopTime = 0.001 * (kStepsPerRun - 1);
        qsim::Simulation sim(*block, options);
        if (auto f = sim.setUp()) {
            state.SkipWithError(f->text().c_str());
            return;
        }
        qsim::OutputLog log;
        auto start = std::chrono::steady_clock::now();
        qsim::CallResult f = sim.run(in, log);
        auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (f) {
            state.SkipWithError(f->text().c_str());
            return;
        }
        sim.finish();
    }
    state.counters["steps_per_s"] =
        benchmark::Counter(double(state.iterations()) * kStepsPerRun, benchmark::Counter::kIsRate);
}
BENCHMARK(SilSteps)
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void QsimRunSil(benchmark::State &state) {
    std::string protocol = protocolName(state.range(0));
    std::vector<std::string> args = {SIL_BENCH_QSIM, "run",        "--mode",
                                     "sil",          "--protocol", protocol};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("qsim run --mode sil failed");
            return;
        }
    }
    state.counters["steps_per_s"] =
        benchmark::Counter(double(state.iterations()) * kStepsPerRun, benchmark::Counter::kIsRate);
}
BENCHMARK(QsimRunSil)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void RawPingPong(benchmark::State &state) {
    auto protocol = state.range(0) == 0 ? silbench::RawProtocol::Tcp : silbench::RawProtocol::Udp;
    silbench::RawPingPong link(protocol);
    for (auto _ : state) link.exchange();
    state.counters["steps_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(RawPingPong)
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Keeps each benchmark's median steps per second for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            auto c = r.counters.find("steps_per_s");
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" &&
                c != r.counters.end() && !r.error_occurred) {
                rates[r.run_name.function_name + "/" + r.run_name.args] = c->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

void printRatio(const RatioReporter &r, const std::string &sil, const std::string &raw) {
    auto a = r.rates.find(sil), b = r.rates.find(raw);
    if (a == r.rates.end() || b == r.rates.end() || b->second <= 0) return;
    std::printf("  %-14s %8.0f steps/s  / %-14s %8.0f steps/s  = %.2f\n", sil.c_str(), a->second,
                raw.c_str(), b->second, a->second / b->second);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nSIL through the stack / raw socket ping-pong of the same message shape (medians):\n");
    const char *raw[] = {"RawPingPong/0", "RawPingPong/1", "RawPingPong/1"};
    const char *names[] = {"tcp", "udp", "udp-loss-detection"};
    for (int i = 0; i < 3; ++i) {
        std::string suffix = "/" + std::to_string(i);
        std::printf("%s:\n", names[i]);
        printRatio(reporter, "SilSteps" + suffix, raw[i]);
        printRatio(reporter, "QsimRunSil" + suffix, raw[i]);
    }
    benchmark::Shutdown();
    return 0;
}
