// Starting a piped program when descriptors run out: a clear error and nothing left open.
#include "piped_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using qsim::tool::PipedProgram;

// The process limited to exactly `room` more descriptors for as long as it lives.
class DescriptorRoom {
public:
    explicit DescriptorRoom(int room) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 2;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        rlimit lower = saved_;
        lower.rlim_cur = static_cast<rlim_t>(highest) + 64;
        setrlimit(RLIMIT_NOFILE, &lower);
        fillers_ = openAll();
        for (int i = 0; i < room && !fillers_.empty(); ++i) {
            close(fillers_.back());
            fillers_.pop_back();
        }
    }
    ~DescriptorRoom() {
        for (int fd : fillers_) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // How many descriptors can still be opened.
    int free() {
        const std::vector<int> opened = openAll();
        for (int fd : opened) close(fd);
        return static_cast<int>(opened.size());
    }

private:
    static std::vector<int> openAll() {
        std::vector<int> fds;
        fds.reserve(256);
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fds.push_back(fd);
        return fds;
    }
    rlimit saved_{};
    std::vector<int> fillers_;
};

TEST(PipedProgram, APipeThatCannotBeMadeLeavesNoDescriptorOpen) {
    // Room for none, one, two or all but the last of its three pipes.
    for (int room : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " descriptors");
        DescriptorRoom limit(room);
        ASSERT_EQ(limit.free(), room);
        const auto program = PipedProgram::start({"/bin/true"});
        ASSERT_FALSE(program.ok());
        EXPECT_EQ(program.error(), "pipe2(): Too many open files");
        EXPECT_EQ(limit.free(), room);
    }
}

}  // namespace
