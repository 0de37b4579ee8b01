// Output files on a full disk (/dev/full, directly or behind a symlink with the file's
// extension): every kind of file qsim writes fails the run with a message naming the file,
// instead of a run that reports success and leaves nothing readable behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "qsim_test_support.h"

namespace {

using qsim::testing::ProcessResult;
using qsim::testing::ScratchDir;

struct FullDiskCase {
    const char *name;
    const char *mode;
    const char *option;  // --output or --save-state
    const char *file;    // the name that points at /dev/full
};

const FullDiskCase kCases[] = {
    {"csv_output", "normal", "--output", "y.csv"},
    {"mat_output", "normal", "--output", "y.mat"},
    {"mat_output_modelref", "modelref", "--output", "y.mat"},
    {"saved_state", "modelref", "--save-state", "state.mat"},
};

void PrintTo(const FullDiskCase &c, std::ostream *os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, FailsTheRunAndNamesTheFile) {
    const FullDiskCase &c = GetParam();
    ScratchDir dir;
    const std::string path = dir.file(c.file);
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    ProcessResult r =
        qsim::testing::qsim({"run", "--mode", c.mode, "--stop-time", "0.05", c.option, path});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("'" + path + "'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("steps/s"), std::string::npos)
        << "a summary claims the run went well: " << r.out;
}

INSTANTIATE_TEST_SUITE_P(Robustness, FullDisk, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FullDisk, DeviceAsCsvOutputNamesTheError) {
    ProcessResult r = qsim::testing::qsim({"run", "--stop-time", "0.01", "--output", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

}  // namespace
