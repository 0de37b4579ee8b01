/*
 * Runs every mode over a slice of the inputs and compares its outputs bit for bit with those of
 * custom_output_fcn_batch called in-process. runSweep limits the slice, groups the modes by thread
 * count and hands each group to runPass, which computes the direct outputs once per chunk and
 * checks each mode of the group against them. Worker threads write to their own ThreadPart and
 * share only a mode's failure state, so the parts can be added up without locks once the threads
 * have ended. printSweepReport turns the finished report into tables and a verdict.
 */
#include "sweep.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "bit_difference.h"
#include "custom_output_paths.h"
#include "parallel.h"
#include "text_format.h"
#include "ulp.h"

namespace qsim::analysis {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What one thread found for one mode.
struct ThreadPart {
    std::unique_ptr<SweepEvaluator> evaluator;
    // Set once creation has been tried, whether or not it worked, so a thread tries only once per
    // mode.
    bool made = false;
    std::uint64_t inputs = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t nanOnly = 0;
    // In ascending input order, because a thread is handed chunks with rising offsets.
    std::vector<SweepMismatch> first;
    // Seconds spent inside evaluate() alone; creating the evaluator, filling the inputs and
    // comparing are left out.
    double busy = 0.0;
};

// One mode's shared state during a pass.
struct ModeState {
    // Not owned: it points into the vector passed to runSweep, which outlives the pass.
    const SweepMode *mode;
    // Atomic, so that workers can test it for each chunk without taking the mutex.
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string error;
    // One entry per thread index, sized before the threads start and never resized while they run.
    std::vector<ThreadPart> parts;

