/* What qsim verify --targets found: native SIL and each PIL target run on the same per-step
 * input, each output series judged against the direct call on the host. */
#ifndef QUILLET_TOOLS_QSIM_TARGET_RESULTS_H
#define QUILLET_TOOLS_QSIM_TARGET_RESULTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modes.h"
#include "target_verdict.h"

namespace qsim::tool {

struct TargetRow {
    std::string mode;       // "sil" (native, the step rate the targets compare with) or "pil"
    std::string target;     // the target's name; "host" for sil
    std::string kind;       // "baseline", or the target's kind ("native", "linux-user", ...)
    bool ran = false;       // it ran every step
    bool failed = false;    // it started but stopped with `error` after `steps` steps
    std::string error;      // why it did not run or did not finish
    TargetVerdict verdict;  // when it ran
    std::vector<float> y;   // its outputs at the steps compared
    std::int64_t steps = 0;
    double wallSeconds = 0.0;

    // "failed after N steps" for a run that stopped with an error, "not run" for one that never
    // started.
    std::string unfinishedText() const {
        return failed ? "failed after " + std::to_string(steps) + " steps" : "not run";
    }
    // The row's name in the table and the plot: "sil (host)" or the target's name.
    std::string label() const { return isTargetMode(mode) ? target : mode + " (host)"; }
    double stepsPerSecond() const {
        return wallSeconds > 0 ? static_cast<double>(steps) / wallSeconds : 0.0;
    }
};

struct TargetResults {
    std::size_t runSteps = 0;             // steps each run made
    std::vector<std::int64_t> stepIndex;  // the steps compared (the block's sample hits)
    std::vector<double> t;                // their times
    std::vector<float> u;                 // their inputs
    std::vector<float> direct;            // custom_output_fcn(u) on the host
    std::string input;                    // the input file, "" for the built-in stimulus
    std::string protocol;                 // the transport asked for
    bool nanAny = false;                  // --nan-policy any
    std::vector<TargetRow> rows;          // sil first, then the targets in the order asked

    // Bit-identical, or (with nanAny) different only in NaN sign or payload.
    bool accepted(const TargetRow &row) const {
        return row.ran && (row.verdict.kind == TargetVerdict::Kind::Identical ||
                           (nanAny && row.verdict.kind == TargetVerdict::Kind::NanOnly));
    }
    bool allAccepted() const {
        for (const TargetRow &row : rows)
            if (!accepted(row)) return false;
        return !rows.empty();
    }
};

// The verdict line: every target accepted, or what kept which count of them from it.
std::string targetsVerdictText(const TargetResults &results);

}  // namespace qsim::tool

#endif
