// The exhaustive sweep's CPU cost per input beside its floor, in interleaved rounds on one
// thread (the calling thread's CPU clock):
//   exhaustive/normal+modelref   runSweep over a slice of all 2^32 bit patterns, with qsim's own
//                                evaluators of the two in-process plug-ins
//   floor                        the same inputs through the direct AVX2 batch and one
//                                mdlOutputs call of each plug-in, nothing else
// Each round takes another slice, so the rounds together visit the whole range of bit
// patterns (denormals, normal values, infinities and NaNs cost differently).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "../common/paired_rounds.h"
#include "custom_output_paths.h"
#include "host/block.h"
#include "host/engine.h"
#include "port_buffer_evaluator.h"
#include "sweep.h"

namespace {

namespace qa = qsim::analysis;
namespace qb = quillet::bench;

constexpr std::uint64_t kSliceInputs = 1u << 22;
constexpr std::size_t kChunk = 1u << 16;  // the sweep's default chunk
// Rounds step through the range by this many inputs (odd multiple of the chunk: no two
// rounds of a run start at the same place).
constexpr std::uint64_t kRoundStride = 4099ull * kChunk;

// One plug-in block loaded and set up as the sweep sets up its blocks.
struct LoadedBlock {
    std::unique_ptr<qsim::Block> block;
    std::unique_ptr<qsim::Simulation> sim;
    ~LoadedBlock() {
        if (sim) sim->finish();
    }
};

std::shared_ptr<LoadedBlock> loadBlock(const char *plugin, const char *sfcn, const char *path,
                                       const char *root) {
    qsim::BlockConfig config;
    config.pluginPath = plugin;
    config.sfcnName = sfcn;
    config.blockPath = path;
    config.rootModel = root;
    auto loaded = qsim::Block::load(config);
    if (!loaded.ok()) {
        std::fprintf(stderr, "sweep_floor_bench: %s\n", loaded.error().c_str());
        return nullptr;
    }
    auto made = std::make_shared<LoadedBlock>();
    made->block = std::move(loaded).value();
    if (auto f = made->block->registerBlock()) {
        std::fprintf(stderr, "sweep_floor_bench: %s: %s\n", sfcn, f->text().c_str());
        return nullptr;
    }
    qsim::SimulationOptions sim;
    sim.startTime = 0.0;
    sim.stopTime = 0.0;
    made->sim = std::make_unique<qsim::Simulation>(*made->block, sim);
    if (auto f = made->sim->setUp()) {
        std::fprintf(stderr, "sweep_floor_bench: %s: %s\n", sfcn, f->text().c_str());
        made->sim.reset();
        return nullptr;
    }
    return made;
}

// The floor: per chunk, the bit patterns, the direct batch and one mdlOutputs call of each
// block per input; the outputs summed into a sink so that nothing is left out.
struct Floor {
    std::vector<SimStruct *> blocks;
    std::vector<float> in = std::vector<float>(kChunk), expected = std::vector<float>(kChunk),
                       actual = std::vector<float>(kChunk);
    std::uint32_t sink = 0;

    void run(std::uint64_t begin, std::uint64_t count) {
        for (std::uint64_t done = 0; done < count; done += kChunk) {
            const auto first = static_cast<std::uint32_t>(begin + done);
            for (std::size_t i = 0; i < kChunk; ++i)
                in[i] = std::bit_cast<float>(first + static_cast<std::uint32_t>(i));
            custom_output_fcn_batch(in.data(), expected.data(), kChunk);
            for (SimStruct *S : blocks) {
                auto *u = static_cast<float *>(S->inputs[0].signal);
                auto *y = static_cast<float *>(S->outputs[0].signal);
                const int tid = S->sampleTimeTaskIds ? S->sampleTimeTaskIds[0] : 0;
                for (std::size_t i = 0; i < kChunk; ++i) {
                    *u = in[i];
                    S->methods.outputs(S, tid);
                    actual[i] = *y;
                }
                sink += std::bit_cast<std::uint32_t>(actual[kChunk - 1]);
            }
            sink += std::bit_cast<std::uint32_t>(expected[kChunk - 1]);
        }
    }
};

void BM_SweepBesideFloor(benchmark::State &state) {
    auto normal = loadBlock(SWEEP_BENCH_NORMAL, "Orrery", "Quillet/Block Builder", "Quillet");
    auto modelref = loadBlock(SWEEP_BENCH_MODELREF, "Quillet_msf", "qsim_root/Model", "qsim_root");
    if (!normal || !modelref) {
        state.SkipWithError("cannot set the plug-ins up");
        return;
    }
    std::vector<qa::SweepMode> modes;
    for (auto &[name, block] : {std::pair{"normal", normal}, {"modelref", modelref}}) {
        qa::SweepMode mode;
        mode.name = name;
        mode.path = "in-process";
        std::shared_ptr<LoadedBlock> kept = block;
        mode.make = [kept]() -> qa::MadeEvaluator {
            return std::make_unique<qsim::tool::PortBufferEvaluator>(kept->block->S(), kept);
        };
        modes.push_back(std::move(mode));
    }
    Floor floor;
    floor.blocks = {normal->block->S(), modelref->block->S()};
    const qa::SweepInputs inputs = qa::SweepInputs::exhaustive();
    std::uint64_t round = 0;
    std::uint64_t sweepBegin = 0, floorBegin = 0;
    bool failed = false;
    auto sweep = [&] {
        qa::SweepOptions options;
        options.threads = 1;
        options.chunk = kChunk;
        options.progress = qa::Progress::Style::Silent;
        options.sliceBegin = sweepBegin;
        options.sliceEnd = sweepBegin + kSliceInputs;
        qa::SweepReport report = qa::runSweep(inputs, modes, options);
        if (!report.allIdentical()) failed = true;
        sweepBegin = (sweepBegin + kRoundStride) % ((1ull << 32) - kSliceInputs);
    };
    auto base = [&] {
        floor.run(floorBegin, kSliceInputs);
        floorBegin = (floorBegin + kRoundStride) % ((1ull << 32) - kSliceInputs);
        ++round;
    };
    qb::PairedFigures figures;
    figures.name = "exhaustive/normal+modelref";
    figures.ours = "sweep";
    figures.base = "floor";
    figures.unit = "input";
    qb::runPaired(state, figures, double(kSliceInputs), sweep, base);
    benchmark::DoNotOptimize(floor.sink);
    if (failed) state.SkipWithError("the sweep found a mismatch or failed");
}
BENCHMARK(BM_SweepBesideFloor)->UseManualTime()->Iterations(41)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qb::printPairedSummary(stdout);
    return 0;
}