    // The first message wins and later ones from other threads are dropped. An empty message would
    // look like no error yet, so callers put a general text in its place.
    void fail(const std::string &message) {
        std::lock_guard lock(errorMutex);
        if (error.empty()) error = message;
        failed = true;
    }
};

// Compares in blocks of bytes (bit for bit, so NaNs match only the same pattern) and looks at
// single values only inside a block that differs.
void countMismatches(std::uint64_t begin, const std::vector<float> &in,
                     const std::vector<float> &expected, const std::vector<float> &actual,
                     std::size_t keep, ThreadPart &part) {
    constexpr std::size_t kBlock = 512;
    const std::size_t n = in.size();
    for (std::size_t block = 0; block < n; block += kBlock) {
        // The last block may be shorter: 1000 values are compared as 512 and 488.
        const std::size_t len = std::min(kBlock, n - block);
        // Unlike a float comparison, this also tells +0 from -0.
        if (std::memcmp(&expected[block], &actual[block], len * sizeof(float)) == 0) continue;
        for (std::size_t i = block; i < block + len; ++i) {
            std::uint32_t e = std::bit_cast<std::uint32_t>(expected[i]);
            std::uint32_t a = std::bit_cast<std::uint32_t>(actual[i]);
            const Difference kind = classifyDifference(e, a);
            if (kind == Difference::Identical) continue;
            // Counting goes on after the list of kept examples is full, so the totals cover every
            // difference.
            ++part.mismatches;
            if (kind == Difference::NanOnly) ++part.nanOnly;
            if (part.first.size() < keep)
                part.first.push_back({begin + i, std::bit_cast<std::uint32_t>(in[i]), e, a});
        }
    }
}

void runPass(const SweepInputs &inputs, const std::vector<const SweepMode *> &modes,
             unsigned threads, const SweepOptions &options, SweepReport &report) {
    // Held by pointer because the atomic and the mutex make ModeState impossible to move, which a
    // growing vector would need.
    std::vector<std::unique_ptr<ModeState>> states;
    std::string names;
    for (const SweepMode *mode : modes) {
        auto state = std::make_unique<ModeState>();
        state->mode = mode;
        state->parts.resize(threads);
        states.push_back(std::move(state));
        names += (names.empty() ? "" : ",") + mode->name;
    }
    // One slot per thread, written without a lock and added up after the pass.
    std::vector<double> directBusy(threads, 0.0);
    const std::uint64_t first = report.sliceBegin;
    const std::uint64_t count = report.sliceEnd - report.sliceBegin;
    Progress progress("sweep " + names, count, stderr, options.progress);
    auto start = Clock::now();
    parallelChunks(
        count, options.chunk, threads,
        [&](std::uint64_t offset, std::uint64_t offsetEnd, unsigned thread) {
            // A chunk skipped here adds nothing to part.inputs, so a stopped sweep falls short of
            // count below and its modes are not reported as ok.
            if (options.stopRequested && options.stopRequested()) return;
            // Chunk offsets start at 0 for the slice, while inputs are numbered over the whole
            // set: with sliceBegin 1000, offset 512 is input 1512.
            const std::uint64_t begin = first + offset, end = first + offsetEnd;
            // Buffers per chunk call: a chunk is large, so this is not per-step allocation.
            thread_local std::vector<float> in, expected, actual;
            std::size_t n = end - begin;
            // The buffers are thread_local and keep their capacity between chunks, so resizing
            // allocates only when a chunk is larger than those before it.
            in.resize(n);
            expected.resize(n);
            actual.resize(n);
            inputs.fill(begin, in);
            auto t0 = Clock::now();
            custom_output_fcn_batch(in.data(), expected.data(), n);
            directBusy[thread] += secondsSince(t0);
            for (auto &state : states) {
                // A failed mode is skipped by all threads from their next chunk on, while the
                // other modes of the pass carry on.
                if (state->failed) continue;
                ThreadPart &part = state->parts[thread];
                if (!part.made) {
                    part.made = true;
                    // Created on the worker thread that will use it, so each thread has an
                    // evaluator of its own for each mode.
                    auto made = state->mode->make();
                    if (!made.ok() || !made.value()) {
                        const std::string why = made.ok() ? std::string() : made.error();
                        state->fail(why.empty() ? "cannot create an evaluator" : why);
                        continue;
                    }
                    part.evaluator = std::move(made).value();
                }
                if (!part.evaluator) continue;
                auto t1 = Clock::now();
                std::optional<std::string> failure = part.evaluator->evaluate(in, actual);
                part.busy += secondsSince(t1);
                // On failure the chunk is neither counted nor compared, since actual may not hold
                // a full set of outputs.
                if (failure) {
                    state->fail(failure->empty() ? "evaluation failed" : *failure);
                    continue;
                }
                part.inputs += n;
                countMismatches(begin, in, expected, actual, options.keepMismatches, part);
            }
        },
        &progress);
    progress.finish();
    double wall = secondsSince(start);
    for (auto &state : states) {
        SweepModeResult result;
        result.name = state->mode->name;
        result.path = state->mode->path;
        result.threads = threads;
        result.wallSeconds = wall;
        // parallelChunks has joined its threads by now, so the parts and the error text are read
        // without locking.
        for (auto &part : state->parts) {
            result.inputs += part.inputs;
            result.mismatches += part.mismatches;
            result.nanOnly += part.nanOnly;
            result.busySeconds += part.busy;
            result.first.insert(result.first.end(), part.first.begin(), part.first.end());
            part.evaluator.reset();  // releases the plug-in instance
        }
        // Each thread kept its own lowest indices, so the lowest overall are among them. With two
        // to keep, threads holding 5, 90 and 40, 41 sort to 5, 40, 41, 90, and 5 and 40 remain.
        std::sort(result.first.begin(), result.first.end(),
                  [](const SweepMismatch &a, const SweepMismatch &b) { return a.index < b.index; });
        if (result.first.size() > options.keepMismatches)
            result.first.resize(options.keepMismatches);
        // Both conditions are needed: a sweep that was stopped sets no failure flag but has
        // covered too few inputs. The text below then reads, for example, "evaluated 600 of 1000
        // inputs".
        result.ok = !state->failed && result.inputs == count;
        result.error = state->error;
        if (!result.ok && result.error.empty()) {
            result.error = "evaluated " + std::to_string(result.inputs) + " of " +
                           std::to_string(count) + " inputs";
        }
        report.modes.push_back(std::move(result));
    }
    // Added rather than assigned, because each pass repeats the direct calls and the passes run
    // one after another.
    report.direct.inputs += count;
    for (double busy : directBusy) report.direct.busySeconds += busy;
    report.direct.wallSeconds += wall;
    report.wallSeconds += wall;
}

}  // namespace

bool SweepReport::allIdentical() const {
    // all_of is true for an empty list, so a report without modes has to be turned down first.
    if (modes.empty()) return false;
    return std::all_of(modes.begin(), modes.end(), [](const auto &m) { return m.identical(); });
}

