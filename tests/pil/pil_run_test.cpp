// Every target this build has a program for, end to end: `qsim run --mode pil` over a fixed input
// of a few hundred steps gives the host's direct call bit for bit on finite values (and a NaN
// where the host has one), with the data-type report checked by the coder-assumption service and
// the type sizes by the SIL block; and the ways a PIL run is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Quillet.h"
#include "host/xil/pil_targets.h"
#include "pil_test_support.h"
#include "target_fault_model.h"
#include "telling_inputs.h"
#include "test_name.h"

namespace {

using qsim::testing::bitsOf;

// The fixed input, from tests/support.
std::vector<float> fixedInput() { return qsim::testing::tellingInputs(); }

// The first sample is taken at time 0, so the last one falls at (steps - 1) times the 1 ms step:
// 300 samples need a stop time of 0.299. The count must be at least 1, since the unsigned
// subtraction wraps at 0.
std::string stopTimeFor(size_t steps) { return std::to_string((steps - 1) * 0.001); }

struct RunCase {
    std::string target;
    std::string protocol;
};

void PrintTo(const RunCase &c, std::ostream *out) { *out << c.target << " over " << c.protocol; }

std::string caseName(const ::testing::TestParamInfo<RunCase> &info) {
    return testNameOf(info.param.target + "_" + info.param.protocol);
}

std::vector<RunCase> runCases() {
    std::vector<RunCase> cases = {{"host", "tcp"}};
    for (const std::string &name : pil_test::builtTargets()) {
        cases.push_back({name, "tcp"});
        // Bare-metal targets have no sockets: their serial port is reached over TCP only.
        const auto *info = qsim::xil::findTarget(name);
        if (info && info->kind == qsim::xil::TargetKind::LinuxUser) cases.push_back({name, "udp"});
    }
    return cases;
}

class PilRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(PilRun, EqualsTheDirectCallBitForBitOnFiniteValues) {
    const RunCase &c = GetParam();
    qsim::testing::TempFolder scratch;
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

// NaN inputs of both signs with and without a payload, then inputs where the function makes its
// own NaN.
const std::vector<uint32_t> kNanInputs = {0x7FC00000u,
                                          0xFFC00000u,
                                          0x7FC12345u,
                                          0xFFC12345u,
                                          0x7FC00001u,
                                          0xFFC00001u,
                                          0x7F800000u /* +inf */,
                                          0xFF800000u /* -inf */,
                                          0xFF7FFFFFu /* -max */};

// Each target's outputs for kNanInputs, as measured. Hardware floating point that carries NaNs
// through gives the input back; software double (riscv64's, the Cortex-M3's and the Cortex-M4F's
// for the model's double arithmetic) answers every NaN with the default 0x7FC00000, payload and
// sign lost. Where the function makes a NaN, each target gives its own default NaN.
const std::map<std::string, std::vector<uint32_t>> &expectedNanBits() {
    constexpr uint32_t kDefault = 0x7FC00000u;
    static const std::vector<uint32_t> carried = {0x7FC00000u, 0xFFC00000u, 0x7FC12345u,
                                                  0xFFC12345u, 0x7FC00001u, 0xFFC00001u};
    auto with = [](std::vector<uint32_t> head, std::vector<uint32_t> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    static const std::vector<uint32_t> allDefault(kNanInputs.size(), kDefault);
    static const std::map<std::string, std::vector<uint32_t>> table = {
        {"aarch64", with(carried, {kDefault, kDefault, kDefault})},
        {"armhf", with(carried, {kDefault, kDefault, kDefault})},
        {"riscv64", allDefault},
        {"cortex-m3", allDefault},
        {"cortex-m4f", allDefault},
        {"cortex-m7", with(carried, {kDefault, 0xFFC00000u, kDefault})},
    };
    return table;
}

class PilNan : public ::testing::TestWithParam<std::string> {};

TEST_P(PilNan, GivesTheTargetsOwnNanBits) {
    const std::string target = GetParam();
    std::vector<uint32_t> expected;
    if (target == "host") {
        for (uint32_t bits : kNanInputs)
            expected.push_back(bitsOf(custom_output_fcn(qsim::testing::singleOf(bits))));
    } else {
        const auto found = expectedNanBits().find(target);
        ASSERT_NE(found, expectedNanBits().end()) << "no NaN table for the target " << target;
        expected = found->second;
    }
    qsim::testing::TempFolder scratch;
    std::vector<float> u;
    for (uint32_t bits : kNanInputs) u.push_back(qsim::testing::singleOf(bits));
    pil_test::writeInput(scratch.file("u.csv"), u);
    const auto result = pil_test::runQsim(
        {"run", "--mode", "pil", "--target", target, "--input", scratch.file("u.csv"),
         "--stop-time", stopTimeFor(u.size()), "--output", scratch.file("y.csv"), "--quiet"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<uint32_t> y = pil_test::readOutputBits(scratch.file("y.csv"));
    ASSERT_EQ(y.size(), expected.size());
    for (size_t k = 0; k < y.size(); ++k)
        EXPECT_EQ(y[k], expected[k]) << std::hex << "u=0x" << kNanInputs[k] << " expected 0x"
                                     << expected[k] << " actual 0x" << y[k];
}

INSTANTIATE_TEST_SUITE_P(Targets, PilNan, ::testing::ValuesIn(pil_test::hostAndBuiltTargets()),
                         pil_test::targetTestName);

// A target whose toolchain is installed must have been built: no target drops out of the tests
// silently.
TEST(PilBuild, EveryTargetWithItsToolchainInstalledIsBuilt) {
    const std::vector<std::string> built = pil_test::builtTargets();
    for (const auto &t : qsim::xil::targetTable()) {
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
    for (const std::string &name : pil_test::builtTargets()) {
        const auto *info = qsim::xil::findTarget(name);
        if (info && info->kind == qsim::xil::TargetKind::BareMetal) {
            cases.push_back({{"run", "--mode", "pil", "--target", name, "--protocol", "udp"},
                             "reached over TCP only, not udp"});
            break;
        }
    }
    for (const Case &c : cases) {
        const auto result = pil_test::runQsim(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.args.back() << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST(PilRefusal, AMissingEmulatorNamesItsPackage) {
    const std::vector<std::string> built = pil_test::builtTargets();
    ASSERT_FALSE(built.empty());
    const auto *info = qsim::xil::findTarget(built.front());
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
    for (const auto &t : qsim::xil::targetTable()) {
        EXPECT_NE(listed.out.find("\n" + t.name + " "), std::string::npos) << t.name;
        if (!t.machine.empty()) {
            EXPECT_NE(listed.out.find(t.machine), std::string::npos);
        }
    }
    for (const std::string &name : pil_test::builtTargets())
        EXPECT_NE(listed.out.find("/targets/" + name + "/Quillet"), std::string::npos) << name;
    // The columns line up on every row: the toolchain column starts where its header does.
    const size_t header = listed.out.find("TOOLCHAIN");
    ASSERT_NE(header, std::string::npos) << listed.out;
    for (const char *row : {"\ncortex-m3 ", "\ncortex-m4f "}) {
        const size_t start = listed.out.find(row);
        if (start == std::string::npos) continue;
        EXPECT_EQ(listed.out.find("arm-none-eabi-gcc", start) - (start + 1), header) << row;
    }

    // Without the tools on PATH every toolchain and emulator is missing, named by its package.
    const auto bare = pil_test::runQsim({"targets"}, {"PATH=/nonexistent"});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("qemu-aarch64: missing"), std::string::npos) << bare.out;
    const size_t packages = bare.out.find("Missing Debian packages:");
    ASSERT_NE(packages, std::string::npos) << bare.out;
    for (const char *p : {"gcc-aarch64-linux-gnu", "qemu-user", "gcc-arm-none-eabi",
                          "qemu-system-arm", "gcc-riscv64-linux-gnu"})
        EXPECT_NE(bare.out.find(p, packages), std::string::npos) << p;
}

}  // namespace

namespace {

// The first built target of a kind, or "".
std::string firstBuilt(qsim::xil::TargetKind kind) {
    for (const std::string &name : pil_test::builtTargets())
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
    for (const Case &c : cases) {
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
    // -q: the table on standard output, nothing but errors on standard error.
    const auto quiet =
        pil_test::runQsim({"-q", "verify", "--stop-time", "0.02", "--targets", "host"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_NE(quiet.out.find("verdict: every target matches"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.err, "");
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The height of a PNG image from its header (0 when the file is none).
uint32_t pngHeight(const std::string &path) {
    const std::string png = readFile(path);
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return 0;
    uint32_t h = 0;
    for (int i = 20; i < 24; ++i) h = h << 8 | static_cast<unsigned char>(png[i]);
    return h;
}

// The result files name every target with its classification, its counts and its first
// differences, as the table does.
TEST(PilVerify, TheResultFilesHaveOneEntryPerTarget) {
    const std::string userMode = firstBuilt(qsim::xil::TargetKind::LinuxUser);
    ASSERT_FALSE(userMode.empty());
    qsim::testing::TempFolder scratch;
    const auto result = pil_test::runQsim(
        {"verify", "--stop-time", "0.02", "--targets", "host," + userMode, "--output-dir",
         scratch.file("out"), "--json", scratch.file("v.json"), "--junit", scratch.file("v.xml")});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;

    const auto summary = nlohmann::json::parse(readFile(scratch.file("v.json")));
    EXPECT_EQ(summary["schema"], "qsim-summary");
    EXPECT_EQ(summary["command"], "verify");
    EXPECT_EQ(summary["verdict"], "mismatch");
    EXPECT_EQ(summary["nan_policy"], "exact");
    const auto &rows = summary["modes"];
    ASSERT_EQ(rows.size(), 4u) << rows.dump(1);  // direct, sil, host, the user-mode target
    EXPECT_EQ(rows[0]["status"], "reference");
    EXPECT_EQ(rows[1]["mode"], "sil");
    EXPECT_EQ(rows[2]["target"], "host");
    EXPECT_EQ(rows[2]["difference"], "none");
    const auto &target = rows[3];
    EXPECT_EQ(target["target"], userMode);
    EXPECT_EQ(target["kind"], "linux-user");
    EXPECT_EQ(target["status"], "mismatch");
    EXPECT_EQ(target["difference"], "nan-only");
    EXPECT_EQ(target["accepted"], false);
    EXPECT_EQ(target["nan_steps"], 2);
    EXPECT_EQ(target["value_steps"], 0);
    ASSERT_EQ(target["nan_examples"].size(), 2u);
    EXPECT_EQ(target["nan_examples"][0]["u"], "inf");
    EXPECT_EQ(target["nan_examples"][0]["expected_bits"], "0xFFC00000");
    EXPECT_EQ(target["nan_examples"][0]["actual_bits"], "0x7FC00000");
    EXPECT_EQ(target["first_mismatch"]["step"], target["nan_examples"][0]["step"]);

    const std::string junit = readFile(scratch.file("v.xml"));
    EXPECT_NE(junit.find("tests=\"3\" failures=\"1\" errors=\"0\""), std::string::npos) << junit;
    EXPECT_NE(junit.find("<testcase classname=\"qsim.verify.host\" name=\"pil\""),
              std::string::npos)
        << junit;
    const size_t failing = junit.find("<testcase classname=\"qsim.verify." + userMode + "\"");
    ASSERT_NE(failing, std::string::npos) << junit;
    EXPECT_NE(junit.find("u=inf expected 0xFFC00000 actual 0x7FC00000", failing), std::string::npos)
        << junit;

    const std::string csv = readFile(scratch.file("out/verify_summary.csv"));
    EXPECT_NE(csv.find("\npil," + userMode + ",linux-user,mismatch,nan-only,0,21,2,0,"),
              std::string::npos)
        << csv;
    const std::string series = readFile(scratch.file("out/verify_series.csv"));
    EXPECT_NE(series.find(",y_" + userMode + ",y_" + userMode + "_bits"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(scratch.file("out/verify.mat")));
    // Two panels of the output, then one difference panel for sil and each target: five
    // panels in three rows of two.
    const bool plotted = result.out.find("verify.png") != std::string::npos;
    if (plotted) {
        EXPECT_EQ(pngHeight(scratch.file("out/verify.png")), 3u * 550u);
    }
    // Nothing but the documented files is left in the folder.
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(scratch.file("out")))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> documented = {"verify.mat", "verify_series.csv", "verify_summary.csv"};
    if (plotted) documented.insert(documented.begin() + 1, "verify.png");
    EXPECT_EQ(files, documented);
}

std::string hex(uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", bits);
    return text;
}

// A target that answers a wrong value (the test-only program flips the lowest bit of the output
// at u = 5000) differs in value: its row names the steps with t, u and both bit patterns, and no
// NaN policy accepts it.
TEST(PilVerify, AValueDifferenceNamesEachStepWithItsBits) {
    std::vector<std::string> targets = {"host"};
    for (auto kind : {qsim::xil::TargetKind::LinuxUser, qsim::xil::TargetKind::BareMetal})
        if (!firstBuilt(kind).empty()) targets.push_back(firstBuilt(kind));
    qsim::testing::TempFolder scratch;
    const float wrong = TARGET_WRONG_LAST_BIT;
    pil_test::writeInput(scratch.file("u.csv"), {0.5f, wrong, 0.25f, 1.0f, wrong});
    const uint32_t expected = bitsOf(custom_output_fcn(wrong));
    const std::string bits = "expected " + hex(expected) + " actual " + hex(expected ^ 1u);
    for (const std::string &target : targets) {
        SCOPED_TRACE(target);
        const auto result =
            pil_test::runQsim({"verify", "--targets", target, "--nan-policy", "any", "--input",
                               scratch.file("u.csv"), "--json", scratch.file("v.json")},
                              {"QSIM_PIL_PROGRAM=" + pil_test::faultProgram(target)});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const size_t row = result.out.find("\n" + target + " ");
        ASSERT_NE(row, std::string::npos) << result.out;
        const std::string line = result.out.substr(row + 1, result.out.find('\n', row + 1) - row);
        EXPECT_NE(line.find("differs in value (2 steps)"), std::string::npos) << line;
        EXPECT_NE(line.find("first: t=0.001 u=5000 " + bits + "; t=0.004 u=5000 " + bits),
                  std::string::npos)
            << line;
        EXPECT_NE(result.out.find("verdict: NOT every target matches the direct call bit for "
                                  "bit: 1 differ in value"),
                  std::string::npos)
            << result.out;
        const auto summary = nlohmann::json::parse(readFile(scratch.file("v.json")));
        const auto &entry = summary["modes"].back();
        EXPECT_EQ(entry["difference"], "value");
        EXPECT_EQ(entry["accepted"], false);
        EXPECT_EQ(entry["value_steps"], 2);
        EXPECT_EQ(entry["first_mismatch"]["t"], 0.001);
        EXPECT_EQ(entry["first_mismatch"]["actual_bits"], hex(expected ^ 1u));
    }
}

// A target that faults mid-run failed after the steps it ran: the table, the JSON summary and
// the JUnit report say so with the steps and the time it ran, not "not run" as for a target
// that never started.
TEST(PilVerify, ATargetThatFaultsMidRunFailedAfterItsSteps) {
    std::vector<std::string> targets = {"host"};
    if (!firstBuilt(qsim::xil::TargetKind::BareMetal).empty())
        targets.push_back(firstBuilt(qsim::xil::TargetKind::BareMetal));
    qsim::testing::TempFolder scratch;
    pil_test::writeInput(scratch.file("u.csv"), {0.5f, 0.25f, TARGET_FAULT_BAD_WRITE, 0.125f});
    for (const std::string &target : targets) {
        SCOPED_TRACE(target);
        const auto result = pil_test::runQsim(
            {"verify", "--targets", target, "--input", scratch.file("u.csv"), "--stop-time",
             "0.003", "--json", scratch.file("v.json"), "--junit", scratch.file("v.xml")},
            {"QSIM_PIL_PROGRAM=" + pil_test::faultProgram(target)});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const size_t row = result.out.find("\n" + target + " ");
        ASSERT_NE(row, std::string::npos) << result.out;
        const std::string line = result.out.substr(row + 1, result.out.find('\n', row + 1) - row);
        EXPECT_NE(line.find("failed after 2 steps"), std::string::npos) << line;
        EXPECT_EQ(line.find("not run"), std::string::npos) << line;
        EXPECT_NE(result.out.find("1 failed before the last step"), std::string::npos)
            << result.out;

        const auto summary = nlohmann::json::parse(readFile(scratch.file("v.json")));
        const auto &entry = summary["modes"].back();
        EXPECT_EQ(entry["status"], "failed");
        EXPECT_EQ(entry["difference"], "incomplete");
        EXPECT_EQ(entry["steps"], 2);
        EXPECT_GT(entry["wall_seconds"].get<double>(), 0.0);
        EXPECT_NE(entry["error"].get<std::string>().find("SIGSEGV"), std::string::npos);

        const std::string junit = readFile(scratch.file("v.xml"));
        const size_t failing = junit.find("<testcase classname=\"qsim.verify." + target + "\"");
        ASSERT_NE(failing, std::string::npos) << junit;
        const std::string testcase = junit.substr(failing, junit.find('>', failing) - failing);
        EXPECT_EQ(testcase.find("time=\"0\""), std::string::npos) << testcase;
        EXPECT_NE(junit.find(target + ": failed after 2 steps: ", failing), std::string::npos)
            << junit;
    }
}

// Each target's run reports its progress on standard error as the modes' runs do (shown once a
// run has taken a second: a bare-metal target's 100001 steps take longer than that even on a
// quiet machine), and --quiet leaves standard error empty.
TEST(PilVerify, EachTargetsRunReportsItsProgress) {
    const std::string bareMetal = firstBuilt(qsim::xil::TargetKind::BareMetal);
    if (!bareMetal.empty()) {
        const auto result =
            pil_test::runQsim({"verify", "--targets", bareMetal, "--stop-time", "100",
                               "--xil-timeout", "60"});  // an emulator starved by a busy machine
        EXPECT_NE(result.err.find("qsim: verify: running " + bareMetal + " ..."), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("verify " + bareMetal + " 100.0% 100001/100001"),
                  std::string::npos)
            << result.err;
    }
    const auto quiet =
        pil_test::runQsim({"verify", "-q", "--targets", "host", "--stop-time", "0.02"});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// The targets are compared where the block has a sample hit, as the modes are: a step that
// divides its sample time compares every other step, one that does not is a usage error.
TEST(PilVerify, AStepOtherThanTheSampleTimeIsComparedAtTheBlocksHits) {
    const auto finer = pil_test::runQsim(
        {"verify", "--targets", "host", "--step", "0.0005", "--stop-time", "0.01"});
    EXPECT_EQ(finer.exitCode, 0) << finer.out << finer.err;
    EXPECT_NE(finer.out.find("compared at the 11 of 21 steps where the block has a sample hit"),
              std::string::npos)
        << finer.out;
    EXPECT_NE(finer.out.find("\nhost         native      bit-identical"), std::string::npos)
        << finer.out;
    const auto misfit = pil_test::runQsim(
        {"verify", "--targets", "host", "--step", "0.003", "--stop-time", "0.01"});
    EXPECT_EQ(misfit.exitCode, 2) << misfit.out << misfit.err;
    EXPECT_NE(misfit.err.find("--step 0.003 cannot run mode sil"), std::string::npos) << misfit.err;
}

// Every path is checked before the first target runs.
TEST(PilVerify, AnUnwritableResultPathStopsBeforeAnyRun) {
    qsim::testing::TempFolder scratch;
    { std::ofstream(scratch.file("a-file")) << "x"; }
    const std::vector<std::vector<std::string>> cases = {
        {"--json", scratch.file("no/such/folder/v.json")},
        {"--junit", scratch.file("a-file/v.xml")},
        {"--output-dir", scratch.file("a-file")},
    };
    for (const auto &extra : cases) {
        std::vector<std::string> args = {"verify", "--stop-time", "0.01", "--targets", "host"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = pil_test::runQsim(args);
        EXPECT_EQ(result.exitCode, 2) << extra[0] << "\n" << result.err;
        EXPECT_NE(result.err.find(extra[0] + ": cannot write"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("running"), std::string::npos) << result.err;
    }
}

TEST(PilVerify, ATargetThatCannotRunHereIsNamedWithItsPackage) {
    const auto *info = qsim::xil::findTarget("cortex-m4f");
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

// The mismatch count of the sweep's one PIL mode, from its row in the table.
uint64_t pilModeMismatches(const std::string &out) {
    const size_t row = out.find("\npil ");
    if (row == std::string::npos) return 0;
    std::istringstream fields(out.substr(row + 1, out.find('\n', row + 1) - row - 1));
    std::string pil, target;
    uint64_t inputs = 0, mismatches = 0;
    fields >> pil >> target >> inputs >> mismatches;
    return mismatches;
}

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
    EXPECT_NE(result.out.find("(NaN sign/payload only)\n"), std::string::npos) << result.out;
    EXPECT_NE(
        result.out.find("verdict: MISMATCH: " + std::to_string(pilModeMismatches(result.out)) +
                        " input(s) differ only in NaN sign or payload (--nan-policy any "
                        "accepts those)"),
        std::string::npos)
        << result.out;
    const auto refused = pil_test::runQsim({"sweep", "--modes", "pil", "--count", "10"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--modes pil needs --target NAME"), std::string::npos);
    const auto noTarget = pil_test::runQsim({"sweep", "--count", "10", "--nan-policy", "any"});
    EXPECT_EQ(noTarget.exitCode, 2);
    EXPECT_NE(noTarget.err.find("--nan-policy: only with --target"), std::string::npos)
        << noTarget.err;
}

// --nan-policy any accepts the NaN-only differences of the --count sweep and the verdict says so;
// on a board with software double those include NaN inputs whose payload the target drops.
TEST(PilSweep, NanPolicyAnyAcceptsNanOnlyDifferences) {
    for (const auto kind : {qsim::xil::TargetKind::LinuxUser, qsim::xil::TargetKind::BareMetal}) {
        const std::string target = firstBuilt(kind);
        if (target.empty()) continue;
        SCOPED_TRACE(target);
        const auto accepted = pil_test::runQsim(
            {"sweep", "--target", target, "--count", "400", "--nan-policy", "any"});
        EXPECT_EQ(accepted.exitCode, 0) << accepted.out << accepted.err;
        EXPECT_NE(accepted.out.find(" NaN only "), std::string::npos) << accepted.out;
        EXPECT_NE(accepted.out.find("verdict: every mode matches the direct call, " +
                                    std::to_string(pilModeMismatches(accepted.out)) +
                                    " input(s) differ only in NaN sign or payload (accepted: "
                                    "--nan-policy any)"),
                  std::string::npos)
            << accepted.out;
        if (kind == qsim::xil::TargetKind::BareMetal && target != "cortex-m7") {
            EXPECT_NE(accepted.out.find("expected 0x7FC12345 actual 0x7FC00000"), std::string::npos)
                << accepted.out;
        }
    }
}

}  // namespace
