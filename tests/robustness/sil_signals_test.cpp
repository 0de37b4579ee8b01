// Signals that end a SIL run: whatever a terminal, a shell or a pipe sends, qsim ends the run in
// order (terminate, shutdown, stop hook), leaves no process and no temporary folder behind, and
// exits 128 + the signal with one line that says it was interrupted; a closed pipe on its
// standard output ends it quietly, as it ends tools in a pipe.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "temp_folder.h"

namespace robustness {
namespace {

using qsim::testing::TempFolder;

constexpr auto kStartWait = 20s;
constexpr auto kEndWait = 30s;
constexpr size_t kStepsBeforeTheSignal = 100;

std::vector<std::string> longSilRun(const std::string &protocol) {
    return {"run",           "--mode", "sil",     "--stop-time", "300",
            "--xil-timeout", "5",      "--trace", "--protocol",  protocol};
}

bool stepping(const ChildProcess &qsim) {
    return waitUntil(
        [&] { return countInFile(qsim.errPath(), "mdlOutputs(") >= kStepsBeforeTheSignal; },
        kStartWait);
}

// Lines that say the run was interrupted, leaving out the --trace lines of the host (which
// begin with the step's time inside the run: "t=0.25 host: ...").
size_t interruptedLines(const std::string &text) {
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("t=", 0) == 0) line.erase(0, line.find(' ') + 1);
        if (line.rfind("host: ", 0) != 0 && line.find("interrupted") != std::string::npos) ++count;
    }
    return count;
}

// Everything qsim started has ended and was reaped by qsim itself, and its folder is gone.
void expectNothingLeft(const TempFolder &tmp) {
    EXPECT_TRUE(childrenOf(getpid(), ROBUSTNESS_QUILLET).empty());
    EXPECT_TRUE(childrenOf(getpid()).empty());
    const std::vector<std::string> left = tmp.entries();
    EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
}

class SilSignals : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override { becomeSubreaper(); }
};

// Ctrl-C in a terminal signals the whole foreground process group. The application is not in
// it: the run ends in order, not with the application killed by SIGINT.
TEST_P(SilSignals, CtrlCInTheTerminalEndsTheRunInOrder) {
    TempFolder tmp;
    auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM, longSilRun(GetParam()),
                                    {"TMPDIR=" + tmp.path().string()}, {.ownProcessGroup = true});
    ASSERT_TRUE(qsim);
    ASSERT_TRUE(stepping(*qsim)) << qsim->err().substr(0, 2000);
    ASSERT_EQ(kill(-qsim->pid(), SIGINT), 0);
    ASSERT_TRUE(qsim->waitExit(kEndWait));
    const std::string err = qsim->err();
    const std::string tail = err.substr(err.size() > 3000 ? err.size() - 3000 : 0);
    EXPECT_EQ(qsim->exitCode(), 130) << tail;
    EXPECT_EQ(interruptedLines(err), 1u) << tail;
    EXPECT_NE(
        err.find("qsim: interrupted by SIGINT; the run was ended in order after the step at t="),
        std::string::npos)
        << tail;
    EXPECT_EQ(err.find("killed by signal"), std::string::npos) << tail;
    // The ordered end: terminate and shutdown went to the application.
    EXPECT_NE(err.find("mdlTerminate"), std::string::npos) << tail;
    expectNothingLeft(tmp);
}

// Signals sent to qsim alone by a shell, a terminal closed, a timer or a file-size limit.
TEST_P(SilSignals, EveryStopSignalEndsTheRunInOrder) {
    for (int sig : {SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXFSZ}) {
        TempFolder tmp;
        auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM, longSilRun(GetParam()),
                                        {"TMPDIR=" + tmp.path().string()});
        ASSERT_TRUE(qsim);
        ASSERT_TRUE(stepping(*qsim)) << qsim->err().substr(0, 2000);
        ASSERT_EQ(kill(qsim->pid(), sig), 0);
        ASSERT_TRUE(qsim->waitExit(kEndWait)) << sigabbrev_np(sig);
        const std::string err = qsim->err();
        const std::string tail = err.substr(err.size() > 2000 ? err.size() - 2000 : 0);
        EXPECT_EQ(qsim->exitCode(), 128 + sig) << sigabbrev_np(sig) << "\n" << tail;
        EXPECT_EQ(interruptedLines(err), 1u) << tail;
        EXPECT_NE(err.find("interrupted by SIG" + std::string(sigabbrev_np(sig))),
                  std::string::npos)
            << tail;
        expectNothingLeft(tmp);
    }
}

// Sends first, and once qsim's watcher has taken it, second: a second stop signal.
void signalTwice(pid_t qsim, int first, int second) {
    ASSERT_EQ(kill(qsim, first), 0);
    ASSERT_TRUE(waitUntil([&] { return !signalInStatus(qsim, "ShdPnd", first); }, 10s));
    ASSERT_EQ(kill(qsim, second), 0);
}

