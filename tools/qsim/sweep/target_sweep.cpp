/*
 * Compares the outputs of a target's program with the host's over a range of 32-bit float
 * patterns. runTargetSweep starts threads that share one Sweep; each draws the next run of blocks,
 * starts the program with a "hashes" request and checks every line against hostBlockHash. Blocks
 * whose hashes differ are asked for again with an "outputs" request, where each differing input is
 * classed as NaN-only or value. Each thread fills a Part of its own, added up after the join; the
 * run counter, the failure flag and the first error text are what the threads share and change.
 */
#include "target_sweep.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "custom_output_paths.h"
#include "log.h"
#include "piped_program.h"
#include "sweep_hash.h"
#include "target_verdict.h"

namespace qsim::tool {

namespace qa = qsim::analysis;

namespace {

using Clock = std::chrono::steady_clock;
// Must be a power of two: block edges are found by masking with kBlock - 1 and block numbers by
// dividing, and the two have to agree. The edges lie at multiples of kBlock, wherever the range
// begins.
constexpr std::uint32_t kBlock = SWEEP_BLOCK_INPUTS;
// The most adjacent differing blocks one program is asked for output by output.
constexpr std::uint32_t kNarrowBlocks = 16;
// Between two looks at stopRequested while a program is silent.
constexpr auto kStopPoll = std::chrono::milliseconds(250);

// Always eight lower-case digits without a prefix, such as 3f800000 for 1.0f. The buffer holds
// them and the final zero.
std::string hex8(std::uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// Block k of the range [first, last]: its first and last input.
std::pair<std::uint32_t, std::uint32_t> blockBounds(std::uint32_t first, std::uint32_t last,
                                                    std::uint64_t k) {
    // The range 00018000..0003ffff has three blocks: k = 0 gives 00018000..0001ffff, shortened by
    // first, k = 1 gives 00020000..0002ffff and k = 2 gives 00030000..0003ffff. k must be below
    // sweepBlockCount, as a later block would begin past last.
    const std::uint64_t aligned = (first & ~(kBlock - 1u)) + k * kBlock;
    const std::uint32_t begin = k == 0 ? first : static_cast<std::uint32_t>(aligned);
    const std::uint32_t end = std::min<std::uint32_t>(begin | (kBlock - 1u), last);
    return {begin, end};
}

// Element i of both vectors belongs to the pattern first + i, and first must not exceed last. Old
// contents are overwritten; callers pass the same vectors again so that their memory is reused.
void hostOutputs(std::uint32_t first, std::uint32_t last, std::vector<float> &in,
                 std::vector<float> &out) {
    const std::size_t n = static_cast<std::size_t>(last - first) + 1;
    in.resize(n);
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        in[i] = std::bit_cast<float>(first + static_cast<std::uint32_t>(i));
    custom_output_fcn_batch(in.data(), out.data(), n);
}

// Several runs per program, so that programs that finish early take more.
std::uint64_t blocksPerRun(std::uint64_t blocks, unsigned processes) {
    // 1000 blocks on 4 processes give 1000 / 32 = 31 blocks per run. A small sweep comes to 0 here
    // and is raised to 1, without which the division in chunks() would be by zero.
    return std::clamp<std::uint64_t>(blocks / (std::uint64_t{std::max(1u, processes)} * 8), 1, 256);
}

// True only when the whole text is the number: from_chars stops at the first character that does
// not fit, so its end is compared as well. A 0x prefix, a leading space or a number too large for
// T fails. After false, value may have been changed all the same.
template <typename T>
bool parseNumber(std::string_view text, T &value, int base) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// "<first> <count> <hash>" as the sweep program writes it.
bool parseHashLine(const std::string &line, std::uint32_t &first, std::uint32_t &count,
                   std::uint64_t &hash) {
    // The block's start and the hash are hexadecimal but the count is decimal, so "00010000 65536
    // <hash>" names 00010000..0001ffff. A space too many leaves a field that parseNumber refuses.
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos) return false;
    std::string_view v(line);
    return parseNumber(v.substr(0, a), first, 16) &&
           parseNumber(v.substr(a + 1, b - a - 1), count, 10) &&
           parseNumber(v.substr(b + 1), hash, 16);
}

// What one thread found.
struct Part {
    // inputs and blocks count what was compared by hash, nanOnly and value the single inputs found
    // by narrow. One thread writes a Part and it is read after the join, so no lock is needed.
    std::uint64_t inputs = 0, blocks = 0, blocksDiffering = 0, nanOnly = 0, value = 0;
    std::vector<TargetSweepDifference> nanExamples, valueExamples;
};

// The work list and failure state of one sweep. It keeps references to setup and progress, which
// must outlive it, and every worker calls setup's stopRequested, so that function has to bear
// calls from several threads at once.
class Sweep {
public:
    Sweep(const TargetSweepSetup &setup, qa::Progress &progress)
        : setup_(setup), progress_(progress) {
        blocks_ = sweepBlockCount(setup.first, setup.last);
        chunkBlocks_ = blocksPerRun(blocks_, setup.processes);
    }

