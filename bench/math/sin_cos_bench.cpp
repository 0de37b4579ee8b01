// Cost per call of the model's custom output function, its code paths, its batch entry (and
// the floor its float<->double conversions put under it) and the six sine/cosine routines, each
// beside the C library (2*sinf + 2*cosf, sinf, cosf) on the same inputs in the same run, in
// interleaved rounds (paired_rounds.h). Input sets of 2^20 values, more than any branch predictor
// can learn:
//   random     uniform in [-pi, pi], independent calls (throughput)
//   ascending  evenly spaced over [-pi, pi] in order (branches predictable)
//   chained    the random set, each input waiting for the previous result (latency)
//   narrow     uniform in [0.1, 1.5] (one quadrant, no fold, no sign change)
// Fixed-point routines get the same angles in their own angle format.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../common/paired_rounds.h"
#include "Quillet.h"
#include "conversion_floor.h"
#include "custom_output_paths.h"
#include "sin_cos.h"

namespace {

namespace qb = quillet::bench;

constexpr std::size_t kCount = std::size_t{1} << 20;
constexpr int kRounds = 25;
constexpr double kPi = 3.14159265358979323846;

enum Set { kRandom, kAscending, kChained, kNarrow };
const char *const kSetNames[] = {"random", "ascending", "chained", "narrow"};

struct Inputs {
    std::vector<float> radians;
    std::vector<int32_t> q31;
    std::vector<int16_t> q15;
};

Inputs make_inputs(Set set) {
    Inputs in;
    std::mt19937_64 gen(20240601u + set);
    std::uniform_real_distribution<double> wide(-kPi, kPi), narrow(0.1, 1.5);
    for (std::size_t i = 0; i < kCount; ++i) {
        double x = set == kAscending ? -kPi + 2.0 * kPi * double(i) / double(kCount)
                   : set == kNarrow  ? narrow(gen)
                                     : wide(gen);
        in.radians.push_back(static_cast<float>(x));
        // x/pi as a fraction of a half turn; -pi maps to the most negative code.
        in.q31.push_back(static_cast<int32_t>(std::llround(std::ldexp(x / kPi, 31) - 0.5)));
        in.q15.push_back(static_cast<int16_t>(std::lround(std::ldexp(x / kPi, 15) - 0.5)));
    }
    return in;
}

const Inputs &inputs(Set set) {
    static const Inputs sets[] = {make_inputs(kRandom), make_inputs(kAscending),
                                  make_inputs(kRandom), make_inputs(kNarrow)};
    return sets[set];
}

// One round over the set: independent calls, or each input waiting for the previous result
// (y * 0 is 0 for the finite results here, but the compiler cannot know that).
template <typename Fn>
auto float_round(Set set, Fn fn) {
    return [set, fn] {
        const std::vector<float> &x = inputs(set).radians;
        if (set == kChained) {
            float y = 0.0f;
            for (float v : x) y = fn(v + y * 0.0f);
            benchmark::DoNotOptimize(y);
        } else {
            for (float v : x) benchmark::DoNotOptimize(fn(v));
        }
    };
}

template <typename Fn>
auto q31_round(Set set, Fn fn) {
    return [set, fn] {
        for (int32_t v : inputs(set).q31) benchmark::DoNotOptimize(fn(v));
    };
}

template <typename Fn>
auto q15_round(Set set, Fn fn) {
    return [set, fn] {
        for (int16_t v : inputs(set).q15) benchmark::DoNotOptimize(fn(v));
    };
}

float libm_output(float x) {
    // The compiler may merge the pair into one sincosf: that is the fair baseline.
    return 2.0f * sinf(x) + 2.0f * cosf(x);
}
float libm_sin(float x) { return sinf(x); }
float libm_cos(float x) { return cosf(x); }

template <typename Ours, typename Base>
void pair(const std::string &name, const char *ours_name, const char *base_name, Ours ours,
          Base base) {
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State &state) {
            qb::runPaired(state, {name, ours_name, base_name, "call"}, double(kCount), ours, base);
        })
        ->UseManualTime()
        ->Iterations(kRounds)
        ->Unit(benchmark::kMillisecond);
}

