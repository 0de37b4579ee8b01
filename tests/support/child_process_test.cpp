// The process helpers the fault-injection tests stand on: a start that fails part way closes
// what it opened and leaves no output file behind; a forked copy ends as its body does, with
// the streams and the user it was given.
#include "child_process.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace robustness {
namespace {

std::set<int> openDescriptors() {
    std::set<int> fds;
    DIR *dir = opendir("/proc/self/fd");
    const int own = dir ? dirfd(dir) : -1;
    while (dirent *e = dir ? readdir(dir) : nullptr)
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.insert(std::atoi(e->d_name));
    if (dir) closedir(dir);
    return fds;
}

// The descriptor limit that leaves exactly free descriptor numbers below it.
rlim_t limitLeaving(int free) {
    const std::set<int> used = openDescriptors();
    int fd = 0;
    for (int left = free; left > 0; ++fd)
        if (used.count(fd) == 0) --left;
    return static_cast<rlim_t>(fd);
}

// Two descriptors are left: both output files open, the standard output pipe does not.
TEST(ChildProcessSpawn, APipeThatCannotBeMadeLeavesNoDescriptorAndNoFile) {
    const qsim::testing::TempFolder folder("child_process");
    const char *previous = std::getenv("TMPDIR");
    const std::string previousTmp = previous ? previous : "";
    setenv("TMPDIR", folder.path().c_str(), 1);
    const std::set<int> before = openDescriptors();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = limitLeaving(2);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto child = ChildProcess::spawn("/bin/true", {}, {}, {.stdoutToPipe = true});
    setrlimit(RLIMIT_NOFILE, &saved);
    if (previous)
        setenv("TMPDIR", previousTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_FALSE(child) << "the pipe was made: the limit did not hold";
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{});
}

// A forked copy ends with what its body returns, or by the signal it sends itself; its
// standard error is a file of its own.
TEST(ChildProcessForkCopy, EndsAsItsBodyEnds) {
    auto returns = ChildProcess::forkCopy([] {
        std::fputs("said in the copy\n", stderr);
        return 7;
    });
    ASSERT_TRUE(returns);
    ASSERT_TRUE(returns->waitExit(30s));
    EXPECT_EQ(returns->exitCode(), 7);
    EXPECT_EQ(returns->err(), "said in the copy\n");
    auto signalled = ChildProcess::forkCopy([] { return raise(SIGTERM); });
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(signalled->waitExit(30s));
    EXPECT_EQ(signalled->exitCode(), -1);
    EXPECT_EQ(signalled->termSignal(), SIGTERM);
}

// Standard error on a terminal: the child sees one there (and it is its controlling terminal),
// and what it writes comes out at the controller end; on a pipe it sees none.
TEST(ChildProcessForkCopy, StandardErrorOnATerminalOrAPipe) {
    for (ErrorStream to : {ErrorStream::Terminal, ErrorStream::Pipe}) {
        const bool terminal = to == ErrorStream::Terminal;
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        auto child = ChildProcess::forkCopy(
            [] {
                const bool own = isatty(2) && tcgetsid(2) == getsid(0);
                return std::fputs(own ? "a terminal" : "no terminal", stderr) < 0 ? 2 : 0;
            },
            {.stderrTo = to});
        ASSERT_TRUE(child);
        ASSERT_GE(child->stderrPipe(), 0);
        std::string seen;
        char buffer[64];
        const auto deadline = Clock::now() + 30s;
        while (seen.find("terminal") == std::string::npos && Clock::now() < deadline) {
            pollfd p{child->stderrPipe(), POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(child->stderrPipe(), buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
        }
        ASSERT_TRUE(child->waitExit(30s));
        EXPECT_EQ(child->exitCode(), 0);
        EXPECT_EQ(seen, terminal ? "a terminal" : "no terminal");
    }
}

// The standard streams passed on as they are: the child's standard output is this process's.
TEST(ChildProcessForkCopy, InheritedStreamsAreThisProcesssOwn) {
    struct stat own {};
    ASSERT_EQ(fstat(1, &own), 0);
    auto child = ChildProcess::forkCopy(
        [&] {
            struct stat seen {};
            return fstat(1, &seen) == 0 && seen.st_ino == own.st_ino && seen.st_dev == own.st_dev
                       ? 0
                       : 1;
        },
        {.inheritStandardStreams = true});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->waitExit(30s));
    EXPECT_EQ(child->exitCode(), 0);
}

// Another user: the child runs as that uid and gid with no supplementary group; one that
// cannot become it says why and exits 126 without running the body.
TEST(ChildProcessForkCopy, RunsAsAnotherUser) {
    constexpr uid_t kNobody = 65534;
    auto child = ChildProcess::forkCopy(
        [] {
            uid_t r, e, s;
            gid_t gr, ge, gs;
            getresuid(&r, &e, &s);
            getresgid(&gr, &ge, &gs);
            const bool all = r == kNobody && e == kNobody && s == kNobody && gr == kNobody &&
                             ge == kNobody && gs == kNobody && getgroups(0, nullptr) == 0;
            return all ? 0 : 1;
        },
        {.user = kNobody});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->waitExit(30s));
    if (geteuid() == 0) {
        EXPECT_EQ(child->exitCode(), 0) << child->err();
    } else {
        EXPECT_EQ(child->exitCode(), 126);
        EXPECT_NE(child->err().find("becoming uid 65534"), std::string::npos) << child->err();
    }
}

// A look-up over /proc opens a process's file and then reads it; the process can end in
// between, and the read then fails. That is "nothing to read", not an exception.
TEST(ProcLookUps, AProcessThatEndsBetweenOpenAndReadGivesNothing) {
    auto child = ChildProcess::spawn("/bin/sleep", {"60"});
    ASSERT_TRUE(child);
    std::ifstream stat("/proc/" + std::to_string(child->pid()) + "/stat");
    ASSERT_TRUE(stat.is_open());
    ASSERT_EQ(kill(child->pid(), SIGKILL), 0);
    ASSERT_TRUE(child->waitExit(10s));
    std::optional<std::string> text;
    EXPECT_NO_THROW(text = readProcText(stat));
    EXPECT_FALSE(text) << *text;
    std::ifstream own("/proc/self/stat");
    const std::optional<std::string> ownText = readProcText(own);
    ASSERT_TRUE(ownText);
    EXPECT_EQ(ownText->rfind(std::to_string(getpid()) + " (", 0), 0u) << *ownText;
}

}  // namespace
}  // namespace robustness
