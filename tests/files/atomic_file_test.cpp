/* Result files written whole or not at all: the old file survives every failure (a full disk,
 * a writer that fails, an interrupt) and no temporary file is left beside it. */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "build_pieces.h"
#include "child_process.h"
#include "host/interrupt.h"
#include "small_disk.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using qsim::files::writeFileAtomically;

using qsim::testing::SmallDisk;
using qsim::testing::TempFolder;

// A file that cannot be opened gives an empty string, so the result alone does not tell a missing
// file from an empty one.
std::string contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary: the text is flushed and the file closed at the end of the statement,
// so the next line can already read, rename or chmod it. What the file held before is truncated.
void put(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> namesIn(const fs::path &dir) {
    std::vector<std::string> names;
    // The order of a directory iteration is unspecified, hence the sort. Names starting with a dot
    // are listed too, so comparing the whole list catches a leftover temporary file whatever it is
    // called.
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions) {
    TempFolder dir;
    const fs::path target = dir.file("y.csv");
    put(target, "old\n");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    EXPECT_EQ(writeFileAtomically(target, std::string("t,y\n0,1\n")), std::nullopt);
    EXPECT_EQ(contents(target), "t,y\n0,1\n");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"y.csv"});
}

TEST(AtomicFile, AFailingWriterLeavesTheOldFileAndNoTemporaryFile) {
    TempFolder dir;
    const fs::path target = dir.file("y.mat");
    put(target, "the good file");
    auto error =
        writeFileAtomically(target, [](const fs::path &temp) -> std::optional<std::string> {
            put(temp, "half of it");
            return std::string("it does not read back as written");
        });
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("'" + target.string() + "'"), std::string::npos) << *error;
    EXPECT_NE(error->find("it does not read back as written"), std::string::npos) << *error;
    EXPECT_EQ(contents(target), "the good file");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"y.mat"});
}

TEST(AtomicFile, ALinkHasTheFileItNamesReplaced) {
    TempFolder dir;
    put(dir.file("run1.csv"), "old");
    ASSERT_EQ(symlink("run1.csv", dir.file("latest.csv").c_str()), 0);
    EXPECT_EQ(writeFileAtomically(dir.file("latest.csv"), std::string("new")), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir.file("latest.csv")));
    EXPECT_EQ(contents(dir.file("run1.csv")), "new");
}

TEST(AtomicFile, ADeviceIsWrittenInPlaceNotReplaced) {
    TempFolder dir;
    const fs::path link = dir.file("y.csv");
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    auto error = writeFileAtomically(link, std::string("t,y\n"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(std::strerror(ENOSPC)), std::string::npos) << *error;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a file";
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"y.csv"});
    EXPECT_EQ(writeFileAtomically("/dev/null", std::string("anything")), std::nullopt);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(AtomicFile, AFolderIsRefused) {
    TempFolder dir;
    auto error = writeFileAtomically(dir.path(), std::string("x"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("it is a directory"), std::string::npos) << *error;
}

// A full disk: a small tmpfs, mounted in a mount namespace of this test process alone (it
// vanishes with the process), filled to the last byte around an old file.
TEST(AtomicFile, AFullDiskLeavesTheOldFileWhole) {
    TempFolder dir;
    const fs::path disk = dir.file("disk");
    const SmallDisk small(disk, "64k");
    if (small.error())
        SKIP_OR_FAIL_IN_CI("cannot mount a small tmpfs here (" + *small.error() +
                           "); the /dev/full cases cover the failing write");
    const fs::path target = disk / "y.csv";
    put(target, "the good file");
    small.fill("filler");
    const std::string big(200000, 'y');
    auto error = writeFileAtomically(target, big);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(std::strerror(ENOSPC)), std::string::npos) << *error;
    EXPECT_EQ(contents(target), "the good file");
    EXPECT_EQ(namesIn(disk), (std::vector<std::string>{"filler", "y.csv"}));
}

// Two interrupts while the content is made (a run streaming into the file): the second ends the
// process at once, the old file stays and the temporary file is gone.
TEST(AtomicFile, ASecondInterruptWhileTheContentIsMadeEndsAtOnce) {
    TempFolder dir;
    const fs::path target = dir.file("y.csv");
    put(target, "old");
    // A forked copy, not a program: the handlers and the write under test are this process's.
    auto child = robustness::ChildProcess::forkCopy([&] {
        qsim::installInterruptHandlers();
        auto waitFor = [](int count) {
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (qsim::interruptsReceived() < count && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            return qsim::interruptsReceived() >= count;
        };
        (void)writeFileAtomically(target, [&](const fs::path &temp) {
            put(temp, "half");
            kill(getpid(), SIGINT);
            if (!waitFor(1)) _exit(3);
            kill(getpid(), SIGINT);
            // The second signal ends the process while this waits.
            for (;;) pause();
            return std::optional<std::string>();
        });
        return 4;
    });
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->waitExit(std::chrono::seconds(30)))
        << "the second signal did not end the process";
    EXPECT_EQ(child->termSignal(), SIGINT) << child->howItEnded() << "; " << child->err();
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"y.csv"});
}

}  // namespace
