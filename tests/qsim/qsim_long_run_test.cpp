/* Long runs through the real qsim: memory that does not grow with the run's length when the
 * output is streamed or not kept, and the progress report on a terminal and in a log. */
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// 5 million steps: their series (input and output, 28 bytes a step) and their CSV text alone
// would need more than 250 MB.
constexpr const char *kLongStop = "5000";
constexpr const char *kAddressSpaceKb = "150000";
// A run that lasts well past the progress report's one-second delay (about 1 s per 5 million
// steps on a fast machine): 20 million steps.
constexpr const char *kProgressStop = "20000";

ProcessResult limitedQsim(const std::string &args) {
    const std::string command = "ulimit -v " + std::string(kAddressSpaceKb) + " && exec '" +
                                std::string(QSIM_TEST_QSIM) + "' " + args;
    return runProcess("/bin/sh", {"-c", command}, {}, 300);
}

TEST(QsimLongRun, StreamedOrDroppedOutputRunsInBoundedMemory) {
#ifdef QSIM_TEST_SANITIZED
    GTEST_SKIP() << "the address-space limit does not fit the sanitizers' shadow memory";
#endif
    ScratchDir dir;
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

// Runs qsim with its standard error on a terminal (a pseudo-terminal this test reads) and its
// standard output into a file; answers what the terminal showed.
std::string onTerminal(const std::vector<std::string> &args, int &exitCode) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // The child: stdout away from the terminal, stderr on it.
        FILE *out = std::fopen("/dev/null", "w");
        if (out) dup2(fileno(out), STDOUT_FILENO);
        std::vector<char *> argv{const_cast<char *>(QSIM_TEST_QSIM)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(QSIM_TEST_QSIM, argv.data());
        _exit(127);
    }
    std::string seen;
    if (pid < 0) return seen;
    char buffer[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            seen.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // EIO: the child closed the terminal's last descriptor.
        if (std::chrono::steady_clock::now() > deadline) kill(pid, SIGKILL);
        break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return seen;
}

TEST(QsimProgress, BarOnATerminalLinesInALogNothingWhenQuiet) {
    int exitCode = -1;
    std::string terminal = onTerminal({"run", "--stop-time", kProgressStop}, exitCode);
    EXPECT_EQ(exitCode, 0) << terminal;
    EXPECT_TRUE(contains(terminal, "\rrun normal [")) << terminal;
    EXPECT_TRUE(contains(terminal, "\x1b[K")) << "redrawn in place";
    EXPECT_TRUE(contains(terminal, "20000001/20000001")) << terminal;

    std::string quiet = onTerminal({"run", "-q", "--stop-time", kProgressStop}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(quiet, "");

    // Not a terminal: plain lines, no redrawing.
    ProcessResult logged = qsim({"run", "--stop-time", kProgressStop});
    EXPECT_EQ(logged.exitCode, 0);
    EXPECT_TRUE(contains(logged.err, "run normal ")) << logged.err;
    EXPECT_TRUE(contains(logged.err, "100.0% 20000001/20000001")) << logged.err;
    EXPECT_FALSE(contains(logged.err, "\r")) << logged.err;

    // A short run stays silent.
    ProcessResult brief = qsim({"run", "--stop-time", "1"});
    EXPECT_EQ(brief.err, "");

#ifdef QSIM_TEST_HAVE_SIL
    // verify reports each mode's run too (300000 SIL steps take more than the one-second delay).
    std::string verify = onTerminal({"verify", "--stop-time", "300", "--no-plot", "--output-dir",
                                     "/tmp/qsim-progress-test-" + std::to_string(getpid())},
                                    exitCode);
    std::error_code ec;
    std::filesystem::remove_all("/tmp/qsim-progress-test-" + std::to_string(getpid()), ec);
    EXPECT_EQ(exitCode, 0) << verify;
    EXPECT_TRUE(contains(verify, "\rverify sil [")) << verify;
#endif
}

}  // namespace
}  // namespace qsim::testing
