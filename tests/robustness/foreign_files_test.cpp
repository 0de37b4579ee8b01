// Result and input paths another local user has prepared: a symbolic link planted in a shared
// folder, a file of theirs left open to everyone, a FIFO. qsim never writes through a stranger's
// link, never carries a stranger's permissions to its own results, and never hangs on a FIFO:
// each is refused before the run (exit 2) with the path named, and what the link points at stays
// as it was. The stranger is uid 65534, played by a child process that drops to it (the test
// needs root for that).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "build_pieces.h"
#include "child_process.h"
#include "qsim_test_support.h"

namespace {

namespace fs = std::filesystem;
using qsim::testing::ProcessResult;
using qsim::testing::TempFolder;

constexpr uid_t kStranger = 65534;

std::string contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs what in a forked copy that has become the stranger (a copy: what is a test's own
// function, run with the stranger's rights); true when it succeeded there within 30 s.
bool asStranger(const std::function<bool()> &what) {
    auto child =
        robustness::ChildProcess::forkCopy([&] { return what() ? 0 : 1; }, {.user = kStranger});
    return child && child->waitExit(std::chrono::seconds(30)) && child->exitCode() == 0;
}

// A folder open to everyone with the sticky bit (as /tmp), inside a test folder others may
// enter; and a victim's file that no one but root may write.
class ForeignFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) SKIP_OR_FAIL_IN_CI("playing another user needs root");
        ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        shared_ = dir_.path() / "shared";
        fs::create_directory(shared_);
        ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
        victim_ = dir_.path() / "victim.txt";
        std::ofstream(victim_) << "precious\n";
        ASSERT_EQ(chmod(victim_.c_str(), 0600), 0);
    }

    TempFolder dir_{"qsim_foreign"};
    fs::path shared_, victim_;
};

struct ResultOption {
    const char *name;
    std::vector<std::string> before;  // the command and options ahead of the path
    const char *option;
    const char *file;  // the name in the shared folder
};

const std::vector<ResultOption> &resultOptions() {
    static const std::vector<ResultOption> options = {
        {"csv_output", {"run", "--stop-time", "0.01"}, "--output", "y.csv"},
        {"mat_output", {"run", "--stop-time", "0.01"}, "--output", "y.mat"},
        {"saved_state",
         {"run", "--mode", "modelref", "--stop-time", "0.01"},
         "--save-state",
         "s.mat"},
        {"run_json", {"run", "--stop-time", "0.01"}, "--json", "s.json"},
        {"verify_json", {"verify", "--stop-time", "0.01", "--no-plot"}, "--json", "v.json"},
        {"verify_junit", {"verify", "--stop-time", "0.01", "--no-plot"}, "--junit", "v.xml"},
    };
    return options;
}

std::vector<std::string> withPath(const ResultOption &o, const fs::path &path,
                                  const fs::path &dir) {
    std::vector<std::string> args = o.before;
    if (args.front() == "verify") {
        args.push_back("--output-dir");
        args.push_back((dir / "verify_out").string());
    }
    args.push_back(o.option);
    args.push_back(path.string());
    return args;
}

