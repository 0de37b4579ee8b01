// The application's private folder in TMPDIR against another local user: a TMPDIR that others
// may write without the sticky bit is refused before anything is made in it (they could rename
// the private folder and plant their own, its server info file a link to any file); in one with
// the sticky bit a stranger who tries exactly that, over and over during the run, gets nowhere,
// and nothing is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"

namespace robustness {
namespace {

using qsim::testing::TempFolder;
namespace fs = std::filesystem;

constexpr auto kRunWait = 60s;

std::vector<std::string> silRun(const fs::path &output) {
    return {"run",           "--mode", "sil",      "--stop-time",  "0.1",
            "--xil-timeout", "10",     "--output", output.string()};
}

// A TMPDIR of the given mode inside a folder others may pass through.
struct SharedTmp {
    explicit SharedTmp(mode_t mode) : dir(outer.path() / "tmp") {
        fs::create_directory(dir);
        chmod(outer.path().c_str(), 0711);
        chmod(dir.c_str(), mode);
    }
    TempFolder outer{"sil_private_folder"};
    fs::path dir;
};

struct ParentCase {
    mode_t mode;
    bool refused;
};

class TmpdirModes : public ::testing::TestWithParam<ParentCase> {};

TEST_P(TmpdirModes, OneOthersMayWriteWithoutTheStickyBitIsRefused) {
    const ParentCase c = GetParam();
    SharedTmp tmp(c.mode);
    TempFolder out("sil_private_folder_out");
    auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM, silRun(out.path() / "y.csv"),
                                    {"TMPDIR=" + tmp.dir.string()});
    ASSERT_TRUE(qsim && qsim->waitExit(kRunWait));
    if (c.refused) {
        EXPECT_EQ(qsim->exitCode(), 2) << qsim->err();
        EXPECT_NE(qsim->err().find(tmp.dir.string()), std::string::npos) << qsim->err();
        EXPECT_NE(qsim->err().find("sticky"), std::string::npos) << qsim->err();
    } else {
        EXPECT_EQ(qsim->exitCode(), 0) << qsim->err();
    }
    EXPECT_TRUE(fs::is_empty(tmp.dir)) << "something was left in TMPDIR";
}

INSTANTIATE_TEST_SUITE_P(Security, TmpdirModes,
                         ::testing::Values(ParentCase{0777, true}, ParentCase{0770, true},
                                           ParentCase{0757, true}, ParentCase{01777, false},
                                           ParentCase{0755, false}),
                         [](const auto &info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "mode_%04o",
                                           static_cast<unsigned>(info.param.mode));
                             return std::string(name);
                         });

// Makes the calling thread alone another user (the raw call; the C library's changes every
// thread); false when this process cannot change users.
bool becomeAnotherUserOnThisThread() {
    constexpr long kNobody = 65534;
    return geteuid() == 0 && syscall(SYS_setresgid, kNobody, kNobody, kNobody) == 0 &&
           syscall(SYS_setresuid, kNobody, kNobody, kNobody) == 0;
}

TEST(PrivateFolder, AStrangerCannotSwapItInAStickyTmpdir) {
    SharedTmp tmp(01777);
    TempFolder out("sil_private_folder_out");
    const fs::path victim = out.path() / "victim.txt";
    auto qsim = ChildProcess::spawn(ROBUSTNESS_QSIM, silRun(out.path() / "y.csv"),
                                    {"TMPDIR=" + tmp.dir.string()});
    ASSERT_TRUE(qsim);
    std::atomic<bool> stop{false}, stranger{false};
    std::atomic<long> swapped{0}, attempts{0};
    std::thread attacker([&] {
        if (!(stranger = becomeAnotherUserOnThisThread())) return;
        int round = 0;
        while (!stop) {
            std::error_code ec;
            for (const auto &entry : fs::directory_iterator(tmp.dir, ec)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("quillet-xil-", 0) != 0) continue;
                ++attempts;
                const fs::path aside = tmp.dir / ("moved-" + std::to_string(round++));
                if (rename(entry.path().c_str(), aside.c_str()) != 0) continue;
                ++swapped;
                mkdir(entry.path().c_str(), 0777);
                symlink(victim.c_str(), (entry.path() / "server_info.txt").c_str());
            }
        }
    });
    const bool ended = qsim->waitExit(kRunWait);
    stop = true;
    attacker.join();
    ASSERT_TRUE(ended);
    if (!stranger) GTEST_SKIP() << "this process cannot act as another user";
    EXPECT_EQ(qsim->exitCode(), 0) << qsim->err();
    EXPECT_GT(attempts, 0) << "the stranger never saw the private folder";
    EXPECT_EQ(swapped, 0) << "the stranger renamed the private folder";
    EXPECT_FALSE(fs::exists(victim)) << "the port line went to the stranger's file";
    EXPECT_TRUE(fs::is_empty(tmp.dir)) << "something was left in TMPDIR";
}

}  // namespace
}  // namespace robustness
