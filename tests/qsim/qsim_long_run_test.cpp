/* Long runs through the real qsim: memory that does not grow with the run's length when the
 * output is streamed or not kept, and the progress report on a terminal and in a log. */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "qsim_test_support.h"
#include "temp_folder.h"

namespace qsim::testing {
namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// 5 million steps: their series (input and output, 28 bytes a step) and their CSV text alone
// would need more than 250 MB.
constexpr const char *kLongStop = "5000";
constexpr const char *kAddressSpaceKb = "150000";

ProcessResult limitedQsim(const std::string &args) {
    const std::string command = "ulimit -v " + std::string(kAddressSpaceKb) + " && exec '" +
                                std::string(QSIM_TEST_QSIM) + "' " + args;
    return runProcess("/bin/sh", {"-c", command}, {}, 300);
}

TEST(QsimLongRun, StreamedOrDroppedOutputRunsInBoundedMemory) {
#ifdef QSIM_TEST_SANITIZED
    GTEST_SKIP() << "the address-space limit does not fit the sanitizers' shadow memory";
#endif
    TempFolder dir("qsim_long_run");
    const std::string stop = std::string("--stop-time ") + kLongStop;
    ProcessResult none = limitedQsim("run -q " + stop);
    EXPECT_EQ(none.exitCode, 0) << none.err;
    ProcessResult csv = limitedQsim("run -q " + stop + " --output '" + dir.file("y.csv") + "'");
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    // The file is whole: its header, every step, the last one at the stop time.
    std::ifstream in(dir.file("y.csv"));
    std::string line, last;
    size_t lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        last = line;
    }
    EXPECT_EQ(lines, 5000002u);
    EXPECT_EQ(last.rfind("5000,", 0), 0u) << last;
    ProcessResult piped = limitedQsim("run -q " + stop + " --output - | tail -n 1");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out.rfind("5000,", 0), 0u) << piped.out;
    // A MAT-file needs the whole series, and says so before the run.
    ProcessResult mat = qsim({"run", "--stop-time", "0.01", "--output", dir.file("y.mat")});
    EXPECT_EQ(mat.exitCode, 0) << mat.err;
    EXPECT_TRUE(contains(mat.err,
                         "the MAT output keeps the whole series in memory until the run "
                         "ends: 11 steps"))
        << mat.err;
}

constexpr auto kHeldRunWait = std::chrono::seconds(120);

// How a held run's standard error reaches this test.
enum class ErrorsTo { Terminal, Pipe };

struct HeldRun {
    std::string errors;  // what the run wrote to its standard error
    int exitCode = -1;   // -1 when a signal ended it, or it was killed at the deadline
};

// Runs qsim with its standard error on a pseudo-terminal (or a pipe) that this test reads and
// its standard output into a pipe. The output pipe is read only once the standard error has
// shown releaseOn (from the start when that is empty), and onRelease runs at that moment: a
// run that writes its rows to standard output (--output -) blocks when the pipe is full, so it
// lasts until its progress has been drawn, however fast the machine. The run is killed past
// kHeldRunWait; its end is awaited with a deadline too.
HeldRun runHeld(const std::vector<std::string> &args, ErrorsTo errorsTo,
                const std::vector<std::string> &extraEnv = {}, const std::string &releaseOn = "",
                const std::function<void()> &onRelease = {}) {
    HeldRun run;
    const auto child = robustness::ChildProcess::spawn(
        QSIM_TEST_QSIM, args, extraEnv,
        {.stdoutToPipe = true,
         .stderrTo = errorsTo == ErrorsTo::Terminal ? robustness::ErrorStream::Terminal
                                                    : robustness::ErrorStream::Pipe});
    if (!child) return run;
    const int errors = child->stderrPipe(), output = child->stdoutPipe();
    bool released = releaseOn.empty(), errorsOpen = true, outputOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + kHeldRunWait;
    char buffer[65536];
    // A read of the terminal's end fails (EIO) once the last program holding it has closed it.
    while ((errorsOpen || outputOpen) && (released || errorsOpen)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{errorsOpen ? errors : -1, POLLIN, 0},
                         {outputOpen && released ? output : -1, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) {
            const ssize_t n = read(errors, buffer, sizeof buffer);
            if (n > 0)
                run.errors.append(buffer, static_cast<size_t>(n));
            else
                errorsOpen = false;
        }
        if (!released && run.errors.find(releaseOn) != std::string::npos) {
            released = true;
            if (onRelease) onRelease();
        }
        if (fds[1].revents != 0 && read(output, buffer, sizeof buffer) <= 0) outputOpen = false;
    }
    if (errorsOpen || outputOpen) kill(child->pid(), SIGKILL);
    child->closeStdoutPipe();
    child->closeStderrPipe();
    if (child->waitExit(std::chrono::seconds(10))) run.exitCode = child->exitCode();
    return run;
}

