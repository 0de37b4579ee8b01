// verify --targets runs its targets side by side, each in a qsim of its own: two runs of a test
// application that can only go on once its twin has started both complete (one after the other,
// the first would wait for the second in vain), and a stop request ends every running target in
// order, leaving no process and no folder behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.h"
#include "pil_test_support.h"
#include "temp_folder.h"

namespace {

using namespace std::chrono_literals;
using qsim::testing::TempFolder;

// How long a twin waits for the other before it gives up (and its run fails).
constexpr int kMeetingSeconds = 20;

// A host application that first records its start in meeting/ and, with meet, waits there for
// its twin: the first to come reads the meeting's FIFO until the second writes it. Then it is
// the real application.
std::string writeApplication(const TempFolder &folder, bool meet) {
    const std::string meeting = folder.file("meeting");
    std::filesystem::create_directory(meeting);
    if (mkfifo((meeting + "/fifo").c_str(), 0600) != 0) return "";
    const std::string path = folder.file(meet ? "meeting-app.sh" : "started-app.sh");
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "dir='" << meeting << "'\n"
           << ": > \"$dir/started.$$\"\n";
    if (meet) {
        script << "if mkdir \"$dir/first\" 2>/dev/null; then\n"
               << "  timeout " << kMeetingSeconds << " sh -c 'read line < \"$0\"' \"$dir/fifo\""
               << " || exit 3\n"
               << "else\n"
               << "  timeout " << kMeetingSeconds << " sh -c 'echo met > \"$0\"' \"$dir/fifo\""
               << " || exit 3\n"
               << "fi\n";
    }
    script << "exec '" << pil_test::binaryDir() << "/Quillet' \"$@\"\n";
    script.close();
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

size_t started(const TempFolder &folder) {
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.file("meeting")))
        if (entry.path().filename().string().rfind("started.", 0) == 0) ++count;
    return count;
}

TEST(PilSideBySide, TheTargetsRunAtTheSameTime) {
    TempFolder folder;
    const std::string app = writeApplication(folder, true);
    ASSERT_FALSE(app.empty());
    const auto result =
        pil_test::runQsim({"verify", "--targets", "host,host", "--stop-time", "0.02"},
                          {"QSIM_PIL_PROGRAM=" + app, "TMPDIR=" + folder.path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(started(folder), 2u);
    EXPECT_NE(result.out.find("verdict: every target matches the direct call bit for bit"),
              std::string::npos)
        << result.out << result.err;
    // Each rate is said to have been measured beside the others.
    EXPECT_NE(result.err.find("steps/s measured with up to 3 runs side by side"), std::string::npos)
        << result.err;
}

TEST(PilSideBySide, AStopRequestEndsEveryTargetInOrder) {
    robustness::becomeSubreaper();
    TempFolder folder;
    const std::string app = writeApplication(folder, false);
    ASSERT_FALSE(app.empty());
    TempFolder tmp;
    auto qsim = robustness::ChildProcess::spawn(
        pil_test::binaryDir() + "/qsim",
        {"verify", "--targets", "host,host", "--stop-time", "600", "--xil-timeout", "10"},
        {"QSIM_PIL_PROGRAM=" + app, "TMPDIR=" + tmp.path().string()});
    ASSERT_TRUE(qsim);
    ASSERT_TRUE(robustness::waitUntil([&] { return started(folder) == 2; }, 60s)) << qsim->err();
    ASSERT_EQ(kill(qsim->pid(), SIGTERM), 0);
    ASSERT_TRUE(qsim->waitExit(60s));
    const std::string err = qsim->err();
    EXPECT_EQ(qsim->exitCode(), 128 + SIGTERM) << err;
    EXPECT_NE(err.find("qsim: interrupted by SIGTERM; verify was ended in order"),
              std::string::npos)
        << err;
    EXPECT_EQ(qsim->out(), "");  // no table from runs cut short
    // Every qsim it started, and every application those started, has ended.
    EXPECT_TRUE(robustness::childrenOf(getpid()).empty());
    EXPECT_TRUE(tmp.entries().empty()) << ::testing::PrintToString(tmp.entries());
}

}  // namespace

namespace {

// The files an application writes on the host go beside the results, as in a run of its own,
// even when the private folders are on another file system than the results.
TEST(PilSideBySide, TheApplicationsFilesGoBesideTheResults) {
    TempFolder results;
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    // An absolute stem puts the folder there instead of beneath TMPDIR: in memory, not on disk.
    TempFolder tmp("/dev/shm/quillet_test");
    const auto result = pil_test::runQsim(
        {"verify", "--targets", "host", "--stop-time", "0.005", "--output-dir",
         results.file("out")},
        {"QSIM_PIL_PROGRAM=" + pil_test::binaryDir() + "/sil_scripted_peer",
         "SIL_PEER_SCENARIO=file-named", "SIL_PEER_FILE=log.txt",
         "QSIM_XIL_PASS_ENV=SIL_PEER_SCENARIO:SIL_PEER_FILE", "TMPDIR=" + tmp.path().string()});
    std::vector<std::string> written;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(results.file("out")))
        if (entry.path().filename() == "log.txt") written.push_back(entry.path().string());
    ASSERT_EQ(written.size(), 1u) << result.out << result.err;
    EXPECT_EQ(std::filesystem::path(written[0]).parent_path().parent_path(), results.file("out"));
    EXPECT_NE(result.err.find("the XIL application wrote " + written[0]), std::string::npos)
        << result.err;
    EXPECT_TRUE(tmp.entries().empty()) << ::testing::PrintToString(tmp.entries());
}

}  // namespace
