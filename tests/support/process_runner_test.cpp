// The shared runner: given environment entries replace inherited ones of the same name (a copy
// that appended them let the inherited value win: getenv takes the first), the program runs in
// the folder asked for, and a program killed at the deadline is said to be.
#include "process_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "temp_folder.h"

namespace qsim::testing {
namespace {

TEST(RunProcess, GivenEnvironmentReplacesTheInheritedAndTheFolderIsTheOneAskedFor) {
    const TempFolder folder("process_runner");
    setenv("QUILLET_RUNNER_TEST", "inherited", 1);
    const ProcessResult r = runProcess("/bin/sh", {"-c", "pwd; printenv QUILLET_RUNNER_TEST"},
                                       {"QUILLET_RUNNER_TEST=given"}, 10, folder.path().string());
    unsetenv("QUILLET_RUNNER_TEST");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, folder.path().string() + "\ngiven\n");
}

TEST(RunProcess, AFolderThatCannotBeEnteredFailsTheStartAndSaysSo) {
    const TempFolder folder("process_runner");
    const ProcessResult r = runProcess("/bin/true", {}, {}, 10, folder.file("missing"));
    EXPECT_EQ(r.exitCode, 127);
    EXPECT_NE(r.err.find("chdir(" + folder.file("missing") + ") failed"), std::string::npos)
        << r.err;
}

TEST(RunProcess, AProgramPastItsDeadlineIsKilledAndSaidToBe) {
    const ProcessResult r = runProcess("/bin/sh", {"-c", "exec sleep 30"}, {}, 1);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_NE(r.err.find("/bin/sh was killed: it did not end within 1 s"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace qsim::testing
