/* The report of an on-target sweep: what was swept where, how the inputs divide into
 * bit-identical, NaN-only and value differences, and the verdict. */
#include <bit>
#include <cinttypes>
#include <string>

#include "custom_output_paths.h"
#include "progress.h"
#include "target_sweep.h"

namespace qsim::tool {

namespace {

// Joins with single blanks and adds no quotes, so an argument that itself holds a blank reads as
// two words in the report.
std::string joined(const std::vector<std::string> &words) {
    std::string text;
    for (const auto &w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// Each value appears as bits and as a number: nine significant digits tell any two finite floats
// apart, but NaNs that differ in sign or payload can be told apart reliably only by the
// hexadecimal.
void printExamples(std::FILE *out, const std::vector<TargetSweepDifference> &examples) {
    for (const auto &d : examples) {
        std::fprintf(out,
                     "      u=0x%08" PRIx32 " (%.9g): host 0x%08" PRIx32
                     " (%.9g), target 0x%08" PRIx32 " (%.9g)\n",
                     d.input, std::bit_cast<float>(d.input), d.expected,
                     std::bit_cast<float>(d.expected), d.actual, std::bit_cast<float>(d.actual));
    }
}

}  // namespace

// Only formats what the sweep counted. The exit status is worked out separately in
// writeTargetResults, so a change to what passes must be made in both places.
void printTargetSweepReport(std::FILE *out, const TargetSweepSetup &setup,
                            const TargetSweepResult &r, bool nanAccepted) {
    // Widened to 64 bits before the arithmetic: the full range 0..0xffffffff gives 4294967296,
    // which would wrap to 0 in 32 bits.
    const std::uint64_t total = std::uint64_t{setup.last} - setup.first + 1;
    std::fprintf(out,
                 "On-target sweep, target %s: inputs 0x%08" PRIx32 "..0x%08" PRIx32 " (%" PRIu64
                 " bit patterns, %" PRIu64 " blocks)\n",
                 setup.target.c_str(), setup.first, setup.last, total,
                 sweepBlockCount(setup.first, setup.last));
    // A board's program takes its request inside the last argument (its command line).
    std::fprintf(out, "  target side: %s%s, %u at once, one hash per block of outputs\n",
                 joined(setup.command).c_str(),
                 setup.requestInLastArgument ? " hashes FIRST LAST" : "", setup.processes);
    std::fprintf(out, "  host side:   custom_output_fcn_batch called in-process (%s)\n",
                 custom_output_fcn_batch_path_name());
    // These are the counts actually compared, which fall short of the range's totals above when
    // the sweep ended early.
    std::fprintf(out,
                 "  compared:    %" PRIu64 " inputs in %" PRIu64 " blocks, %" PRIu64
                 " blocks hashed differently and were compared output by output\n",
                 r.inputs, r.blocks, r.blocksDiffering);
    // Derived by subtraction, so this line and the two difference counts add up to the inputs
    // compared: 65536 inputs with 3 NaN-only and 2 value differences leave 65531.
    std::fprintf(out, "  bit-identical:            %" PRIu64 " inputs\n", r.identical());
    std::fprintf(out, "  NaN sign or payload only: %" PRIu64 " inputs\n", r.nanOnly);
    if (!r.nanExamples.empty()) {
        // The number of examples kept, at most keepExamples, not the number of differences.
        std::fprintf(out, "    first %zu:\n", r.nanExamples.size());
        printExamples(out, r.nanExamples);
    }
    std::fprintf(out, "  differ in value:          %" PRIu64 " inputs\n", r.value);
    if (!r.valueExamples.empty()) {
        // The examples are ordered by input, so the front one is the lowest differing input kept.
        const auto &m = r.valueExamples.front();
        std::fprintf(out,
                     "    first mismatch: u=0x%08" PRIx32 " (%.9g), expected 0x%08" PRIx32
                     " (%.9g), actual 0x%08" PRIx32 " (%.9g)\n",
                     m.input, std::bit_cast<float>(m.input), m.expected,
                     std::bit_cast<float>(m.expected), m.actual, std::bit_cast<float>(m.actual));
        // A single example has just been printed in full; a longer list starts with it again.
        if (r.valueExamples.size() > 1) {
            std::fprintf(out, "    first %zu:\n", r.valueExamples.size());
            printExamples(out, r.valueExamples);
        }
    }
    // A zero time gives a rate of 0 instead of a division by zero.
    const double rate = r.seconds > 0 ? r.inputs / r.seconds : 0.0;
    std::fprintf(out, "  time:        %s (%s)\n", analysis::formatDuration(r.seconds).c_str(),
                 analysis::formatRate(rate).c_str());
    std::string verdict;
    // The order matters: an incomplete sweep cannot vouch for the whole range, whatever its
    // counts, and one value difference outranks any number of NaN-only ones. A stopped sweep may
    // carry no error text, and then the verdict is the bare word.
    if (!r.complete)
        verdict = "incomplete" + (r.error.empty() ? std::string() : ": " + r.error);
    else if (r.value > 0)
        verdict = "differs in value";
    else if (r.nanOnly > 0)
        verdict = nanAccepted ? "differs only in NaN sign or payload (accepted: --nan-policy any)"
                              : "differs only in NaN sign or payload";
    else
        verdict = "bit-identical";
    std::fprintf(out, "verdict: %s\n", verdict.c_str());
}

}  // namespace qsim::tool
