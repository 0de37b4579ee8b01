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
#include <type_traits>
#include <vector>

namespace quillet::bench {

inline double clockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

struct PairedFigures {
    std::string name;                         // of the benchmark
    std::string ours, base;                   // what was compared
    std::string unit;                         // per what the times are
    bool wallClock = false;                   // rounds timed on the wall clock, not thread CPU
    double oursPerUnit = 0, basePerUnit = 0;  // medians, seconds
    double ratio = 0;                         // median of per-round ratios ours/base
    std::size_t rounds = 0;
};

// Every pair measured in this run, by benchmark name, for the closing summary.
inline std::map<std::string, PairedFigures> &pairedResults() {
    static std::map<std::string, PairedFigures> results;
    return results;
}

// The seconds of one round of fn on the figures' clock, or a negative value on failure. A
// round that returns nothing is timed whole; one that returns seconds has timed itself (its
// set-up left out) and returns a negative value when it failed.
template <typename Round>
double timeRound(const PairedFigures &figures, Round &round) {
    if constexpr (std::is_void_v<std::invoke_result_t<Round &>>) {
        const clockid_t clock = figures.wallClock ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID;
        const double start = clockSeconds(clock);
        round();
        return clockSeconds(clock) - start;
    } else {
        return round();
    }
}

// Runs the rounds: ours() and base() each do one round's work (units of work each, e.g.
// calls or steps); reports both per unit and the median ratio as counters, and keeps them for
// the summary. A failed round stops the benchmark with that message.
template <typename Ours, typename Base>
void runPaired(benchmark::State &state, PairedFigures figures, double units, Ours ours, Base base) {
    std::vector<double> timesOurs, timesBase, ratios;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (timesOurs.size() % 2 == 0) {
            a = timeRound(figures, ours);
            b = a < 0 ? 0 : timeRound(figures, base);
        } else {
            b = timeRound(figures, base);
            a = b < 0 ? 0 : timeRound(figures, ours);
        }
        if (a < 0 || b < 0) {
            state.SkipWithError((figures.name + ": a round failed").c_str());
            return;
        }
        timesOurs.push_back(a);
        timesBase.push_back(b);
        if (b > 0) ratios.push_back(a / b);
        state.SetIterationTime(a + b);
    }
    figures.oursPerUnit = median(timesOurs) / units;
    figures.basePerUnit = median(timesBase) / units;
    figures.ratio = median(ratios);
    figures.rounds = ratios.size();
    state.counters["ours_ns"] = figures.oursPerUnit * 1e9;
    state.counters["base_ns"] = figures.basePerUnit * 1e9;
    state.counters["ratio"] = figures.ratio;
    pairedResults()[figures.name] = figures;
}

// A time with the unit that keeps it short: "8.21 ns", "24.2 us", "51.7 ms".
inline std::string shortTime(double seconds) {
    char text[32];
    if (seconds < 1e-6)
        std::snprintf(text, sizeof text, "%.2f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    return text;
}

// The closing table: one line per pair.
inline void printPairedSummary(std::FILE *out) {
    std::fprintf(out,
                 "\nmedian of per-round ratios (ours/baseline, interleaved rounds; thread CPU "
                 "time, or wall time where marked)\n");
    for (const auto &[name, f] : pairedResults()) {
        std::fprintf(out, "  %-40s %10s vs %-22s %10s per %-5s ratio %.3f (%zu rounds%s)\n",
                     name.c_str(), shortTime(f.oursPerUnit).c_str(), f.base.c_str(),
                     shortTime(f.basePerUnit).c_str(), f.unit.c_str(), f.ratio, f.rounds,
                     f.wallClock ? ", wall" : "");
    }
    std::fflush(out);
}

}  // namespace quillet::bench

#endif  // QUILLET_BENCH_COMMON_PAIRED_ROUNDS_H