    std::uint64_t chunks() const { return (blocks_ + chunkBlocks_ - 1) / chunkBlocks_; }

    // Takes runs until none is left, one fails or a stop is asked for. fetch_add gives each run to
    // one thread, and to any one thread in rising order, which is why the first examples in a Part
    // are the lowest inputs that thread found.
    void work(Part &part) {
        std::vector<float> in, out;
        for (;;) {
            if (failed_.load() || stopped()) return;
            const std::uint64_t chunk = next_.fetch_add(1);
            if (chunk >= chunks()) return;
            const std::uint64_t k0 = chunk * chunkBlocks_;
            // The last run can be shorter: 1000 blocks in runs of 31 make 33 runs, the last with
            // blocks 992 to 999.
            const std::uint64_t k1 = std::min(blocks_, k0 + chunkBlocks_);
            if (auto e = sweepChunk(k0, k1, part, in, out)) fail(*e);
        }
    }

    bool failed() const { return failed_.load(); }
    std::string error() {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    bool stopped() const { return setup_.stopRequested && setup_.stopRequested(); }

    // The first message is the one reported. The text is set before the flag, and both under the
    // lock.
    void fail(const std::string &message) {
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = message;
        failed_ = true;
    }

    std::string programName() const {
        if (!setup_.program.empty()) return setup_.program;
        return setup_.command.empty() ? "" : setup_.command.back();
    }

    std::string failure(const PipedProgram &program, const std::string &request,
                        const std::string &what) const {
        std::string text =
            "target " + setup_.target + ": " + programName() + " " + request + ": " + what;
        if (!program.errorOutput().empty()) {
            std::string errors = program.errorOutput();
            // Trailing line ends are cut so that the message does not finish with them.
            while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r'))
                errors.pop_back();
            text += "; its standard error: " + log::shown(errors);
        }
        return text;
    }

    Expected<std::unique_ptr<PipedProgram>, std::string> launch(const std::string &request,
                                                                std::uint32_t first,
                                                                std::uint32_t last) {
        std::vector<std::string> argv = setup_.command;
        const std::vector<std::string> words = {request, hex8(first), hex8(last)};
        // With requestInLastArgument the words extend the command's last argument: {"sh", "-c",
        // "prog"} then ends in "prog hashes 00000000 0000ffff". Otherwise they are three arguments
        // of their own, as they also are when the command is empty.
        if (setup_.requestInLastArgument && !argv.empty()) {
            for (const std::string &w : words) argv.back() += " " + w;
        } else {
            argv.insert(argv.end(), words.begin(), words.end());
        }
        auto program = PipedProgram::start(argv);
        if (!program.ok())
            return "target " + setup_.target + ": cannot start " + programName() + ": " +
                   program.error();
        return std::move(program).value();
    }

    // Why no line came: the program failed (error says how), or the sweep was stopped (none).
    struct NoLine {
        std::optional<std::string> error;
    };

    // The next line, waiting at most setup_.silence.
    Expected<std::string, NoLine> nextLine(PipedProgram &program, const std::string &request) {
        std::string line;
        // The limit applies to each line, not to the run. It is looked at only when a poll of 250
        // ms brings nothing, so a silence of 600 ms is reported after the third poll, at about 750
        // ms.
        const auto deadline = Clock::now() + setup_.silence;
        for (;;) {
            // Neither case carries an error text: a stop is no failure, and another thread's
            // failure already has its message. Callers pass the empty error up as nullopt, and
            // work then leaves at the top of its loop.
            if (stopped() || failed_.load()) return NoLine{};
            switch (program.readLine(line, kStopPoll)) {
                case PipedProgram::Read::Line:
                    return line;
                case PipedProgram::Read::End: {
                    // wait returns an empty text for exit status 0. Output that ends early is an
                    // error even then, only without the part in brackets.
                    const std::string how = program.wait();
                    return NoLine{failure(
                        program, request,
                        "its output ended early" + (how.empty() ? "" : " (it " + how + ")"))};
                }
                case PipedProgram::Read::Timeout:
                    if (Clock::now() >= deadline) {
                        return NoLine{failure(
                            program, request,
                            "no output for " +
                                std::to_string(
                                    std::chrono::duration_cast<std::chrono::seconds>(setup_.silence)
                                        .count()) +
                                " s")};
                    }
                    break;
            }
        }
    }

    // The "end" line, the end of the output and exit status 0.
    std::optional<std::string> finish(PipedProgram &program, const std::string &request) {
        // A run counts as good only after all three checks, so a program that printed every hash
        // and then crashed is still reported.
        auto line = nextLine(program, request);
        if (!line.ok()) return line.error().error;
        if (line.value() != "end")
            return failure(
                program, request,
                "unexpected line '" + log::shown(line.value()) + "' where 'end' belongs");
        std::string rest;
        switch (program.readLine(rest, setup_.silence)) {
            case PipedProgram::Read::Line:
                return failure(program, request,
                               "unexpected line '" + log::shown(rest) + "' after 'end'");
            case PipedProgram::Read::Timeout:
                return failure(program, request, "its output did not end after 'end'");
            case PipedProgram::Read::End:
                break;
        }
        const std::string how = program.wait();
        if (!how.empty()) return failure(program, request, "it " + how);
        return std::nullopt;
    }

    // One run of whole blocks: their hashes read and compared, the differing ones narrowed.
    std::optional<std::string> sweepChunk(std::uint64_t k0, std::uint64_t k1, Part &part,
                                          std::vector<float> &in, std::vector<float> &out) {
        // k0 < k1 holds because work passes only run numbers below chunks(); k1 - 1 is therefore a
        // block of this run.
        const std::uint32_t first = blockBounds(setup_.first, setup_.last, k0).first;
        const std::uint32_t last = blockBounds(setup_.first, setup_.last, k1 - 1).second;
        const std::string request = "hashes " + hex8(first) + " " + hex8(last);
        auto launched = launch("hashes", first, last);
        if (!launched.ok()) return launched.error();
        const std::unique_ptr<PipedProgram> program = std::move(launched).value();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> differing;
        for (std::uint64_t k = k0; k < k1; ++k) {
            const auto [begin, end] = blockBounds(setup_.first, setup_.last, k);
            auto hash = readBlockHash(*program, request, begin, end);
            if (!hash.ok()) return hash.error().error;
            // The host's hash is computed on this thread between two lines. That time does not
            // count as the program's silence, since nextLine sets its deadline afresh.
            if (hash.value() != hostBlockHash(begin, end)) {
                ++part.blocksDiffering;
                addDifferingBlock(differing, begin, end);
            }
            const std::uint32_t count = end - begin + 1;
            ++part.blocks;
            // Counted before any narrowing, so the differences found later cannot exceed inputs,
            // even if narrowing fails halfway.
            part.inputs += count;
            progress_.add(count);
        }
        // Comes before the narrowing so that a hash run that ended badly is reported without
        // starting another program.
        if (auto e = finish(*program, request)) return e;
        for (const auto &[begin, end] : differing) {
            if (auto e = narrow(begin, end, part, in, out)) return e;
        }
        return std::nullopt;
    }

    // The hash line of the block begin..end, which must name that block.
    Expected<std::uint64_t, NoLine> readBlockHash(PipedProgram &program, const std::string &request,
                                                  std::uint32_t begin, std::uint32_t end) {
        auto next = nextLine(program, request);
        if (!next.ok()) return next.error();
        const std::string &line = next.value();
        std::uint32_t gotFirst = 0, gotCount = 0;
        std::uint64_t hash = 0;
        const std::uint32_t count = end - begin + 1;
        // Start and length are checked as well as the hash, since a program that skips, repeats or
        // cuts blocks differently would otherwise appear to give wrong outputs.
        if (!parseHashLine(line, gotFirst, gotCount, hash) || gotFirst != begin ||
            gotCount != count)
            return NoLine{failure(program, request,
                                  "line '" + log::shown(line) + "' where the block " + hex8(begin) +
                                      " " + std::to_string(count) + " <hash> belongs")};
        return hash;
    }

    // Adds the block begin..end to the differing ones, joined with the run before it when
    // adjacent: where the target differs it tends to differ over long stretches of inputs, and
    // an emulator's start-up costs as much as several blocks, so one program narrows each run.
    static void addDifferingBlock(std::vector<std::pair<std::uint32_t, std::uint32_t>> &differing,
                                  std::uint32_t begin, std::uint32_t end) {
        // A run reaches 16 blocks at most: 15 whole blocks span 15 * 65536 - 1, just under the
        // limit, so a 16th still joins, while 16 are over it and the next block starts a new run.
        // Blocks must come in rising order.
        const bool joins =
            !differing.empty() && differing.back().second + 1 == begin &&
            differing.back().second - differing.back().first < (kNarrowBlocks - 1) * kBlock;
        if (joins)
            differing.back().second = end;
        else
            differing.emplace_back(begin, end);
    }

    // The run of differing blocks output by output, each differing input classified; every
    // block must show a difference.
    std::optional<std::string> narrow(std::uint32_t first, std::uint32_t last, Part &part,
                                      std::vector<float> &in, std::vector<float> &out) {
        const std::string request = "outputs " + hex8(first) + " " + hex8(last);
        auto launched = launch("outputs", first, last);
        if (!launched.ok()) return launched.error();
        const std::unique_ptr<PipedProgram> program = std::move(launched).value();
        hostOutputs(first, last, in, out);
        // One counter per block touched, numbered from the block of first. For 00018000..0002ffff
        // there are two, and input 00020000 counts in slot 2 - 1 = 1.
        std::vector<std::uint32_t> differingPerBlock(last / kBlock - first / kBlock + 1, 0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // An output line does not name its input; its position alone ties it to out[i], so one
            // line too few or too many has to be an error.
            auto actual = readOutputBits(*program, request);
            if (!actual.ok()) return actual.error().error;
            const std::uint32_t input = first + static_cast<std::uint32_t>(i);
            const std::uint32_t expected = std::bit_cast<std::uint32_t>(out[i]);
            if (record(part, {input, expected, actual.value()}))
                ++differingPerBlock[input / kBlock - first / kBlock];
        }
        if (auto e = finish(*program, request)) return e;
        return everyBlockDiffers(first, last, differingPerBlock);
    }

    // The next output's bit pattern: eight hexadecimal digits.
    Expected<std::uint32_t, NoLine> readOutputBits(PipedProgram &program,
                                                   const std::string &request) {
        auto next = nextLine(program, request);
        if (!next.ok()) return next.error();
        const std::string &line = next.value();
        std::uint32_t bits = 0;
        // The length is checked because parseNumber would also accept "3f8", and a line cut short
        // must not pass for a smaller number.
        if (line.size() != 8 || !parseNumber(std::string_view(line), bits, 16))
            return NoLine{
                failure(program, request,
                        "line '" + log::shown(line) + "' where an output's bit pattern belongs")};
        return bits;
    }

    // Counts the input's difference in part (keeping the first examples); false when the
    // target's output is the host's.
    bool record(Part &part, const TargetSweepDifference &d) const {
        const Difference kind = classifyDifference(d.expected, d.actual);
        if (kind == Difference::Identical) return false;
        const bool nanOnly = kind == Difference::NanOnly;
        auto &examples = nanOnly ? part.nanExamples : part.valueExamples;
        ++(nanOnly ? part.nanOnly : part.value);
        // Only the examples stop at keepExamples; the counts above go on.
        if (examples.size() < setup_.keepExamples) examples.push_back(d);
        return true;
    }

    // A block of first..last whose hash differed but whose outputs did not: the program does
    // not give the same outputs twice.
    std::optional<std::string> everyBlockDiffers(
        std::uint32_t first, std::uint32_t last,
        const std::vector<std::uint32_t> &differingPerBlock) const {
        for (std::size_t b = 0; b < differingPerBlock.size(); ++b) {
            if (differingPerBlock[b] != 0) continue;
            // max and min restore the true bounds when the run begins or ends inside a block.
            const std::uint32_t begin =
                std::max(first, (first / kBlock + std::uint32_t(b)) * kBlock);
            const std::uint32_t end = std::min<std::uint32_t>(begin | (kBlock - 1u), last);
            return "target " + setup_.target + ": the block " + hex8(begin) + ".." + hex8(end) +
                   " hashes differently but its outputs, asked for one by one, are the host's: "
                   "the target's program does not give the same outputs twice";
        }
        return std::nullopt;
    }

    const TargetSweepSetup &setup_;
    qa::Progress &progress_;
    std::uint64_t blocks_ = 0;
    std::uint64_t chunkBlocks_ = 1;
    std::atomic<std::uint64_t> next_{0};
    // Atomic because the workers read it without the lock, before each run and during each wait
    // for a line; error_ is touched only under mutex_.
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::string error_;
};

// Each Part holds its thread's lowest differing inputs, up to keep of them, so the lowest of all
// are among those joined here. Sorting and cutting a full sweep's examples gives the same list
// whichever thread took which run.
void keepFirst(std::vector<TargetSweepDifference> &examples, std::size_t keep) {
    std::sort(examples.begin(), examples.end(),
              [](const auto &a, const auto &b) { return a.input < b.input; });
    if (examples.size() > keep) examples.resize(keep);
}

}  // namespace

std::uint64_t sweepBlockCount(std::uint32_t first, std::uint32_t last) {
    if (first > last) return 0;
    // Counts blocks touched, not blocks filled: 0000ffff..00010000 is two inputs in two blocks,
    // and 0..ffffffff gives 65536.
    return static_cast<std::uint64_t>(last / kBlock) - first / kBlock + 1;
}

std::pair<std::uint32_t, std::uint32_t> sweepBlockBounds(std::uint32_t first, std::uint32_t last,
                                                         std::uint64_t k) {
    return blockBounds(first, last, k);
}

// The number of "hashes" programs a sweep starts; those started by narrow are extra. It must keep
// the same rounding as Sweep::chunks.
std::uint64_t sweepRunCount(std::uint32_t first, std::uint32_t last, unsigned processes) {
    const std::uint64_t blocks = sweepBlockCount(first, last);
    const std::uint64_t perRun = blocksPerRun(blocks, processes);
    return (blocks + perRun - 1) / perRun;
}

std::uint64_t hostBlockHash(std::uint32_t first, std::uint32_t last) {
    // One pair of buffers per thread, so that hashing block after block allocates memory only when
    // a larger block comes.
    thread_local std::vector<float> in, out;
    hostOutputs(first, last, in, out);
    std::uint64_t hash = SWEEP_HASH_START;
    // The hash takes bit patterns rather than float values, so 0.0 (00000000) and -0.0 (80000000)
    // go in as different numbers. The target has to feed its outputs in the same order.
    for (float y : out) hash = sweep_hash_add(hash, std::bit_cast<std::uint32_t>(y));
    return hash;
}

TargetSweepResult runTargetSweep(const TargetSweepSetup &setup) {
    TargetSweepResult result;
    const auto start = Clock::now();
    const std::uint64_t total =
        setup.first <= setup.last ? std::uint64_t{setup.last} - setup.first + 1 : 0;
    qa::Progress progress("target " + setup.target, total, stderr, setup.progress);
    Sweep sweep(setup, progress);
    const unsigned threads = static_cast<unsigned>(
        std::min<std::uint64_t>(std::max(1u, setup.processes), sweep.chunks()));
    std::vector<Part> parts(threads);
    std::vector<std::thread> pool;
    // The calling thread does the work of number 0, so the pool has one thread fewer than parts
    // has entries. parts gets its full size first because the threads hold references into it.
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back([&, i] { sweep.work(parts[i]); });
    sweep.work(parts[0]);
    for (auto &t : pool) t.join();
    progress.finish();
    for (const Part &p : parts) {
        result.inputs += p.inputs;
        result.blocks += p.blocks;
        result.blocksDiffering += p.blocksDiffering;
        result.nanOnly += p.nanOnly;
        result.value += p.value;
        result.nanExamples.insert(result.nanExamples.end(), p.nanExamples.begin(),
                                  p.nanExamples.end());
        result.valueExamples.insert(result.valueExamples.end(), p.valueExamples.begin(),
                                    p.valueExamples.end());
    }
    keepFirst(result.nanExamples, setup.keepExamples);
    keepFirst(result.valueExamples, setup.keepExamples);
    result.error = sweep.failed() ? sweep.error() : "";
    result.complete = !sweep.failed() && result.inputs == total;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

}  // namespace qsim::tool
