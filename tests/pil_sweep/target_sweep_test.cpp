// The on-target sweep's engine against the host's own sweep program (which must agree with the
// direct call everywhere) and against a planted one that differs at two known inputs, and
// qsim sweep --target on the command line.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "Quillet.h"
#include "planted_inputs.h"
#include "process_runner.h"
#include "sweep_hash.h"
#include "target_sweep.h"

namespace {

using qsim::tool::runTargetSweep;
using qsim::tool::TargetSweepResult;
using qsim::tool::TargetSweepSetup;

// Both ends of the range belong to the sweep. The results of a test do not depend on the number of
// processes, only on the program and the range.
TargetSweepSetup setupFor(const std::string &program, std::uint32_t first, std::uint32_t last,
                          unsigned processes = 2) {
    TargetSweepSetup s;
    s.target = "test";
    s.command = {program};
    s.first = first;
    s.last = last;
    s.processes = processes;
    // The limit is generous, so that a slow machine is not taken for a program that has stopped
    // answering.
    s.silence = std::chrono::seconds(60);
    s.progress = qsim::analysis::Progress::Style::Silent;
    return s;
}

// The reference is a direct call of the model function in this process. The casts carry the bits
// over unchanged, so NaN inputs and outputs keep their sign and payload.
std::uint32_t hostBits(std::uint32_t input) {
    return std::bit_cast<std::uint32_t>(custom_output_fcn(std::bit_cast<float>(input)));
}

// A block is 65536 inputs with the same upper 16 bits, so the whole 32-bit range has 65536 of
// them. What counts is the blocks touched, not the length: 0xffff to 0x10000 is just two inputs
// but lies in two blocks.
TEST(TargetSweep, BlocksAreTheAlignedRunsCutToTheRange) {
    EXPECT_EQ(qsim::tool::sweepBlockCount(0, 0xffffffffu), 65536u);
    EXPECT_EQ(qsim::tool::sweepBlockCount(0x10000, 0x1ffff), 1u);
    EXPECT_EQ(qsim::tool::sweepBlockCount(0xffff, 0x10000), 2u);
    EXPECT_EQ(qsim::tool::sweepBlockCount(5, 5), 1u);
}

// Partial first and last blocks, several programs, every kind of input: NaNs, infinities,
// zeros and denormals of both signs.
TEST(TargetSweep, TheHostsOwnSweepProgramIsBitIdenticalOverEveryKindOfInput) {
    struct Range {
        std::uint32_t first, last;
        std::uint64_t blocks;
    };
    // The first range touches blocks 0x3f7f, 0x3f80 and 0x3f81, the outer two in part. The second
    // crosses from the largest finite floats over infinity (0x7f800000) into the NaNs. The third
    // ends at the highest pattern, where a 32-bit loop counter would wrap. The last two begin at
    // +0 and -0 and go on into the denormals.
    for (const Range r : {Range{0x3f7ff000u, 0x3f810fffu, 3}, Range{0x7f7ffff0u, 0x7f800ff0u, 2},
                          Range{0xfffff000u, 0xffffffffu, 1}, Range{0x00000000u, 0x00000003u, 1},
                          Range{0x80000000u, 0x8001ffffu, 2}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.first << ".." << r.last);
        const TargetSweepResult result =
            runTargetSweep(setupFor(QSIM_TEST_SWEEP_PROGRAM, r.first, r.last, 3));
        ASSERT_TRUE(result.complete) << result.error;
        EXPECT_TRUE(result.bitIdentical());
        // Widened to 64 bits before the subtraction and the + 1, as the size of a full range,
        // 2^32, does not fit in 32 bits.
        EXPECT_EQ(result.inputs, std::uint64_t{r.last} - r.first + 1);
        EXPECT_EQ(result.blocks, r.blocks);
        EXPECT_EQ(result.blocksDiffering, 0u);
    }
}

// The planted program differs in value at 1.0f and in the sign of a NaN at one NaN input: each
// differing block is narrowed to exactly that input and classified.
TEST(TargetSweep, APlantedDifferenceIsNarrowedToItsInputAndClassified) {
    struct Case {
        std::uint32_t first, last;
        std::uint32_t planted;
        bool nanOnly;
    };
    // Both ranges are two whole blocks with the planted input in just one of them: 0x3f800000
    // opens the second block of its range, and 0x7fc01234 lies in the first block of the other.
    // The engine must therefore find one block equal and search the other.
    for (const Case c : {Case{0x3f7f0000u, 0x3f80ffffu, PLANTED_VALUE_INPUT, false},
                         Case{0x7fc00000u, 0x7fc1ffffu, PLANTED_NAN_INPUT, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.planted);
        const TargetSweepResult r =
            runTargetSweep(setupFor(QSIM_TEST_PLANTED_PROGRAM, c.first, c.last));
        ASSERT_TRUE(r.complete) << r.error;
        EXPECT_FALSE(r.bitIdentical());
        EXPECT_EQ(r.blocks, 2u);
        EXPECT_EQ(r.blocksDiffering, 1u);
        EXPECT_EQ(r.nanOnly, c.nanOnly ? 1u : 0u);
        EXPECT_EQ(r.value, c.nanOnly ? 0u : 1u);
        // Each range has 131072 inputs, so 131071 must be counted as identical.
        EXPECT_EQ(r.identical(), r.inputs - 1);
        const auto &examples = c.nanOnly ? r.nanExamples : r.valueExamples;
        ASSERT_EQ(examples.size(), 1u);
        EXPECT_EQ(examples[0].input, c.planted);
        EXPECT_EQ(examples[0].expected, hostBits(c.planted));
        // The planted program flips one bit of the model's output, so the expected word is known
        // exactly: the lowest bit for the value case, the sign bit for the NaN case.
        EXPECT_EQ(examples[0].actual, hostBits(c.planted) ^ (c.nanOnly ? 0x80000000u : 1u));
    }
}

// A long stretch of differing blocks (more than one program is asked for at once, the first
// only half differing) is narrowed to exactly its inputs, in the range's order. One program
// over 144 blocks takes runs of 18 blocks: the stretch is cut by the narrowing's limit and by
// the end of a run.
TEST(TargetSweep, AStretchOfDifferingBlocksIsNarrowedToEveryInput) {
    const std::uint32_t first = PLANTED_RUN_FIRST & ~0xffffu, last = first + 144u * 0x10000u - 1;
    TargetSweepSetup s = setupFor(QSIM_TEST_PLANTED_PROGRAM, first, last, 1);
    s.keepExamples = 3;
    const TargetSweepResult r = runTargetSweep(s);
    ASSERT_TRUE(r.complete) << r.error;
    const std::uint64_t planted = std::uint64_t{PLANTED_RUN_LAST} - PLANTED_RUN_FIRST + 1;
    EXPECT_EQ(r.blocks, 144u);
    EXPECT_EQ(r.blocksDiffering, 24u);
    EXPECT_EQ(r.value, planted);
    EXPECT_EQ(r.nanOnly, 0u);
    EXPECT_EQ(r.identical(), r.inputs - planted);
    ASSERT_EQ(r.valueExamples.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.valueExamples[i].input, PLANTED_RUN_FIRST + i);
        EXPECT_EQ(r.valueExamples[i].actual, hostBits(PLANTED_RUN_FIRST + i) ^ 1u);
    }
}

TEST(TargetSweep, AProgramThatFailsEndsTheSweepWithItsMessage) {
    TargetSweepSetup s = setupFor(QSIM_TEST_SWEEP_PROGRAM, 0, 0x2ffff);
    s.command.push_back("surplus");  // one argument too many: the program's usage error
    const TargetSweepResult r = runTargetSweep(s);
    EXPECT_FALSE(r.complete);
    // The error must carry both the exit status and what the program printed, as the status alone
    // would not tell the cause.
    EXPECT_NE(r.error.find("exited with status 2"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("Quillet_sweep: needs 3 arguments"), std::string::npos) << r.error;

    // Replaces the whole command, the surplus argument included. A program that cannot be started
    // must also end the sweep with an error that names its path.
    s.command = {"/nonexistent/Quillet_sweep"};
    const TargetSweepResult missing = runTargetSweep(s);
    EXPECT_FALSE(missing.complete);
    EXPECT_NE(missing.error.find("/nonexistent/Quillet_sweep: execv(): No such file"),
              std::string::npos)
        << missing.error;
}

TEST(TargetSweep, TheSweepProgramRefusesBadRequests) {
    using qsim::testing::runProcess;
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Bad &b :
         {Bad{{"hashes", "10", "f"}, "FIRST is above LAST: '10'"},
          Bad{{"hashes", "0x10", "f"}, "FIRST is not a bit pattern in hex: '0x10'"},
          Bad{{"hashes", "0", "100000000"}, "LAST is not a bit pattern in hex: '100000000'"},
          Bad{{"sums", "0", "1"}, "unknown request 'sums'"},
          Bad{{}, "needs 3 arguments (request, FIRST, LAST), got 0"},
          Bad{{"hashes", "0"}, "needs 3 arguments (request, FIRST, LAST), got 2"},
          Bad{{"hashes", "0", "1", "2"}, "needs 3 arguments (request, FIRST, LAST), got 4"}}) {
        auto r = runProcess(QSIM_TEST_SWEEP_PROGRAM, b.args, {}, 30);
        EXPECT_EQ(r.exitCode, 2) << b.message;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(TargetSweep, QsimSweepsTheHostTargetAndNamesTheVerdict) {
    using qsim::testing::runProcess;
    auto ok = runProcess(QSIM_TEST_QSIM, {"sweep", "--target", "host", "--range",
                                          "0x3f800000:0x3f81ffff", "--threads", "2"});
    EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
    EXPECT_NE(ok.out.find("verdict: bit-identical"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("131072 bit patterns, 2 blocks"), std::string::npos) << ok.out;
    // -q: the report, and no progress on standard error.
    auto quiet = runProcess(QSIM_TEST_QSIM, {"-q", "sweep", "--target", "host", "--range",
                                             "0x3f800000:0x3f81ffff", "--threads", "2"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_NE(quiet.out.find("verdict: bit-identical"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.err, "");

    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Bad &b :
         {Bad{{"--target", "host", "--range", "5:4"}, "--range '5:4': FIRST is above LAST"},
          Bad{{"--target", "host", "--range", "0x1:0x100000000"},
              "bit patterns from 0 to 0xffffffff"},
          Bad{{"--target", "host", "--range", "7"}, "needs FIRST:LAST"},
          Bad{{"--target", "host", "--range", "0:1", "--nan-policy", "some"},
              "--nan-policy: some not in {exact,any}"},
          Bad{{"--range", "0:1"}, "--range: only with --target"},
          Bad{{"--target", "vax", "--range", "0:1"}, "unknown target 'vax'"}}) {
        std::vector<std::string> args = {"sweep"};
        args.insert(args.end(), b.args.begin(), b.args.end());
        auto r = runProcess(QSIM_TEST_QSIM, args, {}, 30);
        EXPECT_EQ(r.exitCode, 2) << b.message << "\n" << r.err;
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
    }
}

// The expected hashes below were computed apart from this code, in Python:
//   h = 0xcbf29ce484222325
//   for w in words: h = ((h ^ w) * 0x100000001b3) % 2**64
// A change to the hash (its start, its constant, byte-wise instead of word-wise mixing) would
// make the target's and the host's hashes disagree with every sweep result kept so far.
std::uint64_t hashOf(std::initializer_list<std::uint32_t> words) {
    std::uint64_t hash = SWEEP_HASH_START;
    for (std::uint32_t w : words) hash = sweep_hash_add(hash, w);
    return hash;
}

TEST(SweepHash, AFixedRunOfWordsHashesToTheIndependentlyComputedValue) {
    EXPECT_EQ(hashOf({}), UINT64_C(0xcbf29ce484222325));
    EXPECT_EQ(hashOf({0x00000000u, 0xffffffffu, 0x7fc00000u, 0x80000000u, 0x4030ddffu}),
              UINT64_C(0xdecf74bdb82d9e2d));
}

// One small known block, end to end: the model's outputs at 1.0 and the next three patterns,
// the host's block hash of them, and the sweep program's hash line for the same block.
TEST(SweepHash, TheBlockAtOneHashesTheSameOnTheHostAndInTheSweepProgram) {
    const std::uint32_t outputs[] = {0x4030ddffu, 0x4030ddffu, 0x4030ddfeu, 0x4030ddfeu};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(hostBits(0x3f800000u + i), outputs[i]) << i;
    const std::uint64_t expected = UINT64_C(0x523cdbb1046451db);
    EXPECT_EQ(qsim::tool::hostBlockHash(0x3f800000u, 0x3f800003u), expected);
    auto r = qsim::testing::runProcess(QSIM_TEST_SWEEP_PROGRAM, {"hashes", "3f800000", "3f800003"},
                                       {}, 30);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "3f800000 4 523cdbb1046451db\nend\n");
}

}  // namespace
