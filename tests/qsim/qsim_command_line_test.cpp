// The command line around the commands: each help says the exit statuses once, the top-level
// help names every mode, a verdict option given without what it applies to is a usage error,
// and the folders qsim loads plug-ins from must exist and should be the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

size_t countOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(QsimCommandLine, EveryHelpSaysTheExitStatusOnce) {
    for (const char *command : {"run", "verify", "sweep", "accuracy", "targets", "version"}) {
        ProcessResult r = qsim({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_EQ(countOf(r.out, "Exit status:"), 1u) << command << ":\n" << r.out;
    }
    ProcessResult top = qsim({"--help"});
    EXPECT_EQ(countOf(top.out, "Exit status:"), 1u) << top.out;
}

TEST(QsimCommandLine, TopLevelHelpNamesEveryMode) {
    ProcessResult r = qsim({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char *mode : {"(normal)", "(modelref)", "(sil)", "(pil)"})
        EXPECT_NE(r.out.find(mode), std::string::npos) << mode << " in:\n" << r.out;
}

// --nan-policy decides the PIL targets' verdicts: without --targets it has nothing to decide,
// and verify refuses before it runs anything or makes a result folder.
TEST(QsimCommandLine, NanPolicyWithoutTargetsIsAUsageError) {
    struct Case {
        const char *policy;
        const char *expected;
    } cases[] = {
        {"any", "--nan-policy is for the PIL targets' verdicts (--targets)"},
        {"sometimes", "--nan-policy"},
    };
    for (const Case &c : cases) {
        TempFolder dir;
        ProcessResult r =
            runProcess(QSIM_TEST_QSIM, {"verify", "--nan-policy", c.policy, "--stop-time", "0.01"},
                       {"TMPDIR=" + dir.path().string()}, 120, dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << c.policy << ": " << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Run 'qsim verify --help' for usage."), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.policy;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << c.policy;
    }
}

// A plug-in folder that is not there is a mistake to say, not a reason to load the plug-ins
// from somewhere else without a word.
TEST(QsimCommandLine, APluginFolderThatIsNotAFolderIsRefused) {
    TempFolder dir;
    dir.write("file", "not a folder\n");
    struct Case {
        std::vector<std::string> args;
        std::string env;
        std::string expected;
    } cases[] = {
        {{"run", "--plugin-dir", dir.file("nowhere")},
         "",
         "--plugin-dir: cannot use '" + dir.file("nowhere") + "'"},
        {{"run", "--plugin-dir", dir.file("file")},
         "",
         "'" + dir.file("file") + "' is not a folder"},
        {{"verify", "--plugin-dir", dir.file("nowhere")}, "", "--plugin-dir"},
        {{"sweep", "--count", "10", "--plugin-dir", dir.file("nowhere")}, "", "--plugin-dir"},
        {{"targets", "--plugin-dir", dir.file("nowhere")}, "", "--plugin-dir"},
        {{"run"},
         "QSIM_PLUGIN_DIR=" + dir.file("nowhere"),
         "QSIM_PLUGIN_DIR: cannot use '" + dir.file("nowhere") + "'"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> env = {"TMPDIR=" + dir.path().string()};
        env.push_back(c.env.empty() ? "QSIM_PLUGIN_DIR=" : c.env);
        ProcessResult r = runProcess(QSIM_TEST_QSIM, c.args, env, 120, dir.path().string());
        EXPECT_EQ(r.exitCode, 2) << c.args[0] << " " << c.env << ": " << r.err;
        EXPECT_EQ(r.err.rfind("qsim: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Run 'qsim " + c.args[0] + " --help' for usage."), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"file"});
}

// Anything another user can put into a folder qsim loads from runs inside qsim: a folder
// others may write into is said, by the name it was given, whichever way it was named.
TEST(QsimCommandLine, APluginFolderOthersCanWriteIsWarnedAbout) {
    TempFolder dir;
    const std::string shared = dir.file("shared");
    const std::string own = dir.file("own");
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);  // as /tmp is: sticky, still open to all
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    const std::string warning =
        "qsim: warning: the plug-in folder '" + shared + "' can be written by other users";
    struct Case {
        std::vector<std::string> args;
        std::string env;
        bool warned;
    } cases[] = {
        {{"run", "--stop-time", "0.001", "--plugin-dir", shared}, "QSIM_PLUGIN_DIR=", true},
        {{"run", "--stop-time", "0.001"}, "QSIM_PLUGIN_DIR=" + shared, true},
        {{"targets", "--plugin-dir", shared}, "QSIM_PLUGIN_DIR=", true},
        {{"run", "--stop-time", "0.001", "--plugin-dir", own}, "QSIM_PLUGIN_DIR=", false},
    };
    for (const Case &c : cases) {
        ProcessResult r =
            runProcess(QSIM_TEST_QSIM, c.args, {c.env, "TMPDIR=" + dir.path().string()}, 120,
                       dir.path().string());
        EXPECT_EQ(r.exitCode, 0) << c.env << ": " << r.err;
        EXPECT_EQ(countOf(r.err, warning), c.warned ? 1u : 0u) << c.env << ": " << r.err;
        EXPECT_EQ(countOf(r.err, "can be written by other users"), c.warned ? 1u : 0u) << r.err;
    }
}

}  // namespace
}  // namespace qsim::testing
