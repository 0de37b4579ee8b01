// A SIL run whose processes are killed or frozen: the XIL application killed or stopped mid-run
// makes qsim stop with a clear error, exit 1 and leave no process behind; qsim killed mid-run
// leaves an application that ends by itself in bounded time. Over TCP, UDP and UDP with loss
// detection.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"
#include "test_name.h"

namespace robustness {
namespace {

using qsim::testing::TempFolder;

// Long enough never to finish by itself within the test.
const std::vector<std::string> kLongSilRun = {"run", "--mode",        "sil", "--stop-time",
                                              "300", "--xil-timeout", "5",   "--trace"};
constexpr auto kStartWait = 20s;
// qsim's own bound (--xil-timeout 5) plus the stop hook's grace, with room for a slow machine.
constexpr auto kEndWait = 40s;
constexpr size_t kStepsBeforeTheFault = 200;

std::vector<std::string> silRun(const std::string &protocol) {
    std::vector<std::string> args = kLongSilRun;
    args.insert(args.end(), {"--protocol", protocol});
    return args;
}

// Waits for the Quillet process qsim started and for the run to have made some steps.
pid_t applicationMidRun(const ChildProcess &qsim) {
    pid_t app = -1;
    waitUntil(
        [&] {
            auto found = childrenOf(qsim.pid(), ROBUSTNESS_QUILLET);
            if (!found.empty()) app = found.front();
            return app > 0;
        },
        kStartWait);
    if (app <= 0) return -1;
    const bool stepping = waitUntil(
        [&] { return countInFile(qsim.errPath(), "mdlOutputs(") >= kStepsBeforeTheFault; },
        kStartWait);
    return stepping ? app : -1;
}

// qsim's TMPDIR is a folder of the test's own: the private folder of an application whose qsim
// was killed stays behind (nothing is left to remove it) and goes with the test's folder.
class SilProcessFaults : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { becomeSubreaper(); }
    std::unique_ptr<ChildProcess> startSilRun() {
        return ChildProcess::spawn(ROBUSTNESS_QSIM, silRun(GetParam()),
                                   {"TMPDIR=" + tmp_.path().string()});
    }
    const TempFolder tmp_{"sil_faults"};
};

TEST_P(SilProcessFaults, ApplicationKilledMidRunStopsQsimWithAClearError) {
    auto qsim = startSilRun();
    ASSERT_TRUE(qsim);
    const pid_t app = applicationMidRun(*qsim);
    ASSERT_GT(app, 0) << "no running application found; qsim said: " << qsim->err().substr(0, 2000);

    ASSERT_EQ(kill(app, SIGKILL), 0);
    ASSERT_TRUE(qsim->waitExit(kEndWait)) << "qsim did not stop after its application was killed";
    EXPECT_EQ(qsim->exitCode(), 1);
    const std::string err = qsim->err();
    EXPECT_NE(err.find("qsim: error: The XIL application was killed by signal 9"),
              std::string::npos)
        << err.substr(err.size() > 3000 ? err.size() - 3000 : 0);
    EXPECT_NE(err.find("the run stopped in mdlOutputs"), std::string::npos);

    // Nothing is left: the application was reaped by qsim, and no other descendant of qsim was
    // handed to this test (the subreaper) when qsim ended.
    EXPECT_FALSE(isRunning(app));
    EXPECT_TRUE(childrenOf(getpid(), ROBUSTNESS_QUILLET).empty());
    EXPECT_TRUE(childrenOf(getpid()).empty());
}

// A frozen application (stopped, not dead) is a silent peer: the run ends with the response
// timeout, and the stop hook still ends and reaps the stopped process.
TEST_P(SilProcessFaults, ApplicationFrozenMidRunEndsWithTheTimeout) {
    auto qsim = startSilRun();
    ASSERT_TRUE(qsim);
    const pid_t app = applicationMidRun(*qsim);
    ASSERT_GT(app, 0) << "no running application found; qsim said: " << qsim->err().substr(0, 2000);

    ASSERT_EQ(kill(app, SIGSTOP), 0);
    ASSERT_TRUE(qsim->waitExit(kEndWait)) << "qsim did not stop when its application froze";
    EXPECT_EQ(qsim->exitCode(), 1);
    const std::string err = qsim->err();
    EXPECT_NE(err.find("No answer from the XIL application for 5 s"), std::string::npos)
        << err.substr(err.size() > 3000 ? err.size() - 3000 : 0);
    EXPECT_FALSE(isRunning(app));
    EXPECT_TRUE(childrenOf(getpid()).empty());
}

TEST_P(SilProcessFaults, QsimKilledMidRunLeavesNoApplicationBehind) {
    auto qsim = startSilRun();
    ASSERT_TRUE(qsim);
    const pid_t app = applicationMidRun(*qsim);
    ASSERT_GT(app, 0) << "no running application found; qsim said: " << qsim->err().substr(0, 2000);

    ASSERT_EQ(kill(qsim->pid(), SIGKILL), 0);
    ASSERT_TRUE(qsim->waitExit(10s));
    // The orphaned application is now this test's child: it must end by itself, with exit
    // status 1 (its host has gone) or by the death signal qsim arranged for it.
    std::optional<int> status = waitForChild(app, 20s);
    ASSERT_TRUE(status.has_value()) << "the application outlived qsim by 20 s";
    const bool exitedWithOne = WIFEXITED(*status) && WEXITSTATUS(*status) == 1;
    const bool killedByDeathSignal = WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
    EXPECT_TRUE(exitedWithOne || killedByDeathSignal) << "wait status " << *status;
}

// A frozen application holds a run that streams into a CSV file in its step: Ctrl-C asks for the
// ordered end, which waits for that step (up to --xil-timeout). A second Ctrl-C ends qsim at
// once, and the result file is not made, nor a temporary file left in its folder.
TEST_P(SilProcessFaults, ASecondSignalEndsAFrozenCsvRunAtOnce) {
    const TempFolder results("csv_results");
    auto qsim = ChildProcess::spawn(
        ROBUSTNESS_QSIM,
        {"run", "--mode", "sil", "--stop-time", "300", "--xil-timeout", "120", "--trace",
         "--protocol", GetParam(), "--output", results.file("y.csv")},
        {"TMPDIR=" + tmp_.path().string()});
    ASSERT_TRUE(qsim);
    const pid_t app = applicationMidRun(*qsim);
    ASSERT_GT(app, 0) << "no running application found; qsim said: " << qsim->err().substr(0, 2000);
    ASSERT_EQ(kill(app, SIGSTOP), 0);

    ASSERT_EQ(kill(qsim->pid(), SIGINT), 0);
    // Taken by qsim's watcher once no longer pending (it is blocked in every thread).
    ASSERT_TRUE(waitUntil([&] { return !signalInStatus(qsim->pid(), "ShdPnd", SIGINT); }, 10s));
    ASSERT_EQ(kill(qsim->pid(), SIGINT), 0);
    EXPECT_TRUE(qsim->waitExit(10s)) << "the second SIGINT did not end qsim at once";
    EXPECT_EQ(qsim->termSignal(), SIGINT) << "exit status " << qsim->exitCode();
    EXPECT_EQ(results.entries(), std::vector<std::string>{}) << "left beside the result file";

    // The frozen application, orphaned to this test, is ended and reaped here.
    kill(app, SIGKILL);
    EXPECT_TRUE(waitForChild(app, 20s).has_value());
}

// The folder of the server info file the application inherited (as descriptor 4).
std::string serverInfoFolder(pid_t app) {
    std::error_code ec;
    const std::string file =
        std::filesystem::read_symlink("/proc/" + std::to_string(app) + "/fd/4", ec).string();
    return ec ? "" : file.substr(0, file.rfind('/'));
}

// SIGTERM (or Ctrl-C) ends a run in order: qsim stops before the next step, terminates the
// block, which shuts the application down, and the stop hook reaps it and removes its folder.
TEST_P(SilProcessFaults, QsimTerminatedMidRunShutsTheApplicationDown) {
    auto qsim = startSilRun();
    ASSERT_TRUE(qsim);
    const pid_t app = applicationMidRun(*qsim);
    ASSERT_GT(app, 0) << "no running application found; qsim said: " << qsim->err().substr(0, 2000);
    const std::string folder = serverInfoFolder(app);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(std::filesystem::exists(folder));

    ASSERT_EQ(kill(qsim->pid(), SIGTERM), 0);
    ASSERT_TRUE(qsim->waitExit(kEndWait)) << "qsim did not stop after SIGTERM";
    EXPECT_EQ(qsim->exitCode(), 128 + SIGTERM);
    const std::string err = qsim->err();
    EXPECT_NE(err.find("qsim: interrupted by SIGTERM; the run was ended in order"),
              std::string::npos)
        << err.substr(err.size() > 3000 ? err.size() - 3000 : 0);
    EXPECT_NE(err.find("mdlTerminate"), std::string::npos) << "terminate did not run";
    EXPECT_FALSE(isRunning(app));
    EXPECT_TRUE(childrenOf(getpid()).empty());
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder << " was left behind";
}

// A sweep's worker threads start the SIL blocks and end before the blocks are released: the
// applications must live on until each is shut down, and end normally.
TEST(SilSweep, ApplicationsOutliveTheWorkerThreadsThatStartedThem) {
    const TempFolder tmp("sil_sweep");
    auto qsim = ChildProcess::spawn(
        ROBUSTNESS_QSIM, {"sweep", "--count", "200000", "--modes", "sil", "--sil-instances", "2"},
        {"TMPDIR=" + tmp.path().string()});
    ASSERT_TRUE(qsim);
    ASSERT_TRUE(qsim->waitExit(kEndWait));
    const std::string all = qsim->out() + qsim->err();
    EXPECT_EQ(qsim->exitCode(), 0) << all;
    EXPECT_EQ(all.find("Warning"), std::string::npos) << all;
    EXPECT_EQ(all.find("killed by signal"), std::string::npos) << all;
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "the applications' folders are left";
}

INSTANTIATE_TEST_SUITE_P(Robustness, SilProcessFaults,
                         ::testing::Values("tcp", "udp", "udp-loss-detection"),
                         [](const auto &info) { return testNameOf(info.param); });

}  // namespace
}  // namespace robustness
