// Cost per call of the six sine/cosine routines and of the model's custom
// output function, each beside the C library's sinf / cosf /
// 2*sinf + 2*cosf on the same angles in the same run. Two input sets over
// [-pi, pi]: random order (branches cannot be predicted) and ascending.
// Fixed-point routines get the same angles in their own angle format.
// Calls are independent (throughput), except in the "chained" pair, where each
// input depends on the previous result (latency).
// A summary at the end prints ours/libm for each pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Quillet.h"
#include "sin_cos.h"

namespace {

constexpr size_t kCount = 4096;
constexpr double kPi = 3.14159265358979323846;

struct Inputs {
    std::vector<float> radians;
    std::vector<int32_t> q31;
    std::vector<int16_t> q15;
};

Inputs make_inputs(bool random_order) {
    Inputs in;
    std::mt19937 gen(20240601u);
    std::uniform_real_distribution<double> dist(-kPi, kPi);
    for (size_t i = 0; i < kCount; ++i) {
        double x = random_order ? dist(gen) : -kPi + 2.0 * kPi * double(i) / double(kCount);
        in.radians.push_back(static_cast<float>(x));
        // x/pi as a fraction of a half turn; -pi maps to the most negative code.
        in.q31.push_back(static_cast<int32_t>(std::llround(std::ldexp(x / kPi, 31) - 0.5)));
        in.q15.push_back(static_cast<int16_t>(std::lround(std::ldexp(x / kPi, 15) - 0.5)));
    }
    return in;
}

const Inputs &inputs(int set) {
    static const Inputs random_set = make_inputs(true);
    static const Inputs ascending_set = make_inputs(false);
    return set == 0 ? random_set : ascending_set;
}

void set_per_call(benchmark::State &state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
    state.counters["per_call"] =
        benchmark::Counter(double(state.iterations()) * double(kCount),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) == 0 ? "random" : "ascending");
}

template <typename Fn>
void run_float(benchmark::State &state, Fn fn) {
    const std::vector<float> &x = inputs(int(state.range(0))).radians;
    for (auto _ : state)
        for (float v : x) benchmark::DoNotOptimize(fn(v));
    set_per_call(state);
}

// Each input waits for the previous result (y * 0 is 0 for the finite results
// here, but the compiler cannot know that), so this measures latency.
template <typename Fn>
void run_float_chained(benchmark::State &state, Fn fn) {
    const std::vector<float> &x = inputs(int(state.range(0))).radians;
    float y = 0.0f;
    for (auto _ : state)
        for (float v : x) y = fn(v + y * 0.0f);
    benchmark::DoNotOptimize(y);
    set_per_call(state);
}

template <typename Fn>
void run_q31(benchmark::State &state, Fn fn) {
    const std::vector<int32_t> &x = inputs(int(state.range(0))).q31;
    for (auto _ : state)
        for (int32_t v : x) benchmark::DoNotOptimize(fn(v));
    set_per_call(state);
}

template <typename Fn>
void run_q15(benchmark::State &state, Fn fn) {
    const std::vector<int16_t> &x = inputs(int(state.range(0))).q15;
    for (auto _ : state)
        for (int16_t v : x) benchmark::DoNotOptimize(fn(v));
    set_per_call(state);
}

