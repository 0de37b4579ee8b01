// The process helpers the fault-injection tests stand on: a start that fails part way closes
// what it opened and leaves no output file behind.
#include "child_process.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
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

}  // namespace
}  // namespace robustness