TEST_F(ForeignFiles, AStrangersLinkIsNeverWrittenThrough) {
    for (const ResultOption &o : resultOptions()) {
        SCOPED_TRACE(o.name);
        const fs::path link = shared_ / o.file;
        fs::remove(link);
        ASSERT_TRUE(asStranger([&] { return symlink(victim_.c_str(), link.c_str()) == 0; }));
        const ProcessResult r = qsim::testing::qsim(withPath(o, link, dir_.path()));
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("belongs to another user"), std::string::npos) << r.err;
        EXPECT_EQ(contents(victim_), "precious\n");
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// A link of the user's own onto a file in a folder the stranger can change (who could swap
// the file for a link of theirs at any time), and a folder name on the way that is the
// stranger's link. A dangling link is no such case: the new file replaces the link itself.
TEST_F(ForeignFiles, ALinkIntoAFolderOthersCanChangeIsRefused) {
    const fs::path theirs = shared_ / "theirs";
    ASSERT_TRUE(asStranger([&] {
        if (mkdir(theirs.c_str(), 0777) != 0 || chmod(theirs.c_str(), 0777) != 0) return false;
        std::ofstream(theirs / "y.csv") << "theirs\n";
        return true;
    }));
    const fs::path rootsLink = dir_.path() / "y.csv";
    ASSERT_EQ(symlink((theirs / "y.csv").c_str(), rootsLink.c_str()), 0);
    ProcessResult r = qsim::testing::qsim({"run", "--stop-time", "0.01", "--output", rootsLink});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("other users can change"), std::string::npos) << r.err;
    EXPECT_EQ(contents(theirs / "y.csv"), "theirs\n");

    const fs::path folderLink = shared_ / "out";
    ASSERT_TRUE(asStranger([&] { return symlink(dir_.path().c_str(), folderLink.c_str()) == 0; }));
    r = qsim::testing::qsim(
        {"run", "--stop-time", "0.01", "--output", (folderLink / "victim.txt.csv").string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("belongs to another user"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "victim.txt.csv"));
    r = qsim::testing::qsim({"verify", "--stop-time", "0.01", "--no-plot", "--output-dir",
                             (folderLink / "results").string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_FALSE(fs::exists(dir_.path() / "results"));
}

// A file the stranger left in the shared folder, open to everyone: the result replaces it, with
// the permissions the user's umask gives, so the stranger cannot rewrite the result.
TEST_F(ForeignFiles, AStrangersFileLeavesNoPermissionsBehind) {
    const fs::path planted = shared_ / "y.csv";
    ASSERT_TRUE(asStranger([&] {
        std::ofstream(planted) << "planted\n";
        return chmod(planted.c_str(), 0666) == 0;
    }));
    const ProcessResult r =
        qsim::testing::qsim({"run", "--stop-time", "0.01", "--output", planted.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 022, 0u) << std::oct << (st.st_mode & 0777);
    EXPECT_EQ(contents(planted).rfind("t,y\n", 0), 0u);
}

// A FIFO (or a socket) at a result or input path: refused at once, never an open that blocks.
TEST_F(ForeignFiles, AFifoAtAnyPathIsRefusedWithoutBlocking) {
    const fs::path fifo = shared_ / "f";
    ASSERT_TRUE(asStranger([&] { return mkfifo(fifo.c_str(), 0666) == 0; }));
    const fs::path own = dir_.path() / "own.fifo.csv";
    ASSERT_EQ(mkfifo(own.c_str(), 0600), 0);
    const std::string out = (dir_.path() / "verify_out").string();
    const std::vector<std::vector<std::string>> runs = {
        {"run", "--stop-time", "0.01", "--output", own.string()},
        {"run", "--stop-time", "0.01", "--output", fifo.string()},
        {"run", "--stop-time", "0.01", "--json", own.string()},
        {"run", "--stop-time", "0.01", "--input", own.string()},
        {"run", "--mode", "modelref", "--load-state", (dir_.path() / "fifo.mat").string()},
        {"verify", "--stop-time", "0.01", "--no-plot", "--output-dir", out, "--junit",
         own.string()},
        {"verify", "--stop-time", "0.01", "--no-plot", "--output-dir", out, "--input",
         own.string()},
    };
    ASSERT_EQ(mkfifo((dir_.path() / "fifo.mat").c_str(), 0600), 0);
    for (const auto &args : runs) {
        SCOPED_TRACE(args[args.size() - 2]);
        // Bounded: a qsim that blocked in open() would be killed at the deadline.
        const ProcessResult r = qsim::testing::runProcess(QSIM_TEST_QSIM, args, {}, 20);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("FIFO"), std::string::npos) << r.err;
    }
}

}  // namespace
