// The process helpers the fault-injection tests stand on: a start that fails part way closes
// what it opened and leaves no output file behind.
#include "child_process.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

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