bool SweepReport::allPass() const {
    if (modes.empty()) return false;
    return std::all_of(modes.begin(), modes.end(),
                       [this](const auto &m) { return m.passes(nanOnlyAccepted); });
}

SweepReport runSweep(const SweepInputs &inputs, const std::vector<SweepMode> &modes,
                     const SweepOptions &options) {
    SweepReport report;
    report.inputs = inputs.description();
    report.total = inputs.size();
    report.sliceBegin = std::min(options.sliceBegin, inputs.size());
    // Relies on sliceBegin being limited already, as clamp needs its lower bound not to exceed the
    // upper. Of 100 inputs, a request for 90 to 200 becomes 90 to 100, and one for 150 to 200
    // becomes the empty slice 100 to 100.
    report.sliceEnd = std::clamp(options.sliceEnd, report.sliceBegin, inputs.size());
    report.nanOnlyAccepted = options.acceptNanOnly;
    report.direct.name = "direct";
    report.direct.path = std::string("custom_output_fcn_batch called in-process (") +
                         custom_output_fcn_batch_path_name() + ")";
    report.direct.ok = true;
    const unsigned all = options.threads ? options.threads : defaultThreadCount();
    // Passes by thread count, in the order the modes were given.
    std::vector<std::pair<unsigned, std::vector<const SweepMode *>>> passes;
    for (const auto &mode : modes) {
        // A mode may ask for fewer threads than the sweep has, not more: with 8 in all, requests
        // of 0, 1 and 16 give 8, 1 and 8.
        unsigned threads = mode.threads ? std::min(mode.threads, all) : all;
        // Modes with equal counts join one pass and share its direct outputs. In the example
        // above, the first and third mode run together and the second runs in a pass of its own.
        auto it = std::find_if(passes.begin(), passes.end(),
                               [&](const auto &p) { return p.first == threads; });
        if (it == passes.end())
            passes.push_back({threads, {&mode}});
        else
            it->second.push_back(&mode);
    }
    for (const auto &[threads, passModes] : passes) {
        runPass(inputs, passModes, threads, options, report);
    }
    // Report in the order given.
    std::vector<SweepModeResult> ordered;
    for (const auto &mode : modes) {
        // runPass adds one result for each mode, failed ones included, so the search finds an
        // entry. Taking it out of the list afterwards keeps it from being matched twice.
        auto it = std::find_if(report.modes.begin(), report.modes.end(),
                               [&](const auto &r) { return r.name == mode.name; });
        ordered.push_back(std::move(*it));
        report.modes.erase(it);
    }
    report.modes = std::move(ordered);
    return report;
}

namespace {

// Said last: whether every mode matched, and what the NaN-only differences count for.
std::string verdictText(const SweepReport &report) {
    if (report.allIdentical())
        return "verdict: every mode matches the direct call bit for bit on every input";
    // Looked at apart from the mismatches, because a mode that failed early may not have counted a
    // single one.
    const bool failed =
        std::any_of(report.modes.begin(), report.modes.end(), [](const auto &m) { return !m.ok; });
    // nanOnly counts a subset of mismatches, so the two are equal exactly when no value differs.
    const bool valueDiffers = std::any_of(report.modes.begin(), report.modes.end(),
                                          [](const auto &m) { return m.mismatches != m.nanOnly; });
    if (report.modes.empty() || failed || valueDiffers)
        return "verdict: MISMATCH or FAILURE (see above)";
    // From here on every mode ran to the end and the differences are all between NaNs; the policy
    // alone decides the wording. The count is summed over modes, so one input can be in it more
    // than once.
    std::uint64_t nanOnly = 0;
    for (const auto &m : report.modes) nanOnly += m.nanOnly;
    const std::string count = std::to_string(nanOnly) + " input(s)";
    return report.nanOnlyAccepted
               ? "verdict: every mode matches the direct call, " + count +
                     " differ only in NaN sign or payload (accepted: --nan-policy any)"
               : "verdict: MISMATCH: " + count +
                     " differ only in NaN sign or payload (--nan-policy any accepts those)";
}

}  // namespace

