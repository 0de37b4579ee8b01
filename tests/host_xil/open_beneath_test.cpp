/*
 * Checks that a file opened below a directory descriptor cannot lead outside that directory, and
 * that an accepted path comes back as an emptied, writable file. Each test gets a fresh folder
 * with an inner and an outer directory, joined by traps such as links, and runs once per
 * BeneathWalk value, so both ways of walking must give the same verdicts. openInside carries the
 * path and that value to openFileBeneath.
 */
#include "host/xil/open_beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "temp_folder.h"

using namespace qsim::xil;
namespace fs = std::filesystem;

namespace {

class OpenBeneath : public ::testing::TestWithParam<BeneathWalk> {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "in" / "sub");
        fs::create_directories(root_ / "out");
        std::ofstream(root_ / "out" / "victim") << "keep";
        fs::create_symlink(root_ / "out" / "victim", root_ / "in" / "link");
        fs::create_symlink("sub", root_ / "in" / "relative_dir_link");
        fs::create_directory_symlink(root_ / "out", root_ / "in" / "dir_link");
        // A second name for the outer file that looks like a plain file inside; its link count of
        // 2 gives it away.
        fs::create_hard_link(root_ / "out" / "victim", root_ / "in" / "hard");
        ASSERT_EQ(mkfifo((root_ / "in" / "fifo").c_str(), 0600), 0);
        fd_ = ::open((root_ / "in").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override { close(fd_); }
    qsim::Expected<int, std::string> openInside(const char *path) {
        return openFileBeneath(fd_, path, GetParam());
    }
    qsim::testing::TempFolder folder_{"open_beneath"};
    // Members initialise in order of declaration, so folder_ must come first.
    const fs::path root_ = folder_.path();
    int fd_ = -1;
};

TEST_P(OpenBeneath, RefusesEverythingButAPlainFileInside) {
    // Each path goes with a fragment its error must contain. The two 'new' paths name no existing
    // file, so a walk that followed the link could create one, which the checks at the end look
    // for.
    const std::pair<const char *, const char *> refused[] = {
        {"", "empty"},
        {"/etc/passwd", "absolute"},
        {"../out/victim", "'..'"},
        {"sub/../../out/victim", "'..'"},
        {"sub//x", "empty"},
        {"./x", "'.'"},
        {"link", "symbolic link"},
        {"dir_link/victim", "symbolic link"},
        {"dir_link/new", "symbolic link"},
        {"relative_dir_link/new", "symbolic link"},
        {"hard", "other hard links"},
        {"fifo", "FIFO"},
        {"sub", "Is a directory"},
    };
    for (auto [path, reason] : refused) {
        auto r = openInside(path);
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_NE(r.error().find(reason), std::string::npos) << path << ": " << r.error();
    }
    std::ifstream victim(root_ / "out" / "victim");
    std::string content;
    victim >> content;
    EXPECT_EQ(content, "keep");
    EXPECT_FALSE(fs::exists(root_ / "out" / "new"));
    EXPECT_FALSE(fs::exists(root_ / "in" / "sub" / "new"));
}

TEST_P(OpenBeneath, OpensAndEmptiesAPlainFile) {
    // These 16 bytes must be gone after opening: one written byte then gives size 1, where a file
    // not emptied would stay at 16.
    std::ofstream(root_ / "in" / "sub" / "old.txt") << "previous content";
    for (const char *path : {"new.txt", "sub/old.txt"}) {
        auto r = openInside(path);
        ASSERT_TRUE(r.ok()) << path << ": " << r.error();
        const int fd = r.value();
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        ASSERT_EQ(write(fd, "x", 1), 1);
        close(fd);
        EXPECT_EQ(fs::file_size(root_ / "in" / path), 1u) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Walks, OpenBeneath,
                         ::testing::Values(BeneathWalk::Kernel, BeneathWalk::ByComponent),
                         [](const auto &info) {
                             return info.param == BeneathWalk::Kernel ? "Kernel" : "ByComponent";
                         });

}  // namespace
