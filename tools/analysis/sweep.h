// A sweep: many inputs through each mode, every output compared bit for bit with the direct
// in-process call of the model's output function (a NaN matches only the same bit pattern).
// Threads take chunks of inputs; each thread has its own evaluator per mode (its own plug-in
// instance), computes the direct outputs of its chunk once and compares every mode with them.
#ifndef QUILLET_TOOLS_ANALYSIS_SWEEP_H
#define QUILLET_TOOLS_ANALYSIS_SWEEP_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/expected.h"
#include "progress.h"
#include "sweep_inputs.h"

namespace qsim::analysis {

// One mode on one thread: maps inputs to the mode's outputs.
class SweepEvaluator {
public:
    virtual ~SweepEvaluator() = default;
    // out[i] = the mode's output for in[i] (same sizes); nullopt, or why it failed.
    virtual std::optional<std::string> evaluate(std::span<const float> in,
                                                std::span<float> out) = 0;
};

// A new evaluator, or why none could be made.
using MadeEvaluator = Expected<std::unique_ptr<SweepEvaluator>, std::string>;

struct SweepMode {
    std::string name;      // "normal", "modelref", "sil"
    std::string path;      // how the inputs reach the mode, for the report
    unsigned threads = 0;  // its own thread count (0 = the sweep's)
    // Makes one evaluator (called once per thread, on that thread).
    std::function<MadeEvaluator()> make;
};

struct SweepMismatch {
    std::uint64_t index = 0;  // input index
    std::uint32_t inputBits = 0;
    std::uint32_t expectedBits = 0;  // the direct call
    std::uint32_t actualBits = 0;    // the mode
};

struct SweepModeResult {
    std::string name;
    std::string path;
    bool ok = false;           // every input was evaluated
    std::string error;         // why not
    std::uint64_t inputs = 0;  // inputs evaluated
    std::uint64_t mismatches = 0;
    std::uint64_t nanOnly = 0;  // of the mismatches: NaN on both sides, another sign or payload
    std::vector<SweepMismatch> first;  // the earliest mismatches by input index
    unsigned threads = 0;
    double wallSeconds = 0.0;  // of the pass the mode ran in (shared with its modes)
    double busySeconds = 0.0;  // summed over threads: time inside the mode's evaluator

    bool identical() const { return ok && mismatches == 0; }
    std::uint64_t valueMismatches() const { return mismatches - nanOnly; }
    // Identical, or differing only in NaNs where those are accepted.
    bool passes(bool nanOnlyAccepted) const {
        return ok && (mismatches == 0 || (nanOnlyAccepted && mismatches == nanOnly));
    }
    // Inputs per second of one core spent in the mode (host overhead included).
    double perCoreRate() const { return busySeconds > 0 ? inputs / busySeconds : 0.0; }
    // The measured throughput: inputs per second of the pass's wall time (modes sharing a pass
    // share its wall time).
    double rate() const { return wallSeconds > 0 ? inputs / wallSeconds : 0.0; }
};

struct SweepOptions {
    unsigned threads = 0;          // 0 = every core
    std::size_t chunk = 1u << 16;  // inputs per chunk
    std::size_t keepMismatches = 10;
    // The inputs swept: indices [sliceBegin, sliceEnd) of the sweep's inputs (cut to their
    // size). One machine's share of a sweep split across several.
    std::uint64_t sliceBegin = 0;
    std::uint64_t sliceEnd = UINT64_MAX;
    Progress::Style progress = Progress::Style::Auto;
    // Asked before each chunk: true ends the sweep early (the modes then report fewer inputs
    // than asked for). May be empty.
    std::function<bool()> stopRequested;
    // Outputs that are NaN on both sides pass whatever their sign or payload (the verdict says
    // so); they are still counted and listed as mismatches.
    bool acceptNanOnly = false;
};

struct SweepReport {
    std::string inputs;            // description of the inputs
    std::uint64_t total = 0;       // inputs of the whole sweep
    std::uint64_t sliceBegin = 0;  // the indices swept: [sliceBegin, sliceEnd)
    std::uint64_t sliceEnd = 0;
    bool whole() const { return sliceBegin == 0 && sliceEnd == total; }
    std::vector<SweepModeResult> modes;
    SweepModeResult direct;        // the direct call's own timing (per pass, summed)
    double wallSeconds = 0.0;      // the whole sweep, every pass
    bool nanOnlyAccepted = false;  // SweepOptions::acceptNanOnly
    bool allIdentical() const;
    // Every mode passes: identical, or different only in NaNs when those are accepted.
    bool allPass() const;
};

// Runs the modes; those with the same thread count share one pass (and its direct outputs).
SweepReport runSweep(const SweepInputs &inputs, const std::vector<SweepMode> &modes,
                     const SweepOptions &options);

void printSweepReport(std::FILE *out, const SweepReport &report);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_SWEEP_H
