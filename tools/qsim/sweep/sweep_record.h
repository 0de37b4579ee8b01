/* What a sweep's --json summary records besides its figures, so that the parts of one sweep run
 * on several machines can be shown to belong together and be merged: the sweep's definition (the
 * same for every part), which part this is and which inputs it swept, the machine and the CPU
 * time it took, and the SHA-256 of every program that computed an output. */
#ifndef QSIM_TOOL_SWEEP_RECORD_H
#define QSIM_TOOL_SWEEP_RECORD_H

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "report_provenance.h"
#include "sweep.h"
#include "sweep_shard.h"
#include "target_sweep.h"

namespace qsim::tool {

struct SweepRecord {
    nlohmann::ordered_json definition;  // what is swept, as sweepDefinition makes it
    SweepShard shard;
    std::vector<UsedFile> files;  // qsim itself first, then each program that computed outputs
};

// The definition of a sweep through the modes: the modes, the whole sweep's inputs, the protocol
// where the application runs, the NaN policy and the number of parts.
nlohmann::ordered_json modesSweepDefinition(const std::vector<std::string> &modes,
                                            const std::string &inputs, std::uint64_t total,
                                            const std::string &protocol,
                                            const std::string &nanPolicy, std::uint32_t shards);
// The definition of an on-target sweep: the target, the whole range, the policy, the parts.
nlohmann::ordered_json targetSweepDefinition(const std::string &target, std::uint32_t first,
                                             std::uint32_t last, const std::string &nanPolicy,
                                             std::uint32_t shards);

// The running qsim's own file, for the provenance.
UsedFile qsimItself();

// The summary of a sweep through the modes, and of an on-target sweep, each with its record.
nlohmann::ordered_json modesSweepSummary(const qsim::analysis::SweepReport &report,
                                         const SweepRecord &record);
nlohmann::ordered_json targetSweepSummary(const TargetSweepSetup &setup,
                                          const TargetSweepResult &result, bool nanAccepted,
                                          const SweepRecord &record);

// "0x3F800000", as the summaries write bit patterns.
std::string bitsText(std::uint32_t bits);

}  // namespace qsim::tool

#endif
