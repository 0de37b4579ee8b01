/* One part of a sweep split across machines: --shard K/N takes the K-th of N contiguous,
 * non-overlapping runs of the sweep's hash blocks (65536 inputs each), so that the N parts
 * together sweep every input exactly once and no block is split. With auto/N, K is the batch
 * engine's task index: SLURM_ARRAY_TASK_ID (a Slurm job array), else JOB_COMPLETION_INDEX (an
 * indexed Kubernetes Job). */
#ifndef QSIM_TOOL_SWEEP_SHARD_H
#define QSIM_TOOL_SWEEP_SHARD_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/expected.h"
#include "sweep_hash.h"

namespace qsim::tool {

inline constexpr std::uint32_t kMaxShards = 65536;
// Inputs per block of a sweep through the modes: the hash blocks' size, one thread's chunk.
inline constexpr std::uint64_t kShardBlockInputs = SWEEP_BLOCK_INPUTS;

struct SweepShard {
    std::uint32_t index = 0;  // K: 0 <= K < count
    std::uint32_t count = 1;  // N: 1 <= N <= kMaxShards
    bool whole() const { return count == 1; }
};

// "K/N" or "auto/N"; the usage error (naming the variable for auto) otherwise.
Expected<SweepShard, std::string> parseShard(const std::string &text);

// The blocks [first, end) of a sweep of `blocks` blocks that the shard takes; empty when there
// are fewer blocks than shards and this one gets none.
std::pair<std::uint64_t, std::uint64_t> shardBlocks(std::uint64_t blocks, SweepShard shard);

// The input indices [begin, end) of a sweep of `total` inputs that the shard takes.
std::pair<std::uint64_t, std::uint64_t> shardSlice(std::uint64_t total, SweepShard shard);

// The bit patterns [first, last] of the range [rangeFirst, rangeLast] that the shard takes, or
// nullopt when it gets none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> shardRange(std::uint32_t rangeFirst,
                                                                  std::uint32_t rangeLast,
                                                                  SweepShard shard);

// "--shard 2/4" as a user would type it again.
std::string shardOption(SweepShard shard);

}  // namespace qsim::tool

#endif
