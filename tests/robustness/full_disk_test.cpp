// Output files on a full disk (/dev/full, directly or behind a symlink with the file's
// extension, and a small tmpfs filled to the last byte): every kind of file qsim writes fails
// the run with a message naming the file, instead of a run that reports success and leaves
// nothing readable behind, and a good file that was there before stays whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "qsim_test_support.h"
#include "small_disk.h"

namespace {

using qsim::testing::ProcessResult;
using qsim::testing::SmallDisk;
using qsim::testing::TempFolder;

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
    TempFolder dir;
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

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The same files on a tmpfs of this test process's own mount namespace (it vanishes with the
// process), filled up around a good file of the same name.
class FullTmpfs : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullTmpfs, FailsTheRunAndLeavesTheOldFileWhole) {
    const FullDiskCase &c = GetParam();
    TempFolder dir;
    const std::string disk = dir.file("disk");
    const SmallDisk small(disk, "128k");
    if (small.error())
        SKIP_OR_FAIL_IN_CI("cannot mount a small tmpfs here (" + *small.error() +
                           "); the /dev/full cases cover the failing write");
    const std::string path = disk + "/" + c.file;
    std::ofstream(path, std::ios::binary) << "the good file";
    small.fill("filler");
    ProcessResult r =
        qsim::testing::qsim({"run", "--mode", c.mode, "--stop-time", "1", c.option, path});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("'" + path + "'"), std::string::npos) << r.err;
    const std::string after = contents(path);
    EXPECT_TRUE(after == "the good file")
        << "the good file was replaced by " << after.size() << " bytes: " << after.substr(0, 40);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(disk))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", c.file})) << "a temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Robustness, FullTmpfs, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// verify --targets on a full disk: every result file that cannot be written fails the command
// (exit 1) with the file named, while the verdict itself is a pass.
TEST(FullTmpfs, VerifyTargetsFailsWhenAResultFileCannotBeWritten) {
    TempFolder dir;
    const std::string disk = dir.file("disk");
    const SmallDisk small(disk, "64k");
    if (small.error())
        SKIP_OR_FAIL_IN_CI("cannot mount a small tmpfs here (" + *small.error() + ")");
    small.fill("filler");
    for (const char *option : {"--json", "--junit", "--report"}) {
        const std::string path = disk + (std::string(option) == "--report" ? "/r" : "/result");
        ProcessResult r = qsim::testing::qsim(
            {"verify", "--targets", "aarch64", "--stop-time", "0.01", option, path});
        if (r.out.find("verdict: every target matches") == std::string::npos)
            SKIP_OR_FAIL_IN_CI("the aarch64 target does not run here: " + r.out + r.err);
        EXPECT_EQ(r.exitCode, 1) << option << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write '" + path), std::string::npos) << r.err;
    }
}

TEST(FullDisk, DeviceAsCsvOutputNamesTheError) {
    ProcessResult r = qsim::testing::qsim({"run", "--stop-time", "0.01", "--output", "/dev/full"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

}  // namespace