void printSweepReport(std::FILE *out, const SweepReport &report) {
    std::fprintf(out, "sweep of %s\n", report.inputs.c_str());
    // Tested first because the other form prints an inclusive last index, which an empty slice
    // does not have.
    if (report.sliceEnd == report.sliceBegin && report.total > 0)
        std::fprintf(out, "this part: none of the %llu inputs\n",
                     static_cast<unsigned long long>(report.total));
    else if (!report.whole())
        std::fprintf(out, "this part: inputs %llu to %llu of the %llu\n",
                     static_cast<unsigned long long>(report.sliceBegin),
                     static_cast<unsigned long long>(report.sliceEnd) - 1,
                     static_cast<unsigned long long>(report.total));
    std::fprintf(out, "\n");
    // The column widths must match those in row below, or the table no longer lines up.
    std::fprintf(out, "%-9s %12s %11s %-9s %8s %9s %12s %16s\n", "mode", "inputs", "mismatches",
                 "identical", "threads", "pass [s]", "rate", "per-core rate");
    auto row = [&](const SweepModeResult &m, const char *identical) {
        std::fprintf(out, "%-9s %12llu %11llu %-9s %8u %9.2f %12s %16s\n", m.name.c_str(),
                     static_cast<unsigned long long>(m.inputs),
                     static_cast<unsigned long long>(m.mismatches), identical, m.threads,
                     m.wallSeconds, formatRate(m.rate()).c_str(),
                     formatRate(m.perCoreRate()).c_str());
    };
    auto identical = [&](const SweepModeResult &m) {
        // Failure comes before the counts, so that a mode that stopped early with no mismatches
        // does not show "yes".
        if (!m.ok) return "FAILED";
        if (m.mismatches == 0) return "yes";
        return m.mismatches == m.nanOnly ? "NaN only" : "NO";
    };
    for (const auto &m : report.modes) row(m, identical(m));
    // A copy, since the report is const and runPass records no thread count for the direct calls;
    // the row takes that of the first mode, or 0 without modes.
    SweepModeResult direct = report.direct;
    direct.threads = report.modes.empty() ? 0 : report.modes.front().threads;
    row(direct, "reference");
    std::fprintf(out, "\n");
    for (const auto &m : report.modes) {
        std::fprintf(out, "%-9s path: %s\n", m.name.c_str(), m.path.c_str());
        if (m.nanOnly > 0)
            std::fprintf(out, "%-9s %llu of the mismatches differ only in NaN sign or payload\n",
                         m.name.c_str(), static_cast<unsigned long long>(m.nanOnly));
        if (!m.ok) std::fprintf(out, "%-9s FAILED: %s\n", m.name.c_str(), m.error.c_str());
        for (const auto &mm : m.first) {
            // Kept entries are known to differ, so two NaNs here mean the same as
            // Difference::NanOnly.
            const bool nanOnly = std::isnan(floatFromBits(mm.expectedBits)) &&
                                 std::isnan(floatFromBits(mm.actualBits));
            std::fprintf(out, "%-9s mismatch at input %s (%s): expected %s actual %s%s\n",
                         m.name.c_str(), hex32(mm.inputBits).c_str(),
                         numberText(floatFromBits(mm.inputBits)).c_str(),
                         hex32(mm.expectedBits).c_str(), hex32(mm.actualBits).c_str(),
                         nanOnly ? " (NaN sign/payload only)" : "");
        }
    }
    std::fprintf(out, "direct    path: %s\n", report.direct.path.c_str());
    std::fprintf(out,
                 "pass: wall time of the pass the mode ran in (modes with the same thread "
                 "count share one pass and its direct calls); per-core rate: inputs per second "
                 "of time spent in the mode itself; rate: inputs per second of the pass's wall "
                 "time\n");
    // Each input counts once per mode that evaluated it: three modes over 1000 inputs make 3000
    // evaluations.
    std::uint64_t evaluated = 0;
    for (const auto &m : report.modes) evaluated += m.inputs;
    // The test for a positive time avoids a division by zero when no pass has run.
    std::fprintf(out, "whole sweep: %llu mode evaluations in %.2f s, %s\n",
                 static_cast<unsigned long long>(evaluated), report.wallSeconds,
                 formatRate(report.wallSeconds > 0 ? evaluated / report.wallSeconds : 0.0).c_str());
    std::fprintf(out, "\n%s\n", verdictText(report).c_str());
}

}  // namespace qsim::analysis
