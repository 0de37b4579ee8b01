/* qsim sweep-merge: the --json summaries of the parts of one sweep (qsim sweep --shard K/N) put
 * together into the result the same sweep gives on one machine. The parts must all belong to one
 * sweep (the same definition, computed by the same programs: the same SHA-256 for each), and
 * every part 0..N-1 must be there exactly once; otherwise the merge says which parts to run
 * (again) and merges nothing. */
#ifndef QSIM_TOOL_SWEEP_MERGE_H
#define QSIM_TOOL_SWEEP_MERGE_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "host/expected.h"
#include "sweep.h"
#include "target_sweep.h"

namespace qsim::tool {

struct MergedSweep {
    nlohmann::ordered_json definition;  // the sweep's, as each part has it
    nlohmann::ordered_json provenance;  // the programs' SHA-256, the same in each part
    std::uint32_t parts = 0;
    std::vector<std::string> files;  // the parts' files, part 0 first
    std::vector<std::string> hosts;  // the machines the parts ran on, each once
    double wallSeconds = 0.0;        // the parts' wall times added up
    double cpuSeconds = 0.0;         // the parts' CPU times added up
    // Parts that ran but did not complete, and why (their results count as far as they went).
    std::vector<std::pair<std::uint32_t, std::string>> failed;

    bool onTarget = false;
    qsim::analysis::SweepReport modes;  // a sweep through the modes
    TargetSweepSetup setup;             // an on-target sweep: the whole range
    TargetSweepResult target;
    bool nanAccepted = false;

    // The exit status the same sweep has on one machine: 0 when every output matches (or the
    // policy accepts its NaN differences), else 1.
    int status() const;
};

// Reads and merges the parts; the error (naming the files and the parts to run) otherwise.
Expected<MergedSweep, std::string> mergeSweepParts(const std::vector<std::string> &files);

}  // namespace qsim::tool

#endif