void register_all() {
    for (Set set : {kRandom, kAscending, kChained, kNarrow}) {
        pair(std::string("custom_output_fcn/") + kSetNames[set], "custom_output_fcn",
             "2*sinf+2*cosf", float_round(set, custom_output_fcn), float_round(set, libm_output));
    }
    // Each code path of the scalar function this processor has.
    for (const char *path : {"portable", "baseline", "x86-64-v3"}) {
        float (*fn)(float) = custom_output_fcn_path(path);
        if (!fn) continue;
        for (Set set : {kRandom, kAscending}) {
            pair(std::string("custom_output_fcn[") + path + "]/" + kSetNames[set],
                 "custom_output_fcn", "2*sinf+2*cosf", float_round(set, fn),
                 float_round(set, libm_output));
        }
    }
    // The batch entry, per input, against single libm calls on the same set.
    static std::vector<float> out(kCount);
    pair(
        std::string("custom_output_fcn_batch[") + custom_output_fcn_batch_path_name() + "]/random",
        "custom_output_fcn_batch", "2*sinf+2*cosf",
        [] {
            const std::vector<float> &x = inputs(kRandom).radians;
            custom_output_fcn_batch(x.data(), out.data(), x.size());
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        float_round(kRandom, libm_output));
    // What bounds the batch entry and the chained calls: their conversions alone, against the
    // same libm calls.
    if (conversion_floor_available()) {
        pair(
            "conversions only/batch/random", "28 conversions per 8", "2*sinf+2*cosf",
            [] {
                const std::vector<float> &x = inputs(kRandom).radians;
                batch_conversion_floor(x.data(), out.data(), x.size());
                benchmark::DoNotOptimize(out.data());
                benchmark::ClobberMemory();
            },
            float_round(kRandom, libm_output));
        pair("conversions only/chained", "6 chained conversions", "2*sinf+2*cosf",
             float_round(kChained, chained_conversion_floor), float_round(kChained, libm_output));
    }
    for (Set set : {kRandom, kAscending}) {
        std::string suffix = std::string("/") + kSetNames[set];
        pair("sin_float" + suffix, "sin_float", "sinf",
             float_round(set, [](float x) { return sin_float(x, &SIN_COEFS_FLOAT_DEFAULT); }),
             float_round(set, libm_sin));
        pair("cos_float" + suffix, "cos_float", "cosf",
             float_round(set, [](float x) { return cos_float(x, &SIN_COEFS_FLOAT_DEFAULT); }),
             float_round(set, libm_cos));
        pair("sin_q31" + suffix, "sin_q31", "sinf",
             q31_round(set, [](int32_t x) { return sin_q31(x, &SIN_COEFS_Q31_DEFAULT); }),
             float_round(set, libm_sin));
        pair("cos_q31" + suffix, "cos_q31", "cosf",
             q31_round(set, [](int32_t x) { return cos_q31(x, &SIN_COEFS_Q31_DEFAULT); }),
             float_round(set, libm_cos));
        pair("sin_q15" + suffix, "sin_q15", "sinf",
             q15_round(set, [](int16_t x) { return sin_q15(x, &SIN_COEFS_Q15_DEFAULT); }),
             float_round(set, libm_sin));
        pair("cos_q15" + suffix, "cos_q15", "cosf",
             q15_round(set, [](int16_t x) { return cos_q15(x, &SIN_COEFS_Q15_DEFAULT); }),
             float_round(set, libm_cos));
    }
}

}  // namespace

int main(int argc, char **argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    qb::printPairedSummary(stdout);
    benchmark::Shutdown();
    return 0;
}
