// Files the XIL application writes on the host go beneath the target-file folder only: nothing
// it names (or whoever speaks for it on the wire) may reach a file elsewhere, through a
// symbolic link, a hard link or a special file, and each file written is reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/sim_errors.h"
#include "host/xil/xil_host.h"
#include "sil_test_support.h"

namespace {

namespace fs = std::filesystem;
using siltest::RunResult;
using siltest::XilSetup;

constexpr int kSteps = 2;
constexpr const char *kPrecious = "precious content\n";

std::string read_file(const fs::path &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run whose application opens SIL_PEER_FILE=path at initialize and writes to it.
RunResult runWritingTo(XilSetup &xil, const std::string &path) {
    setenv("SIL_PEER_FILE", path.c_str(), 1);
    auto block = siltest::loadSilBlock();
    RunResult r = siltest::runSil(*block, kSteps);
    unsetenv("SIL_PEER_FILE");
    return r;
}

struct Hostile {
    const char *name;
    const char *path;  // what the application asks for
    // Prepares the target folder (inside) against a file outside it that must stay untouched.
    void (*prepare)(const fs::path &inside, const fs::path &outside);
};

const Hostile kHostile[] = {
    {"symlink to a file outside", "log.txt",
     [](const fs::path &in, const fs::path &out) {
         fs::create_symlink(out / "victim", in / "log.txt");
     }},
    {"dangling symlink that would create a file outside", "new.txt",
     [](const fs::path &in, const fs::path &out) {
         fs::create_symlink(out / "created_by_the_application", in / "new.txt");
     }},
    {"symlinked folder on the way", "ssh/authorized_keys",
     [](const fs::path &in, const fs::path &out) {
         fs::create_directory(out / "ssh");
         std::ofstream(out / "ssh" / "authorized_keys") << kPrecious;
         fs::create_directory_symlink(out / "ssh", in / "ssh");
     }},
    {"hard link to a file outside", "hard.txt",
     [](const fs::path &in, const fs::path &out) {
         fs::create_hard_link(out / "victim", in / "hard.txt");
     }},
    {"FIFO", "fifo",
     [](const fs::path &in, const fs::path &) {
         ASSERT_EQ(mkfifo((in / "fifo").c_str(), 0600), 0);
     }},
    {"absolute path", "/tmp/sil_block_target_absolute.txt",
     [](const fs::path &, const fs::path &) {}},
    {"parent folder", "../victim", [](const fs::path &, const fs::path &) {}},
};

TEST(TargetFiles, NothingOutsideTheFolderIsReached) {
    for (const Hostile &c : kHostile) {
        SCOPED_TRACE(c.name);
        XilSetup xil("file-named");
        const fs::path inside = xil.scratch.path() / "target";
        const fs::path outside = xil.scratch.path() / "elsewhere";
        fs::create_directories(inside);
        fs::create_directories(outside);
        std::ofstream(outside / "victim") << kPrecious;
        xil.config.targetFilesDir = inside.string();
        xil.apply();
        c.prepare(inside, outside);
        qsim::xil::takeTargetFilesWritten();

        RunResult r = runWritingTo(xil, c.path);
        ASSERT_TRUE(r.failure);
        EXPECT_EQ(r.phase, "setUp");
        EXPECT_TRUE(r.failure->id == "XIL:hooks:TargetFileRefused" ||
                    r.failure->id == "PIL:pil:TargetIOFopenError")
            << r.failure->id << ": " << r.failure->message;
        EXPECT_NE(r.failure->message.find(c.path), std::string::npos) << r.failure->message;
        EXPECT_EQ(read_file(outside / "victim"), kPrecious);
        if (fs::exists(outside / "ssh"))
            EXPECT_EQ(read_file(outside / "ssh" / "authorized_keys"), kPrecious);
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "created_by_the_application")));
        EXPECT_FALSE(fs::exists("/tmp/sil_block_target_absolute.txt"));
        EXPECT_TRUE(qsim::xil::takeTargetFilesWritten().empty());
    }
}

// A plain file in the folder, in a real subfolder too, is written, emptied first, and reported.
TEST(TargetFiles, PlainFilesAreWrittenAndReported) {
    for (const char *path : {"plain.txt", "sub/deeper.txt"}) {
        SCOPED_TRACE(path);
        XilSetup xil("file-named");
        fs::create_directories(xil.scratch.path() / "sub");
        std::ofstream(xil.scratch.path() / path) << "old content that is replaced";
        qsim::xil::takeTargetFilesWritten();
        RunResult r = runWritingTo(xil, path);
        ASSERT_FALSE(r.failure) << r.failure->text();
        EXPECT_EQ(read_file(xil.scratch.path() / path), "written by the application\n");
        const auto written = qsim::xil::takeTargetFilesWritten();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_TRUE(fs::equivalent(written[0], xil.scratch.path() / path)) << written[0];
    }
}

// Without a chosen folder the files go into a fresh private folder beneath the output's folder,
// not into the working folder.
TEST(TargetFiles, DefaultIsAFreshFolderBeneathTheOutputFolder) {
    XilSetup xil("file-named");
    const fs::path output = xil.scratch.path() / "results";
    fs::create_directories(output);
    xil.config.targetFilesDir.clear();
    xil.config.targetFilesParent = output.string();
    xil.apply();
    qsim::xil::takeTargetFilesWritten();
    RunResult r = runWritingTo(xil, "log.txt");
    ASSERT_FALSE(r.failure) << r.failure->text();
    EXPECT_FALSE(fs::exists(xil.scratch.path() / "log.txt"));
    const auto written = qsim::xil::takeTargetFilesWritten();
    ASSERT_EQ(written.size(), 1u);
    const fs::path folder = fs::path(written[0]).parent_path();
    EXPECT_TRUE(fs::equivalent(folder.parent_path(), output)) << written[0];
    EXPECT_EQ(folder.filename().string().rfind("target-files-", 0), 0u) << written[0];
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_EQ(read_file(written[0]), "written by the application\n");
}

}  // namespace
