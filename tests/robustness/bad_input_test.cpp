// Input files that are no signal files: each one ends the run at once with exit status 2 and a
// message naming the file, whatever it holds (nothing, random bytes, a never-ending stream,
// an overlong line, a folder, a damaged MAT-file).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <random>
#include <string>

#include "qsim_test_support.h"

namespace {

using qsim::testing::ProcessResult;
using qsim::testing::ScratchDir;

enum class Make { Text, Symlink, Folder, RandomBytes };

struct BadInput {
    const char *name;
    const char *file;  // name in the scratch folder
    Make make;
    std::string content;  // text, or the symlink's target
    const char *message;  // expected in the error
};

void PrintTo(const BadInput &b, std::ostream *os) { *os << b.name; }

const BadInput kInputs[] = {
    {"empty", "u.csv", Make::Text, "", "the file is empty"},
    {"random_bytes", "u.csv", Make::RandomBytes, "", "has no column 'u'"},
    {"never_ending", "u.csv", Make::Symlink, "/dev/zero", "the line is longer than 65536 bytes"},
    {"overlong_line", "u.csv", Make::Text, "t,u\n0," + std::string(70000, '1') + "\n",
     "u.csv:2: the line is longer than 65536 bytes"},
    {"folder", "u.csv", Make::Folder, "", "it is a directory"},
    {"not_a_number", "u.csv", Make::Text, "t,u\n0,1\n0.001,one\n", "u.csv:3: u value 'one'"},
    {"time_going_back", "u.csv", Make::Text, "t,u\n0.002,1\n0.001,2\n",
     "lies before the one above it"},
    {"header_only", "u.csv", Make::Text, "t,u\n", "has a header but no samples"},
    {"mat_garbage", "u.mat", Make::RandomBytes, "", "as a MAT-file"},
    {"mat_never_ending", "u.mat", Make::Symlink, "/dev/zero", "as a MAT-file"},
};

class BadInputFiles : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputFiles, EndTheRunWithAClearError) {
    const BadInput &b = GetParam();
    ScratchDir dir;
    const std::string path = dir.file(b.file);
    switch (b.make) {
        case Make::Text:
            dir.write(b.file, b.content);
            break;
        case Make::Symlink:
            ASSERT_EQ(symlink(b.content.c_str(), path.c_str()), 0);
            break;
        case Make::Folder:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            break;
        case Make::RandomBytes: {
            std::mt19937 random(20161);
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(random() & 0xFF));
            break;
        }
    }
    ProcessResult r = qsim::testing::runProcess(
        QSIM_TEST_QSIM, {"run", "--input", path, "--stop-time", "0.01"}, {}, 30);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err.substr(0, 500);
    EXPECT_NE(r.err.find(path), std::string::npos) << "the message does not name the file";
}

INSTANTIATE_TEST_SUITE_P(Robustness, BadInputFiles, ::testing::ValuesIn(kInputs),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A run longer than memory allows (a trillion steps) ends with a message and exit 1, not an
// abort. The address space of qsim is bounded so that the test cannot exhaust the machine even
// where the system would promise the memory; sanitizer builds need a huge address space and
// skip it.
TEST(TooLongRun, EndsWithAnOutOfMemoryMessage) {
#ifdef ROBUSTNESS_SANITIZED
    GTEST_SKIP() << "the address-space limit does not fit the sanitizers' shadow memory";
#endif
    // A MAT output holds the whole series; a run without output or with a CSV output does not.
    ScratchDir dir;
    const std::string command = "ulimit -v 4000000 && exec '" + std::string(QSIM_TEST_QSIM) +
                                "' run --stop-time 1e9 --output '" + dir.file("y.mat") + "'";
    qsim::testing::ProcessResult r = qsim::testing::runProcess("/bin/sh", {"-c", command}, {}, 60);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("qsim: error: out of memory"), std::string::npos) << r.err;
}

}  // namespace
