/* qsim run --save-state / --load-state: the MAT-file round trip and refusal of bad files. */
#include <gtest/gtest.h>
#include <matio.h>

#include <filesystem>
#include <fstream>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

// The sim-state struct variable of a state file, field names in order.
std::vector<std::string> stateFields(const std::string &path, double &tNext) {
    std::vector<std::string> names;
    mat_t *mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (!mat) return names;
    matvar_t *s = Mat_VarRead(mat, "simState");
    if (s) {
        unsigned n = Mat_VarGetNumberOfFields(s);
        char *const *f = Mat_VarGetStructFieldnames(s);
        for (unsigned i = 0; i < n; ++i) names.emplace_back(f[i]);
        matvar_t *t = Mat_VarGetStructFieldByIndex(s, 3, 0);
        tNext = t && t->data ? *static_cast<const double *>(t->data) : -1;
        Mat_VarFree(s);
    }
    Mat_Close(mat);
    return names;
}

class QsimState : public ::testing::TestWithParam<const char *> {};

TEST_P(QsimState, SavedStateResumesTheRun) {
    const std::string mode = GetParam();
    ScratchDir dir;
    ProcessResult first = qsim({"run", "--mode", mode, "--stop-time", "0.005", "--save-state",
                                dir.file("s.mat"), "--output", dir.file("a.csv")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    double tNext = 0;
    EXPECT_EQ(stateFields(dir.file("s.mat"), tNext),
              (std::vector<std::string>{"localX", "mdlrefDW", "disallowedStateData", "tNext",
                                        "tNextTid"}));
    EXPECT_EQ(tNext, 0.006);
    ProcessResult second = qsim({"run", "--mode", mode, "--stop-time", "0.01", "--load-state",
                                 dir.file("s.mat"), "--output", dir.file("b.csv")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    std::vector<CsvRow> rows = readCsv(dir.file("b.csv"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.front().t, "0.006");
    EXPECT_EQ(rows.back().t, "0.01");
    EXPECT_NE(second.out.find("5 steps"), std::string::npos) << second.out;
}

INSTANTIATE_TEST_SUITE_P(Modes, QsimState, ::testing::Values("normal", "modelref"));

TEST(QsimStateFiles, BadStateFilesAreRefusedClearly) {
    ScratchDir dir;
    ProcessResult saved = qsim({"run", "--stop-time", "0.005", "--save-state", dir.file("s.mat")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    auto size = std::filesystem::file_size(dir.file("s.mat"));
    {
        std::ifstream in(dir.file("s.mat"), std::ios::binary);
        std::string bytes(size, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        std::ofstream(dir.file("truncated.mat"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size / 2));
        std::ofstream(dir.file("header-only.mat"), std::ios::binary).write(bytes.data(), 128);
    }
    dir.write("garbage.mat", "this is not a MAT-file at all");
    {
        // A MAT-file from elsewhere: a signal, no state.
        mat_t *mat = Mat_CreateVer(dir.file("foreign.mat").c_str(), nullptr, MAT_FT_MAT5);
        double u[2] = {1, 2};
        size_t dims[2] = {2, 1};
        matvar_t *v = Mat_VarCreate("u", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, u, 0);
        Mat_VarWrite(mat, v, MAT_COMPRESSION_NONE);
        Mat_VarFree(v);
        Mat_Close(mat);
    }
    ProcessResult msf = qsim(
        {"run", "--mode", "modelref", "--stop-time", "0.005", "--save-state", dir.file("msf.mat")});
    ASSERT_EQ(msf.exitCode, 0) << msf.err;
    struct Case {
        const char *file;
        const char *expected;
    } cases[] = {
        {"truncated.mat", "truncated.mat"},
        {"header-only.mat", "header-only.mat"},
        {"garbage.mat", "as a MAT-file"},
        {"foreign.mat", "no readable variable 'simState'"},
        {"msf.mat", "saved by S-function 'Quillet_msf', not by 'Orrery'"},
        {"missing.mat", "cannot read"},
    };
    for (const Case &c : cases) {
        ProcessResult r = qsim({"run", "--stop-time", "0.01", "--load-state", dir.file(c.file),
                                "--output", dir.file("y.csv")});
        // A file error: 2, as for a missing input.
        EXPECT_EQ(r.exitCode, 2) << c.file << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("qsim: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.file << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("y.csv"))) << "no output from a refused run";
    }
    // A state whose time lies beyond this run's stop time.
    ProcessResult late = qsim({"run", "--stop-time", "0.004", "--load-state", dir.file("s.mat")});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_NE(late.err.find("lies after the stop time"), std::string::npos) << late.err;
}

}  // namespace
}  // namespace qsim::testing
