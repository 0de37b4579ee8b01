/* qsim's SIL options: values out of range are usage errors when the command line is read, and
 * a value in range reaches the XIL host services as it was written. */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

TEST(QsimXilOptions, TimeoutOutOfRangeIsAUsageErrorNamingTheRange) {
    const char *values[] = {"0", "-1", "1e9", "0.0004", "nan", "inf", "abc", ""};
    for (const char *command : {"run", "verify", "sweep"}) {
        for (const char *value : values) {
            std::vector<std::string> args = {command, "--xil-timeout", value};
            if (std::string(command) == "run") args.insert(args.end(), {"--mode", "sil"});
            ProcessResult r = qsim(args);
            EXPECT_EQ(r.exitCode, 2) << command << " --xil-timeout '" << value << "': " << r.err;
            EXPECT_EQ(r.err.rfind("qsim: error: --xil-timeout", 0), 0u) << r.err;
            if (*value) {
                EXPECT_NE(r.err.find(value), std::string::npos) << r.err;
            }
            EXPECT_NE(r.err.find("from 0.001 to 86400"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("In-the-Loop"), std::string::npos) << r.err;
        }
    }
}

TEST(QsimXilOptions, HelpStatesTheTimeoutRange) {
    for (const char *command : {"run", "verify", "sweep"}) {
        ProcessResult r = qsim({command, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("--xil-timeout"), std::string::npos) << command;
        EXPECT_NE(r.out.find("from 0.001 to 86400"), std::string::npos) << r.out;
    }
}

// An application that never reports its port: the start hook gives up after exactly the
// timeout given, unrounded.
TEST(QsimXilOptions, TimeoutReachesTheHostUnrounded) {
    if (!QSIM_TEST_HAVE_SIL) SKIP_OR_FAIL_IN_CI(kSilMissing);
    TempFolder dir;
    const std::string silent = dir.file("silent_application");
    dir.write("silent_application", "#!/bin/sh\nexec sleep 60\n");
    ASSERT_EQ(chmod(silent.c_str(), 0700), 0);
    ProcessResult r =
        qsim({"run", "--mode", "sil", "--stop-time", "0.01", "--xil-timeout", "0.0125"},
             {"QSIM_XIL_EXECUTABLE=" + silent});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("did not report its server port"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("within 0.0125 s"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qsim::testing
