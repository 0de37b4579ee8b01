// A real `cmake --install` of this build into a private prefix: the installed qsim runs from
// there on what was installed beside it, each PIL target the build cross-built comes along
// (bin/targets/<name>/), and a target program missing from the installed tree is reported as
// a missing build, not as a toolchain to install when the toolchain is there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

namespace fs = std::filesystem;

struct BuiltTarget {
    std::string name;
    std::string program;  // the XIL application's file name on that target
};

// The targets this build cross-built, from the host build's own record of them.
std::vector<BuiltTarget> builtTargets() {
    std::vector<BuiltTarget> built;
    std::ifstream status(std::string(QSIM_TEST_BINARY_DIR) + "/targets/status.txt");
    for (std::string name, state; status >> name >> state; status.ignore(1 << 16, '\n')) {
        if (state != "built") continue;
        const bool bareMetal = name.rfind("cortex-", 0) == 0;
        built.push_back({name, bareMetal ? "Quillet.elf" : "Quillet"});
    }
    return built;
}

TEST(QsimInstall, TheInstalledTreeHoldsWhatTheBuildBuilt) {
    TempFolder prefix("qsim_install");
    ProcessResult install = runProcess(
        QSIM_TEST_CMAKE, {"--install", QSIM_TEST_BINARY_DIR, "--prefix", prefix.path().string()});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const fs::path bin = prefix.path() / "bin";
    const std::string qsimInstalled = (bin / "qsim").string();
    const std::vector<std::string> env = {
        "QSIM_PLUGIN_DIR=", "QSIM_XIL_EXECUTABLE=", "QSIM_TRANSPORT_LIBRARY=", "QSIM_PIL_PROGRAM=",
        "TMPDIR=" + prefix.path().string()};

    ProcessResult run = runProcess(qsimInstalled, {"run", "--stop-time", "0.001"}, env, 120,
                                   prefix.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::vector<BuiltTarget> built = builtTargets();
    if (built.empty()) SKIP_OR_FAIL_IN_CI("this build cross-built no PIL target");
    ProcessResult listed = runProcess(qsimInstalled, {"targets"}, env);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    for (const BuiltTarget &t : built) {
        const std::string sweep = t.program == "Quillet" ? "Quillet_sweep" : "Quillet_sweep.elf";
        for (const std::string &program : {t.program, sweep}) {
            const fs::path installed = bin / "targets" / t.name / program;
            EXPECT_EQ(access(installed.c_str(), X_OK), 0) << installed;
        }
        EXPECT_NE(listed.out.find((bin / "targets" / t.name / t.program).string()),
                  std::string::npos)
            << t.name << ":\n"
            << listed.out;
    }

    // The toolchain of a built target is installed: what a missing program lacks is the build.
    const BuiltTarget &first = built.front();
    fs::remove(bin / "targets" / first.name / first.program);
    ProcessResult missing = runProcess(
        qsimInstalled, {"run", "--mode", "pil", "--target", first.name, "--stop-time", "0.001"},
        env, 120, prefix.path().string());
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_NE(missing.err.find("the target " + first.name + " has no build of the XIL application"),
              std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("its toolchain is installed"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("cmake --install"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find("once they are installed"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace qsim::testing