void BM_libm_sinf(benchmark::State &s) {
    run_float(s, [](float x) { return sinf(x); });
}
void BM_libm_cosf(benchmark::State &s) {
    run_float(s, [](float x) { return cosf(x); });
}
void BM_libm_2sinf_2cosf(benchmark::State &s) {
    // The compiler may merge the pair into one sincosf: that is the fair baseline.
    run_float(s, [](float x) { return 2.0f * sinf(x) + 2.0f * cosf(x); });
}
void BM_libm_2sinf_2cosf_chained(benchmark::State &s) {
    run_float_chained(s, [](float x) { return 2.0f * sinf(x) + 2.0f * cosf(x); });
}
void BM_custom_output_fcn_chained(benchmark::State &s) { run_float_chained(s, custom_output_fcn); }
void BM_sin_float(benchmark::State &s) {
    run_float(s, [](float x) { return sin_float(x, &SIN_COEFS_FLOAT_DEFAULT); });
}
void BM_cos_float(benchmark::State &s) {
    run_float(s, [](float x) { return cos_float(x, &SIN_COEFS_FLOAT_DEFAULT); });
}
void BM_custom_output_fcn(benchmark::State &s) { run_float(s, custom_output_fcn); }
void BM_sin_q31(benchmark::State &s) {
    run_q31(s, [](int32_t x) { return sin_q31(x, &SIN_COEFS_Q31_DEFAULT); });
}
void BM_cos_q31(benchmark::State &s) {
    run_q31(s, [](int32_t x) { return cos_q31(x, &SIN_COEFS_Q31_DEFAULT); });
}
void BM_sin_q15(benchmark::State &s) {
    run_q15(s, [](int16_t x) { return sin_q15(x, &SIN_COEFS_Q15_DEFAULT); });
}
void BM_cos_q15(benchmark::State &s) {
    run_q15(s, [](int16_t x) { return cos_q15(x, &SIN_COEFS_Q15_DEFAULT); });
}

// Argument 0: random order; 1: ascending.
BENCHMARK(BM_libm_sinf)->Arg(0)->Arg(1);
BENCHMARK(BM_libm_cosf)->Arg(0)->Arg(1);
BENCHMARK(BM_libm_2sinf_2cosf)->Arg(0)->Arg(1);
BENCHMARK(BM_sin_float)->Arg(0)->Arg(1);
BENCHMARK(BM_cos_float)->Arg(0)->Arg(1);
BENCHMARK(BM_custom_output_fcn)->Arg(0)->Arg(1);
BENCHMARK(BM_libm_2sinf_2cosf_chained)->Arg(0);
BENCHMARK(BM_custom_output_fcn_chained)->Arg(0);
BENCHMARK(BM_sin_q31)->Arg(0)->Arg(1);
BENCHMARK(BM_cos_q31)->Arg(0)->Arg(1);
BENCHMARK(BM_sin_q15)->Arg(0)->Arg(1);
BENCHMARK(BM_cos_q15)->Arg(0)->Arg(1);

// Console output as usual, then one line per routine with its ratio to the
// libm baseline measured in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the fastest repetition of each benchmark (the least disturbed by
    // other load); when only aggregates are reported, the median.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!(r.run_type == Run::RT_Iteration || median) || r.iterations == 0) continue;
            double ns = r.GetAdjustedRealTime() * 1e9 /
                        benchmark::GetTimeUnitMultiplier(r.time_unit) / double(kCount);
            std::map<std::string, double> &into = median ? median_ns_ : fastest_ns_;
            auto [it, fresh] = into.emplace(r.run_name.str(), ns);
            if (!fresh && ns < it->second) it->second = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        static const char *const pairs[][2] = {
            {"sin_float", "libm_sinf"},
            {"cos_float", "libm_cosf"},
            {"custom_output_fcn", "libm_2sinf_2cosf"},
            {"sin_q31", "libm_sinf"},
            {"cos_q31", "libm_cosf"},
            {"sin_q15", "libm_sinf"},
            {"cos_q15", "libm_cosf"},
            {"custom_output_fcn_chained", "libm_2sinf_2cosf_chained"},
        };
        std::printf("\nratio ours/libm (ns per call, fastest repetition, same run)\n");
        for (const char *set : {"0", "1"}) {
            for (const auto &p : pairs) {
                std::string ours = std::string("BM_") + p[0] + "/" + set;
                std::string base = std::string("BM_") + p[1] + "/" + set;
                const std::map<std::string, double> &ns =
                    fastest_ns_.empty() ? median_ns_ : fastest_ns_;
                auto o = ns.find(ours), b = ns.find(base);
                if (o == ns.end() || b == ns.end()) continue;
                std::printf("  %-10s %-26s %6.2f ns  vs %-25s %6.2f ns  ratio %.3f\n",
                            set[0] == '0' ? "random" : "ascending", p[0], o->second, p[1],
                            b->second, o->second / b->second);
            }
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> fastest_ns_;  // per call, by benchmark name
    std::map<std::string, double> median_ns_;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