std::vector<std::string> entriesStartingWith(const TempFolder &folder, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &name : folder.entries())
        if (name.rfind(prefix, 0) == 0) found.push_back(name);
    return found;
}

// A frozen application holds the ordered end in its step; a second signal ends qsim at once,
// and the application's private folder goes with it (the application is not waited for).
TEST_P(SilSignals, ASecondSignalLeavesNoPrivateFolder) {
    TempFolder tmp;
    auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM,
                                    {"run", "--mode", "sil", "--stop-time", "300", "--xil-timeout",
                                     "120", "--trace", "--protocol", GetParam()},
                                    {"TMPDIR=" + tmp.path().string()});
    ASSERT_TRUE(qsim);
    ASSERT_TRUE(stepping(*qsim)) << qsim->err().substr(0, 2000);
    const std::vector<pid_t> apps = childrenOf(qsim->pid(), ROBUSTNESS_QUILLET);
    ASSERT_EQ(apps.size(), 1u);
    ASSERT_EQ(entriesStartingWith(tmp, "quillet-xil-").size(), 1u);
    ASSERT_EQ(kill(apps.front(), SIGSTOP), 0);

    signalTwice(qsim->pid(), SIGTERM, SIGHUP);
    ASSERT_TRUE(qsim->waitExit(10s)) << "the second signal did not end qsim at once";
    EXPECT_EQ(qsim->termSignal(), SIGHUP) << "exit status " << qsim->exitCode();
    EXPECT_EQ(entriesStartingWith(tmp, "quillet-xil-"), std::vector<std::string>{});

    kill(apps.front(), SIGKILL);  // orphaned to this test: ended and reaped here
    EXPECT_TRUE(waitForChild(apps.front(), 20s).has_value());
}

// A second signal while verify draws its plot (a plot program that never ends) leaves no
// scratch folder for the plot in the result folder.
TEST(SilSignalsVerify, ASecondSignalDuringThePlotLeavesNoScratchFolder) {
    becomeSubreaper();
    TempFolder tmp;
    TempFolder results;
    const std::string plotter = tmp.file("stuck-plotter");
    {
        std::ofstream script(plotter);
        script << "#!/bin/sh\nkill -STOP $$\n";
    }
    std::filesystem::permissions(plotter, std::filesystem::perms::owner_all);
    auto qsim = ChildProcess::spawn(
        ROBUSTNESS_QSIM, {"verify", "--stop-time", "0.05", "--output-dir", results.path().string()},
        {"TMPDIR=" + tmp.path().string(), "QSIM_GNUPLOT=" + plotter});
    ASSERT_TRUE(qsim);
    pid_t stuck = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto found = childrenOf(qsim->pid());
            if (found.empty() || entriesStartingWith(results, ".plot-").empty()) return false;
            stuck = found.front();
            return true;
        },
        kStartWait))
        << qsim->err().substr(0, 2000);

    signalTwice(qsim->pid(), SIGINT, SIGTERM);
    ASSERT_TRUE(qsim->waitExit(10s)) << "the second signal did not end qsim at once";
    EXPECT_EQ(qsim->termSignal(), SIGTERM) << "exit status " << qsim->exitCode();
    EXPECT_EQ(entriesStartingWith(results, ".plot-"), std::vector<std::string>{});

    kill(stuck, SIGKILL);
    EXPECT_TRUE(waitForChild(stuck, 20s).has_value());
}

// `qsim run --mode sil --xil-verbose | head -2`: the reader goes after two lines; qsim ends the
// run in order and dies of SIGPIPE without a word.
TEST_P(SilSignals, ClosedPipeOnStandardOutputEndsTheRunQuietly) {
    TempFolder tmp;
    auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM,
                                    {"run", "--mode", "sil", "--stop-time", "300", "--xil-timeout",
                                     "5", "--xil-verbose", "--protocol", GetParam()},
                                    {"TMPDIR=" + tmp.path().string()}, {.stdoutToPipe = true});
    ASSERT_TRUE(qsim);
    // Read two lines, as head -2 does, then close the pipe.
    std::string read;
    char c;
    while (countOf(read, "\n") < 2 && ::read(qsim->stdoutPipe(), &c, 1) == 1) read += c;
    ASSERT_EQ(countOf(read, "\n"), 2u) << read;
    qsim->closeStdoutPipe();
    ASSERT_TRUE(qsim->waitExit(kEndWait));
    EXPECT_EQ(qsim->termSignal(), SIGPIPE) << "exit status " << qsim->exitCode() << "\n"
                                           << qsim->err().substr(0, 2000);
    // Nothing said: no error, no warning about the application.
    EXPECT_EQ(qsim->err(), "");
    expectNothingLeft(tmp);
}

INSTANTIATE_TEST_SUITE_P(Robustness, SilSignals, ::testing::Values("tcp", "udp"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
}  // namespace robustness
