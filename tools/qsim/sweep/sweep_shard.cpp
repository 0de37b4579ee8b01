/*
 * Turns the --shard text into an index and a count, and those into the piece of the sweep that the
 * shard takes. shardBlocks does the division in whole blocks; shardSlice and shardRange only
 * translate its answer into input indices or bit patterns, so both kinds of sweep are cut by one
 * rule.
 */
#include "sweep_shard.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "log.h"
#include "target_sweep.h"

namespace qsim::tool {

namespace {

// Digits only: a sign, a space or anything after the number is refused. Twelve digits always fit
// in 64 bits, so the callers can compare with their limits before narrowing to 32.
std::optional<std::uint64_t> wholeNumber(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty() || text.size() > 12) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The task index the batch engine hands this process, or why there is none.
Expected<std::uint64_t, std::string> indexFromEnvironment(std::uint32_t count) {
    for (const char *name : {"SLURM_ARRAY_TASK_ID", "JOB_COMPLETION_INDEX"}) {
        const char *value = std::getenv(name);
        if (!value || !*value) continue;  // an empty variable counts as unset
        auto index = wholeNumber(value);
        // The first variable that is set decides. If its value is unusable, that is an error and
        // the next variable is not tried; with auto/4, a task numbered 4 is refused because the
        // shards are 0 to 3.
        if (!index || *index >= count)
            return "--shard auto/" + std::to_string(count) + ": " + name + " is '" +
                   log::shown(value) + "', not a shard index from 0 to " +
                   std::to_string(count - 1);
        return *index;
    }
    return "--shard auto/" + std::to_string(count) +
           ": neither SLURM_ARRAY_TASK_ID nor JOB_COMPLETION_INDEX is set (give the index: "
           "--shard K/" +
           std::to_string(count) + ")";
}

}  // namespace

Expected<SweepShard, std::string> parseShard(const std::string &text) {
    const std::string shown = "--shard '" + log::shown(text) + "'";
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return shown + ": needs K/N (the K-th of N parts, 0 <= K < N <= 65536) or auto/N";
    // Everything after the first slash must be the number, so "1/2/3" fails here. N is checked
    // before K, which needs a valid N for its own limit.
    auto count = wholeNumber(std::string_view(text).substr(slash + 1));
    if (!count || *count < 1 || *count > kMaxShards)
        return shown + ": N is a whole number from 1 to " + std::to_string(kMaxShards);
    SweepShard shard;
    shard.count = static_cast<std::uint32_t>(*count);
    const std::string_view k = std::string_view(text).substr(0, slash);
    if (k == "auto") {
        auto index = indexFromEnvironment(shard.count);
        if (!index.ok()) return index.error();
        shard.index = static_cast<std::uint32_t>(index.value());
        return shard;
    }
    auto index = wholeNumber(k);
    if (!index || *index >= *count)
        return shown + ": K is a whole number from 0 to N-1 (" + std::to_string(*count - 1) +
               "), or auto";
    shard.index = static_cast<std::uint32_t>(*index);
    return shard;
}

// One shard's end is the next one's begin by the same formula, so there are no gaps or overlaps.
// 10 blocks in 4 shards give [0,2), [2,5), [5,7) and [7,10); 3 blocks in 4 shards leave shard 0
// with [0,0).
std::pair<std::uint64_t, std::uint64_t> shardBlocks(std::uint64_t blocks, SweepShard shard) {
    // At most 2^16 blocks times 2^16 shards: no overflow in 64 bits.
    return {blocks * shard.index / shard.count, blocks * (shard.index + 1) / shard.count};
}

std::pair<std::uint64_t, std::uint64_t> shardSlice(std::uint64_t total, SweepShard shard) {
    // Rounds up to count a partly filled last block. 150000 inputs are 3 blocks; of 2 shards the
    // second takes blocks [1,3), whose end 196608 is capped to 150000.
    const auto [k0, k1] = shardBlocks((total + kShardBlockInputs - 1) / kShardBlockInputs, shard);
    return {std::min(k0 * kShardBlockInputs, total), std::min(k1 * kShardBlockInputs, total)};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> shardRange(std::uint32_t rangeFirst,
                                                                  std::uint32_t rangeLast,
                                                                  SweepShard shard) {
    const auto [k0, k1] = shardBlocks(sweepBlockCount(rangeFirst, rangeLast), shard);
    // Must come before k1 - 1 is used, which names a block of this shard only if it has one.
    if (k0 == k1) return std::nullopt;
    return std::pair{sweepBlockBounds(rangeFirst, rangeLast, k0).first,
                     sweepBlockBounds(rangeFirst, rangeLast, k1 - 1).second};
}

std::string shardOption(SweepShard shard) {
    return "--shard " + std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

}  // namespace qsim::tool