TEST(QsimProgress, BarOnATerminalLinesInALogNothingWhenQuiet) {
    // The rows go to standard output, read only once the bar is there.
    HeldRun terminal = runHeld({"run", "--stop-time", kLongStop, "--output", "-"},
                               ErrorsTo::Terminal, {}, "\rrun normal [");
    EXPECT_EQ(terminal.exitCode, 0) << terminal.errors;
    EXPECT_TRUE(contains(terminal.errors, "\rrun normal [")) << terminal.errors;
    EXPECT_TRUE(contains(terminal.errors, "\x1b[K")) << "redrawn in place";
    EXPECT_TRUE(contains(terminal.errors, "5000001/5000001")) << terminal.errors;

    HeldRun quiet = runHeld({"run", "-q", "--stop-time", kLongStop}, ErrorsTo::Terminal);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.errors, "");

    // Not a terminal: plain lines, no redrawing.
    HeldRun logged = runHeld({"run", "--stop-time", kLongStop, "--output", "-"}, ErrorsTo::Pipe, {},
                             "run normal ");
    EXPECT_EQ(logged.exitCode, 0);
    EXPECT_TRUE(contains(logged.errors, "run normal ")) << logged.errors;
    EXPECT_TRUE(contains(logged.errors, "100.0% 5000001/5000001")) << logged.errors;
    EXPECT_FALSE(contains(logged.errors, "\r")) << logged.errors;

    // A short run stays silent.
    ProcessResult brief = qsim({"run", "--stop-time", "1"});
    EXPECT_EQ(brief.err, "");
}

// verify reports each mode's run too. The SIL application is held back at its start (its
// program waits for a line on a FIFO) until the bar is on the terminal.
TEST(QsimProgress, VerifyShowsABarForEachMode) {
    if (!QSIM_TEST_HAVE_SIL) SKIP_OR_FAIL_IN_CI(kSilMissing);
    TempFolder dir("qsim_progress");
    const std::string fifo = dir.file("go");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, the FIFO never blocks this test; a line written to it
    // waits there until the held program reads it.
    const int go = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(go, 0);
    const std::string application =
        (std::filesystem::path(QSIM_TEST_QSIM).parent_path() / "Quillet").string();
    dir.write("held_application",
              "#!/bin/sh\nread -r go < '" + fifo + "'\nexec '" + application + "' \"$@\"\n");
    ASSERT_EQ(chmod(dir.file("held_application").c_str(), 0700), 0);
    HeldRun verify =
        runHeld({"verify", "--stop-time", "60", "--no-plot", "--output-dir", dir.file("out")},
                ErrorsTo::Terminal, {"QSIM_XIL_EXECUTABLE=" + dir.file("held_application")},
                "\rverify sil [", [&] { EXPECT_EQ(write(go, "\n", 1), 1); });
    close(go);
    EXPECT_EQ(verify.exitCode, 0) << verify.errors;
    EXPECT_TRUE(contains(verify.errors, "\rverify sil [")) << verify.errors;
}

}  // namespace
}  // namespace qsim::testing
