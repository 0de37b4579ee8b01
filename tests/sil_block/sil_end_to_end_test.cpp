// Whole SIL runs through qsim: the SIL block launches the real Quillet application over TCP,
// UDP and UDP with loss detection, and the logged output equals the normal mode's bit for bit
// over the default run's 10001 steps. qsim ends with status 0 and the stop hook reaped an
// application that ended with status 0 (it would warn otherwise).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/mx_memory.h"
#include "sil_test_support.h"

extern char **environ;

namespace {

struct Finished {
    int status = -1;  // exit status; -1 when killed or not started
    std::string out;  // standard output and error
};

// Runs qsim with the arguments, its output captured, for at most limit.
Finished runQsim(const std::vector<std::string> &args,
                 std::chrono::seconds limit = std::chrono::seconds(120)) {
    Finished f;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return f;
    std::vector<std::string> all = {SIL_TEST_QSIM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return f;
    }
    // Read until the write ends close (qsim and anything it started have gone) or time is up.
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) break;
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) break;
        f.out.append(buf, size_t(n));
    }
    close(pipeFds[0]);
    // Then wait for the exit itself, within what is left of the limit.
    int pidFd = int(syscall(SYS_pidfd_open, pid, 0));
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{pidFd, POLLIN, 0};
    bool exited = pidFd >= 0 && left.count() > 0 && poll(&p, 1, int(left.count())) == 1;
    if (pidFd >= 0) close(pidFd);
    int status = 0;
    if (!exited) {
        kill(pid, SIGKILL);  // over time: the test fails below
        waitpid(pid, &status, 0);
        f.out += "\n(qsim killed after the time limit)";
        return f;
    }
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) f.status = WEXITSTATUS(status);
    return f;
}

std::string read_file(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SilEndToEnd : public ::testing::TestWithParam<const char *> {};

TEST_P(SilEndToEnd, OutputEqualsNormalModeBitForBit) {
    siltest::ScratchDir dir;
    Finished normal = runQsim({"run", "--mode", "normal", "--output", "normal.csv"});
    ASSERT_EQ(normal.status, 0) << normal.out;
    Finished sil =
        runQsim({"run", "--mode", "sil", "--protocol", GetParam(), "--output", "sil.csv"});
    ASSERT_EQ(sil.status, 0) << sil.out;
    EXPECT_NE(sil.out.find("mode sil, 10001 steps"), std::string::npos) << sil.out;
    EXPECT_EQ(sil.out.find("Warning"), std::string::npos) << sil.out;

    const std::string expected = read_file(dir.path() / "normal.csv");
    const std::string actual = read_file(dir.path() / "sil.csv");
    EXPECT_EQ(std::count(actual.begin(), actual.end(), '\n'), 10002);  // header and 10001 steps
    EXPECT_TRUE(actual == expected) << "the SIL output differs from the normal mode's";
}

INSTANTIATE_TEST_SUITE_P(Protocols, SilEndToEnd,
                         ::testing::Values("tcp", "udp", "udp-loss-detection"));

// The same run inside this process, for the sanitizers and the allocation bookkeeping: every
// allocation of the block is released by the block itself.
TEST(SilInProcess, RealApplicationRunReleasesEverything) {
    siltest::XilSetup xil("quillet");
    xil.useExecutable(SIL_TEST_QUILLET);
    qsim::clearMxMisuseReports();
    const qsim::MxMemoryStats before = qsim::mxMemoryStats();
    {
        auto block = siltest::loadSilBlock();
        siltest::RunResult r = siltest::runSil(*block, 1000);
        ASSERT_FALSE(r.failure) << r.failure->text();
        EXPECT_EQ(r.stepsRun, 1000);
    }
    const qsim::MxMemoryStats after = qsim::mxMemoryStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveArrays, before.liveArrays);
    EXPECT_EQ(after.autoFreedBlocks, before.autoFreedBlocks);
    EXPECT_EQ(after.autoFreedArrays, before.autoFreedArrays);
    EXPECT_TRUE(qsim::mxMisuseReports().empty());
}

}  // namespace
