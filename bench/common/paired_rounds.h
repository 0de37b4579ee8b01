// A benchmark beside its baseline that cannot be fooled by drift in machine load: the two run
// alternately, round by round (the order swapped every round), each round timed on the
// calling thread's CPU clock (or the wall clock, for work done in other processes), and the
// figure to read is the median of the per-round ratios.
// Used as the body of a Google Benchmark with UseManualTime() and a fixed iteration count:
// each iteration is one round of both.
#ifndef QUILLET_BENCH_COMMON_PAIRED_ROUNDS_H
#define QUILLET_BENCH_COMMON_PAIRED_ROUNDS_H

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillet::bench {

inline double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

struct PairedFigures {
    std::string name;                             // of the benchmark
    std::string ours, base;                       // what was compared
    std::string unit;                             // per what the times are
    double ours_per_unit = 0, base_per_unit = 0;  // medians, seconds
    double ratio = 0;                             // median of per-round ratios ours/base
    std::size_t rounds = 0;
    bool wall_clock = false;  // time rounds on the wall clock instead of the thread's CPU clock
};

// Every pair measured in this run, by benchmark name, for the closing summary.
inline std::map<std::string, PairedFigures> &paired_results() {
    static std::map<std::string, PairedFigures> results;
    return results;
}

// Runs the rounds: ours() and base() each do one round's work on this thread (units of work
// each, e.g. calls); reports both per unit and the median ratio as counters.
template <typename Ours, typename Base>
void run_paired(benchmark::State &state, PairedFigures figures, double units, Ours ours,
                Base base) {
    std::vector<double> t_ours, t_base, ratios;
    for (auto _ : state) {
        double a = 0, b = 0;
        auto time = [&figures](auto &fn) {
            double (*clock)() = figures.wall_clock ? wallSeconds : thread_seconds;
            double t0 = clock();
            fn();
            return clock() - t0;
        };
        if (t_ours.size() % 2 == 0) {
            a = time(ours);
            b = time(base);
        } else {
            b = time(base);
            a = time(ours);
        }
        t_ours.push_back(a);
        t_base.push_back(b);
        if (b > 0) ratios.push_back(a / b);
        state.SetIterationTime(a + b);
    }
    figures.ours_per_unit = median(t_ours) / units;
    figures.base_per_unit = median(t_base) / units;
    figures.ratio = median(ratios);
    figures.rounds = ratios.size();
    state.counters["ours_ns"] = figures.ours_per_unit * 1e9;
    state.counters["base_ns"] = figures.base_per_unit * 1e9;
    state.counters["ratio"] = figures.ratio;
    paired_results()[figures.name] = figures;
}

// As run_paired, for rounds that time themselves (set-up left out): ours() and base() each do
// one round and return the seconds of the part to compare, or a negative value on failure,
// which stops the benchmark with that message.
template <typename Ours, typename Base>
void run_paired_timed(benchmark::State &state, PairedFigures figures, double units, Ours ours,
                      Base base) {
    std::vector<double> t_ours, t_base, ratios;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (t_ours.size() % 2 == 0) {
            a = ours();
            b = base();
        } else {
            b = base();
            a = ours();
        }
        if (a < 0 || b < 0) {
            state.SkipWithError((figures.name + ": a round failed").c_str());
            return;
        }
        t_ours.push_back(a);
        t_base.push_back(b);
        if (b > 0) ratios.push_back(a / b);
        state.SetIterationTime(a + b);
    }
    figures.ours_per_unit = median(t_ours) / units;
    figures.base_per_unit = median(t_base) / units;
    figures.ratio = median(ratios);
    figures.rounds = ratios.size();
    figures.wall_clock = true;
    state.counters["ours_per_s"] = figures.ours_per_unit > 0 ? 1.0 / figures.ours_per_unit : 0;
    state.counters["base_per_s"] = figures.base_per_unit > 0 ? 1.0 / figures.base_per_unit : 0;
    state.counters["ratio"] = figures.ratio;
    paired_results()[figures.name] = figures;
}

// The closing table: one line per pair.
inline void print_paired_summary(std::FILE *out) {
    std::fprintf(out,
                 "\nmedian of per-round ratios (ours/baseline, interleaved rounds; thread CPU "
                 "time, or wall time where marked)\n");
    for (const auto &[name, f] : paired_results()) {
        std::fprintf(out, "  %-44s %9.2f ns vs %-22s %9.2f ns per %-6s ratio %.3f (%zu rounds%s)\n",
                     name.c_str(), f.ours_per_unit * 1e9, f.base.c_str(), f.base_per_unit * 1e9,
                     f.unit.c_str(), f.ratio, f.rounds, f.wall_clock ? ", wall" : "");
    }
    std::fflush(out);
}

}  // namespace quillet::bench

#endif  // QUILLET_BENCH_COMMON_PAIRED_ROUNDS_H
