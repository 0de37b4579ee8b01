// Wall time of whole qsim processes, each beside its baseline in interleaved rounds
// (paired_rounds.h): `qsim --help` beside /bin/true (loading and start-up), and a one-step SIL
// run beside a one-step normal run (starting Quillet, the port wait, the start-up exchange and
// the shutdown). Standard output goes to /dev/null; a run that fails stops the benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../common/paired_rounds.h"
#include "../common/run_to_end.h"

namespace {

namespace qb = quillet::bench;

constexpr int kRounds = 60;

// A run of the program on the wall clock: its seconds, or -1 when it failed (qsim says why on
// standard error).
std::function<double()> timedRun(std::vector<std::string> args) {
    return [args] {
        const double start = qb::clockSeconds(CLOCK_MONOTONIC);
        return qb::runToEnd(args) == 0 ? qb::clockSeconds(CLOCK_MONOTONIC) - start : -1.0;
    };
}

void pair(const char *name, const char *oursName, const char *baseName,
          std::vector<std::string> ours, std::vector<std::string> base) {
    benchmark::RegisterBenchmark(name,
                                 [=](benchmark::State &state) {
                                     qb::PairedFigures figures{name, oursName, baseName, "run"};
                                     figures.wallClock = true;
                                     qb::runPaired(state, figures, 1.0, timedRun(ours),
                                                   timedRun(base));
                                 })
        ->UseManualTime()
        ->Iterations(kRounds)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string qsim = STARTUP_BENCH_QSIM;
    pair("qsim --help", "qsim --help", "/bin/true", {qsim, "--help"}, {"/bin/true"});
#ifdef STARTUP_BENCH_HAVE_SIL
    pair("qsim run, 1 step: sil vs normal", "run --mode sil", "run --mode normal",
         {qsim, "run", "--mode", "sil", "--stop-time", "0"},
         {qsim, "run", "--mode", "normal", "--stop-time", "0"});
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    qb::printPairedSummary(stdout);
    benchmark::Shutdown();
    return 0;
}
