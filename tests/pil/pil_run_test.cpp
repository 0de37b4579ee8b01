// Every target this build has a program for, end to end: `qsim run --mode pil` over a fixed input
// of a few hundred steps gives the host's direct call bit for bit on finite values (and a NaN
// where the host has one), with the data-type report checked by the coder-assumption service and
// the type sizes by the SIL block; and the ways a PIL run is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Quillet.h"
#include "test_name.h"
#include "host/xil/pil_targets.h"
#include "pil_test_support.h"

namespace {

using pil_test::bitsOf;

// Spread over the model's range [-pi, pi], then the edges of single precision.
std::vector<float> fixedInput() {
    std::vector<float> u;
    const int spread = 240;
    for (int k = 0; k < spread; ++k)
        u.push_back(static_cast<float>(-M_PI + 2.0 * M_PI * k / (spread - 1)));
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {0.0f,
                              -0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(),
                              1e-20f,
                              -1e-20f,
                              0.5f,
                              -0.5f,
                              1.0f,
                              3.14159274f,
                              -3.14159274f,
                              3.2f,
                              -3.2f,
                              6.5f,
                              100.0f,
                              -1000.0f,
                              1e10f,
                              std::numeric_limits<float>::max(),
                              -std::numeric_limits<float>::max(),
                              inf,
                              -inf,
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN()};
    for (float s : specials) u.push_back(s);
    while (u.size() < 300) u.push_back(static_cast<float>(u.size()) * 0.01f - 1.5f);
    return u;
}

std::string stopTimeFor(size_t steps) { return std::to_string((steps - 1) * 0.001); }

struct RunCase {
    std::string target;
    std::string protocol;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.target << " over " << c.protocol; }

std::string caseName(const ::testing::TestParamInfo<RunCase>& info) {
    return testNameOf(info.param.target + "_" + info.param.protocol);
}

std::vector<RunCase> runCases() {
    std::vector<RunCase> cases = {{"host", "tcp"}};
    for (const std::string& name : pil_test::builtTargets()) {
        cases.push_back({name, "tcp"});
        // Bare-metal targets have no sockets: their serial port is reached over TCP only.
        const auto* info = qsim::xil::findTarget(name);
        if (info && info->kind == qsim::xil::TargetKind::LinuxUser) cases.push_back({name, "udp"});
    }
    return cases;
}

class PilRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(PilRun, EqualsTheDirectCallBitForBitOnFiniteValues) {
    const RunCase& c = GetParam();
    pil_test::Scratch scratch;
    const std::vector<float> u = fixedInput();
    pil_test::writeInput(scratch.file("u.csv"), u);
    const auto result =
        pil_test::runQsim({"run", "--mode", "pil", "--target", c.target, "--protocol", c.protocol,
                           "--input", scratch.file("u.csv"), "--stop-time", stopTimeFor(u.size()),
                           "--output", scratch.file("y.csv"), "--trace"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("mode pil (target " + c.target + ")"), std::string::npos)
        << result.out;
    // The start exchange's report went through the coder-assumption service's check.
    EXPECT_NE(result.err.find("coder-assumption service: data-type report checked, it matches"),
              std::string::npos);

    const std::vector<uint32_t> y = pil_test::readOutputBits(scratch.file("y.csv"));
    ASSERT_EQ(y.size(), u.size());
    int nans = 0;
    for (size_t k = 0; k < u.size(); ++k) {
        const float expected = custom_output_fcn(u[k]);
        if (std::isnan(expected)) {
            float got;
            std::memcpy(&got, &y[k], sizeof got);
            EXPECT_TRUE(std::isnan(got)) << "step " << k << " u=" << u[k];
            ++nans;
        } else {
            EXPECT_EQ(y[k], bitsOf(expected)) << "step " << k << " u=" << u[k];
        }
    }
    EXPECT_GT(nans, 0);  // the input reaches the non-finite results too
}

INSTANTIATE_TEST_SUITE_P(Targets, PilRun, ::testing::ValuesIn(runCases()), caseName);

// A target whose toolchain is installed must have been built: no target drops out of the tests
// silently.
TEST(PilBuild, EveryTargetWithItsToolchainInstalledIsBuilt) {
    const std::vector<std::string> built = pil_test::builtTargets();
    for (const auto& t : qsim::xil::targetTable()) {
        if (t.kind == qsim::xil::TargetKind::Native) continue;
        const bool compiler = qsim::xil::findOnPath(t.compilerPrefix + "gcc").has_value();
        const bool isBuilt = std::find(built.begin(), built.end(), t.name) != built.end();
        if (compiler) {
            EXPECT_TRUE(isBuilt) << t.name << ": " << t.compilerPrefix
                                 << "gcc is installed but the target was not built (is "
                                 << t.libraryPackage << " missing?)";
        }
        if (isBuilt) {
            EXPECT_TRUE(qsim::xil::findOnPath(t.emulator).has_value())
                << t.name << ": built, but its emulator " << t.emulator
                << " is not installed (package " << t.emulatorPackage << ")";
        }
    }
}

TEST(PilRefusal, UsageErrorsNameWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"run", "--mode", "pil"}, "--mode pil needs --target NAME"},
        {{"run", "--mode", "pil", "--target", "z80"}, "unknown target 'z80'"},
        {{"run", "--mode", "sil", "--target", "aarch64"}, "is for --mode pil only"},
    };
    for (const std::string& name : pil_test::builtTargets()) {
        const auto* info = qsim::xil::findTarget(name);
        if (info && info->kind == qsim::xil::TargetKind::BareMetal) {
            cases.push_back({{"run", "--mode", "pil", "--target", name, "--protocol", "udp"},
                             "reached over TCP only, not udp"});
            break;
        }
    }
    for (const Case& c : cases) {
        const auto result = pil_test::runQsim(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.args.back() << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST(PilRefusal, AMissingEmulatorNamesItsPackage) {
    const std::vector<std::string> built = pil_test::builtTargets();
    ASSERT_FALSE(built.empty());
    const auto* info = qsim::xil::findTarget(built.front());
    ASSERT_NE(info, nullptr);
    // A PATH without the emulator on it.
    const auto result =
        pil_test::runQsim({"run", "--mode", "pil", "--target", info->name}, {"PATH=/nonexistent"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(info->emulator + ", which is not installed (Debian package " +
                              info->emulatorPackage),
              std::string::npos)
        << result.err;
}

}  // namespace

namespace {

TEST(PilTargets, ListsEveryTargetWithWhatItNeeds) {
    const auto listed = pil_test::runQsim({"targets"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    for (const auto& t : qsim::xil::targetTable()) {
        EXPECT_NE(listed.out.find("\n" + t.name + " "), std::string::npos) << t.name;
        if (!t.machine.empty()) {
            EXPECT_NE(listed.out.find(t.machine), std::string::npos);
        }
    }
    for (const std::string& name : pil_test::builtTargets())
        EXPECT_NE(listed.out.find("/targets/" + name + "/Quillet"), std::string::npos) << name;

    // Without the tools on PATH every toolchain and emulator is missing, named by its package.
    const auto bare = pil_test::runQsim({"targets"}, {"PATH=/nonexistent"});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("qemu-aarch64: missing"), std::string::npos) << bare.out;
    const size_t packages = bare.out.find("Missing Debian packages:");
    ASSERT_NE(packages, std::string::npos) << bare.out;
    for (const char* p : {"gcc-aarch64-linux-gnu", "qemu-user", "gcc-arm-none-eabi",
                          "qemu-system-arm", "gcc-riscv64-linux-gnu"})
        EXPECT_NE(bare.out.find(p, packages), std::string::npos) << p;
}

}  // namespace

namespace {

// The first built target of a kind, or "".
std::string firstBuilt(qsim::xil::TargetKind kind) {
    for (const std::string& name : pil_test::builtTargets())
        if (qsim::xil::findTarget(name)->kind == kind) return name;
    return "";
}

TEST(PilVerify, OneRowPerTargetWithItsVerdict) {
    // The built-in stimulus reaches infinities (NaN results) within its first 20 steps.
    const std::string userMode = firstBuilt(qsim::xil::TargetKind::LinuxUser);
    ASSERT_FALSE(userMode.empty());
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
        std::string verdict;
    };
    const Case cases[] = {
        {{"--targets", "host"}, 0, "verdict: every target matches the direct call bit for bit"},
        {{"--targets", "host," + userMode},
         1,
         "1 differ only in NaN sign or payload (--nan-policy any accepts those)"},
        {{"--targets", userMode, "--nan-policy", "any"},
         0,
         "1 differ only in NaN sign or payload, accepted by --nan-policy any"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"verify", "--stop-time", "0.02"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto result = pil_test::runQsim(args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_NE(result.out.find(c.verdict), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("\nsil (host)"), std::string::npos) << result.out;
    }
    const auto nan = pil_test::runQsim({"verify", "--stop-time", "0.02", "--targets", userMode});
    EXPECT_NE(nan.out.find(userMode + " "), std::string::npos);
    EXPECT_NE(nan.out.find("NaN sign/payload only (2 steps)"), std::string::npos) << nan.out;
    EXPECT_NE(nan.out.find("u=inf expected 0xFFC00000 actual 0x7FC00000"), std::string::npos)
        << nan.out;
}

TEST(PilVerify, ATargetThatCannotRunHereIsNamedWithItsPackage) {
    const auto* info = qsim::xil::findTarget("cortex-m4f");
    const auto result = pil_test::runQsim(
        {"verify", "--stop-time", "0.01", "--targets", "cortex-m4f"}, {"PATH=/nonexistent"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("not run"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("(Debian package " + info->emulatorPackage), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("1 not run"), std::string::npos) << result.out;
    const auto unknown = pil_test::runQsim({"verify", "--targets", "host,pdp11"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown target 'pdp11'"), std::string::npos) << unknown.err;
}

}  // namespace

namespace {

TEST(PilSweep, InputsGoThroughTheApplicationOnTheTarget) {
    const std::string userMode = firstBuilt(qsim::xil::TargetKind::LinuxUser);
    ASSERT_FALSE(userMode.empty());
    const auto result = pil_test::runQsim({"sweep", "--target", userMode, "--count", "400"});
    // The structured inputs reach NaN results, whose sign differs from the host's.
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("pil " + userMode + " "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("target's build of Quillet started under its emulator"),
              std::string::npos);
    // Every difference is the NaN's sign: the finite results are bit-identical.
    size_t at = 0, mismatches = 0;
    while ((at = result.out.find("mismatch at input", at)) != std::string::npos) {
        const size_t end = result.out.find('\n', at);
        const std::string line = result.out.substr(at, end - at);
        EXPECT_NE(line.find("expected 0xFFC00000 actual 0x7FC00000"), std::string::npos) << line;
        ++mismatches;
        at = end;
    }
    EXPECT_GT(mismatches, 0u);
    const auto refused = pil_test::runQsim({"sweep", "--modes", "pil", "--count", "10"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--modes pil needs --target NAME"), std::string::npos);
}

}  // namespace
