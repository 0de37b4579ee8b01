/*
 * Checks that the error maxima do not depend on input order or on the split among threads, and
 * that parallelChunks visits each value once and passes on exceptions.
 */
#include "error_stats.h"

#include <gtest/gtest.h>

#include "parallel.h"

namespace qa = qsim::analysis;

namespace {

TEST(ErrorStats, TiesKeepTheSmallerKeyWhateverTheOrder) {
    qa::ErrorStats forward, backward;
    // The largest error, 3.0, stands at keys 1 and 3; the backward pass meets key 3 first and must
    // still end at key 1.
    const double errors[] = {1.0, 3.0, 2.0, 3.0, 0.5};
    for (int i = 0; i < 5; ++i) forward.add(i, errors[i], errors[i] * 10);
    for (int i = 4; i >= 0; --i) backward.add(i, errors[i], errors[i] * 10);
    for (const auto *s : {&forward, &backward}) {
        EXPECT_EQ(s->count, 5u);
        EXPECT_EQ(s->maxAbs, 3.0);
        EXPECT_EQ(s->maxAbsKey, 1u);
        EXPECT_EQ(s->maxUnits, 30.0);
        EXPECT_EQ(s->maxUnitsKey, 1u);
    }
}

TEST(ErrorStats, MergeOfThreadPartsEqualsOnePass) {
    // The values repeat every 1000 keys, so the maximum 999 occurs 100 times and the merge has to
    // settle ties between parts.
    auto error_of = [](std::uint64_t i) { return static_cast<double>((i * 7919) % 1000); };
    qa::ErrorStats one_pass;
    for (std::uint64_t i = 0; i < 100000; ++i) one_pass.add(i, error_of(i), error_of(i ^ 5));
    std::vector<qa::ErrorStats> parts(7);
    qa::parallelChunks(100000, 999, 7, [&](std::uint64_t begin, std::uint64_t end, unsigned k) {
        for (std::uint64_t i = begin; i < end; ++i) parts[k].add(i, error_of(i), error_of(i ^ 5));
    });
    qa::ErrorStats merged;
    // A count set beforehand must survive merging parts that skipped nothing.
    merged.skipped = 1;
    for (const auto &p : parts) merged.merge(p);
    EXPECT_EQ(merged.count, one_pass.count);
    EXPECT_EQ(merged.skipped, 1u);
    EXPECT_EQ(merged.maxAbs, one_pass.maxAbs);
    EXPECT_EQ(merged.maxAbsKey, one_pass.maxAbsKey);
    EXPECT_EQ(merged.maxUnits, one_pass.maxUnits);
    EXPECT_EQ(merged.maxUnitsKey, one_pass.maxUnitsKey);
}

TEST(ParallelChunks, CoversEveryValueOnceAndRethrows) {
    // 10007 is 156 chunks of 64 plus 23, so the last chunk is a short one.
    std::vector<std::atomic<int>> seen(10007);
    qa::Progress progress("test", seen.size(), stderr, qa::Progress::Style::Silent);
    qa::parallelChunks(
        seen.size(), 64, 5,
        [&](std::uint64_t b, std::uint64_t e, unsigned) {
            for (auto i = b; i < e; ++i) seen[i]++;
        },
        &progress);
    for (const auto &s : seen) ASSERT_EQ(s.load(), 1);
    EXPECT_EQ(progress.done(), seen.size());
    // With chunks of one value, some chunk begins at exactly 50 and throws.
    EXPECT_THROW(qa::parallelChunks(100, 1, 3,
                                    [](std::uint64_t b, std::uint64_t, unsigned) {
                                        if (b == 50) throw std::runtime_error("chunk 50");
                                    }),
                 std::runtime_error);
}

}  // namespace
