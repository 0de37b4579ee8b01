// qsim sweep --target on the host and on every target this build cross-built: short ranges of
// telling inputs through the target's own sweep program under its emulator match the host's
// direct call bit for bit, and the target's planted build (its model differs at two known
// inputs) is caught, narrowed to those inputs and classified.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/xil/pil_targets.h"
#include "pil_test_support.h"
#include "planted_inputs.h"
#include "test_name.h"

namespace {

using pil_test::runQsim;

// The target's planted sweep program, where the build keeps the target's programs.
std::string plantedProgram(const std::string &target) {
    if (target == "host") return pil_test::binaryDir() + "/Quillet_sweep_planted";
    return pil_test::targetBuild(target, "Quillet_sweep_planted");
}

bool bareMetal(const std::string &target) {
    const qsim::xil::TargetInfo *info = qsim::xil::findTarget(target);
    return info != nullptr && info->kind == qsim::xil::TargetKind::BareMetal;
}

std::vector<std::string> sweepArgs(const std::string &target, const std::string &range) {
    return {"sweep", "--target", target, "--range", range, "--threads", "2"};
}

std::string hex(unsigned bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", bits);
    return text;
}

class OnTargetSweep : public ::testing::TestWithParam<std::string> {};

// Whether the target propagates NaN payloads and which sign its default NaN has is the
// processor's (and its soft-float library's) own: a range with NaN outputs is held to "no
// difference in value" (--nan-policy any), the others to bit-identity.
TEST_P(OnTargetSweep, ShortRangesOfTellingInputsShowNoDifference) {
    const std::string target = GetParam();
    struct Case {
        const char *range;
        const char *nanPolicy;
        const char *verdict;
    };
    for (const Case &c : {
             // Negative denormals into the normals; the values around 1; the largest finite
             // values, infinity and the first NaNs.
             Case{"0x807fc000:0x80803fff", "exact", "verdict: bit-identical"},
             Case{"0x3f7fc000:0x3f803fff", "exact", "verdict: bit-identical"},
             Case{"0x7f7fc000:0x7f803fff", "any", ""},
         }) {
        SCOPED_TRACE(c.range);
        std::vector<std::string> args = sweepArgs(target, c.range);
        args.insert(args.end(), {"--nan-policy", c.nanPolicy});
        const auto r = runQsim(args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("On-target sweep, target " + target + ": inputs " +
                             std::string(c.range).replace(10, 1, "..") + " (32768 bit patterns"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("compared:    32768 inputs in 2 blocks"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("differ in value:          0 inputs"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.verdict), std::string::npos) << r.out;
        if (bareMetal(target)) {
            EXPECT_NE(r.err.find("32768 inputs on 2 should take about"), std::string::npos)
                << r.err;
        }
    }
}

// The planted build differs in value at one input and in a NaN's sign at another; NaN-only
// differences the processor itself makes (payloads it does not carry) may come with the second.
TEST_P(OnTargetSweep, APlantedDifferenceIsNarrowedAndClassified) {
    const std::string target = GetParam();
    const std::vector<std::string> env = {"QSIM_PIL_SWEEP_PROGRAM=" + plantedProgram(target)};

    const auto value = runQsim(sweepArgs(target, "0x3f7f0000:0x3f80ffff"), env);
    EXPECT_EQ(value.exitCode, 1) << value.out << value.err;
    EXPECT_NE(value.out.find("131072 inputs in 2 blocks, 1 blocks hashed differently"),
              std::string::npos)
        << value.out;
    EXPECT_NE(value.out.find("bit-identical:            131071 inputs"), std::string::npos)
        << value.out;
    EXPECT_NE(value.out.find("differ in value:          1 inputs"), std::string::npos) << value.out;
    EXPECT_NE(value.out.find("first mismatch: u=" + hex(PLANTED_VALUE_INPUT)), std::string::npos)
        << value.out;
    EXPECT_NE(value.out.find("verdict: differs in value"), std::string::npos) << value.out;

    // The flipped NaN sign fails the exact policy and passes "any": it is classified NaN-only.
    const std::string nanRange = "0x7fc00000:0x7fc1ffff";
    const auto exact = runQsim(sweepArgs(target, nanRange), env);
    EXPECT_EQ(exact.exitCode, 1) << exact.out << exact.err;
    EXPECT_NE(exact.out.find("verdict: differs only in NaN sign or payload\n"), std::string::npos)
        << exact.out;
    std::vector<std::string> any = sweepArgs(target, nanRange);
    any.insert(any.end(), {"--nan-policy", "any"});
    const auto accepted = runQsim(any, env);
    EXPECT_EQ(accepted.exitCode, 0) << accepted.out << accepted.err;
    EXPECT_NE(accepted.out.find("differ in value:          0 inputs"), std::string::npos)
        << accepted.out;
    EXPECT_NE(accepted.out.find("(accepted: --nan-policy any)"), std::string::npos) << accepted.out;
}

// Without the emulator on PATH the sweep names the package that brings it and starts nothing,
// with the usage status of `qsim run`, whether it sweeps a range or a count of inputs.
TEST(OnTargetSweepSetUp, AMissingEmulatorNamesItsPackage) {
    const std::vector<std::string> countArgs = {"sweep", "--target", "", "--count", "1000"};
    for (const std::string target : {"aarch64", "cortex-m3"})
        for (bool count : {false, true}) {
            SCOPED_TRACE(count ? "--count" : "--range");
            const qsim::xil::TargetInfo *info = qsim::xil::findTarget(target);
            ASSERT_NE(info, nullptr);
            std::vector<std::string> args = sweepArgs(target, "0:0xffff");
            if (count) {
                args = countArgs;
                args[2] = target;
            }
            const auto r = runQsim(args, {"PATH=/nonexistent"});
            EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
            EXPECT_NE(
                r.err.find("the target " + target + " runs under " + info->emulator +
                           ", which is not installed (Debian package " + info->emulatorPackage),
                std::string::npos)
                << r.err;
            EXPECT_EQ(r.out, "");
        }
}

std::vector<std::string> sweptTargets() {
    std::vector<std::string> targets = {"host"};
    for (const std::string &t : pil_test::builtTargets()) targets.push_back(t);
    return targets;
}

INSTANTIATE_TEST_SUITE_P(Targets, OnTargetSweep, ::testing::ValuesIn(sweptTargets()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return testNameOf(info.param);
                         });

}  // namespace

namespace {

// A sweep program that stalls is stopped after --xil-timeout, not after minutes, and the error
// says how long it was silent.
TEST(OnTargetSweepStall, AStalledProgramIsStoppedAfterTheXilTimeout) {
    qsim::testing::TempFolder scratch;
    const std::string stalled = scratch.file("stalled_sweep");
    {
        std::FILE *script = std::fopen(stalled.c_str(), "w");
        ASSERT_NE(script, nullptr);
        std::fputs("#!/bin/sh\nexec sleep 600\n", script);
        std::fclose(script);
    }
    ASSERT_EQ(chmod(stalled.c_str(), 0700), 0);
    const auto result = runQsim(
        {"sweep", "--target", "host", "--range", "0:0xff", "--threads", "1", "--xil-timeout", "1"},
        {"QSIM_PIL_SWEEP_PROGRAM=" + stalled});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("no output for 1 s"), std::string::npos) << result.err;
}

}  // namespace
