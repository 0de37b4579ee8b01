/* The on-target sweep: a range of input bit patterns through a target's sweep program
 * (Quillet_sweep, the target's own copy of the model code, run under the target's emulator),
 * several programs at once, each on a run of blocks. Each block's hash of outputs is compared
 * with the hash of the host's direct call; a block whose hashes differ is asked for again, output
 * by output, and every differing input classified: NaN sign or payload only, or value. */
#ifndef QSIM_TOOL_TARGET_SWEEP_H
#define QSIM_TOOL_TARGET_SWEEP_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "progress.h"

namespace qsim::tool {

struct TargetSweepSetup {
    std::string target;                // the target's name, for messages
    std::vector<std::string> command;  // the sweep program's command line before its request
                                       // (emulator, its options, the program)
    // The request's words extend the last argument, blank-separated, instead of following it:
    // a board's program reads them from its emulator's command line.
    bool requestInLastArgument = false;
    std::string program;  // the sweep program's path, for messages (default: the command's last)
    std::uint32_t first = 0;  // the range of input bit patterns, both included
    std::uint32_t last = 0xffffffffu;
    unsigned processes = 1;        // sweep programs run at once
    std::size_t keepExamples = 5;  // examples kept per kind of difference
    // No line from a program for this long ends the sweep with an error.
    std::chrono::milliseconds silence = std::chrono::minutes(5);
    analysis::Progress::Style progress = analysis::Progress::Style::Auto;
    // Asked between blocks: true ends the sweep early. May be empty.
    std::function<bool()> stopRequested;
};

struct TargetSweepDifference {
    std::uint32_t input = 0;     // the input's bit pattern
    std::uint32_t expected = 0;  // the host's direct call
    std::uint32_t actual = 0;    // the target
};

struct TargetSweepResult {
    bool complete = false;              // every input of the range was compared
    std::string error;                  // why not (when not stopped)
    std::uint64_t inputs = 0;           // inputs compared
    std::uint64_t blocks = 0;           // blocks compared
    std::uint64_t blocksDiffering = 0;  // blocks whose hashes differed
    std::uint64_t nanOnly = 0;          // inputs whose outputs are NaN on both sides, other NaNs
    std::uint64_t value = 0;            // inputs whose outputs differ otherwise
    std::vector<TargetSweepDifference> nanExamples;    // the first by input
    std::vector<TargetSweepDifference> valueExamples;  // the first by input
    double seconds = 0.0;

    std::uint64_t identical() const { return inputs - nanOnly - value; }
    bool bitIdentical() const { return complete && nanOnly == 0 && value == 0; }
};

// The blocks of [first, last]: the aligned runs of SWEEP_BLOCK_INPUTS bit patterns, cut to the
// range. Block k of the range begins at blockFirst(first, k).
std::uint64_t sweepBlockCount(std::uint32_t first, std::uint32_t last);

// Block k of the range [first, last]: its first and last input.
std::pair<std::uint32_t, std::uint32_t> sweepBlockBounds(std::uint32_t first, std::uint32_t last,
                                                         std::uint64_t k);

// How many times the sweep starts a program over [first, last] with `processes` at once (each
// start takes a run of blocks, several per program so that those that finish early take more).
std::uint64_t sweepRunCount(std::uint32_t first, std::uint32_t last, unsigned processes);

// The host's hash of the outputs of inputs first..last (the direct call, batch entry).
std::uint64_t hostBlockHash(std::uint32_t first, std::uint32_t last);

TargetSweepResult runTargetSweep(const TargetSweepSetup &setup);

// The result for people: the range, the classification, the verdict. nanAccepted: NaN-only
// differences pass (--nan-policy any), and the verdict says so.
void printTargetSweepReport(std::FILE *out, const TargetSweepSetup &setup,
                            const TargetSweepResult &result, bool nanAccepted);

}  // namespace qsim::tool

#endif
