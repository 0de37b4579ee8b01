// Wall time of whole qsim processes, each beside its baseline in interleaved rounds
// (paired_rounds.h): `qsim --help` beside /bin/true (loading and start-up), and a one-step SIL
// run beside a one-step normal run (starting Quillet, the port wait, the start-up exchange and
// the shutdown). Output goes to /dev/null; a run that fails stops the benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/paired_rounds.h"

extern char **environ;

namespace {

namespace qb = quillet::bench;

constexpr int kRounds = 60;

// Runs the program to its end with standard output and error on /dev/null; its exit status.
int run(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void pair(const char *name, const char *ours_name, const char *base_name,
          std::vector<std::string> ours, std::vector<std::string> base) {
    benchmark::RegisterBenchmark(name,
                                 [=](benchmark::State &state) {
                                     bool failed = false;
                                     auto once = [&failed](const std::vector<std::string> &args) {
                                         return [&failed, args] {
                                             if (run(args) != 0) failed = true;
                                         };
                                     };
                                     qb::PairedFigures figures{name, ours_name, base_name, "run"};
                                     figures.wall_clock = true;
                                     qb::run_paired(state, figures, 1.0, once(ours), once(base));
                                     if (failed)
                                         state.SkipWithError("a run failed (exit status not 0)");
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
    qb::print_paired_summary(stdout);
    benchmark::Shutdown();
    return 0;
}
