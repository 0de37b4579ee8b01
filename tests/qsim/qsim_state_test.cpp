/* qsim run --save-state / --load-state: the MAT-file round trip and refusal of bad files. */
#include <gtest/gtest.h>
#include <matio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

// The sim-state struct variable of a state file, field names in order.
std::vector<std::string> stateFields(const std::string &path, double &tNext) {
    // Empty when the file cannot be opened or holds no simState; tNext then keeps the caller's
    // value.
    std::vector<std::string> names;
    mat_t *mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (!mat) return names;
    matvar_t *s = Mat_VarRead(mat, "simState");
    if (s) {
        unsigned n = Mat_VarGetNumberOfFields(s);
        char *const *f = Mat_VarGetStructFieldnames(s);
        // The names belong to s, so they are copied into strings before Mat_VarFree releases them.
        for (unsigned i = 0; i < n; ++i) names.emplace_back(f[i]);
        // Index 3 counts from zero: the fourth field, which the caller's expected name list shows
        // to be tNext. A missing or empty field gives -1, which no saved time equals.
        matvar_t *t = Mat_VarGetStructFieldByIndex(s, 3, 0);
        tNext = t && t->data ? *static_cast<const double *>(t->data) : -1;
        Mat_VarFree(s);
    }
    Mat_Close(mat);
    return names;
}

// The parameter is the word passed to --mode.
class QsimState : public ::testing::TestWithParam<const char *> {};

TEST_P(QsimState, SavedStateResumesTheRun) {
    const std::string mode = GetParam();
    TempFolder dir;
    // The first run stops at 0.005 and saves; the second picks the state up and goes on to 0.01.
    // Both runs must use the same mode, since a state names the S-function that saved it.
    ProcessResult first = qsim({"run", "--mode", mode, "--stop-time", "0.005", "--save-state",
                                dir.file("s.mat"), "--output", dir.file("a.csv")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    double tNext = 0;
    EXPECT_EQ(stateFields(dir.file("s.mat"), tNext),
              (std::vector<std::string>{"localX", "mdlrefDW", "disallowedStateData", "tNext",
                                        "tNextTid"}));
    // Compared exactly: the stored time must be the very double that 0.006 denotes, one step of
    // 0.001 past the stop time.
    EXPECT_EQ(tNext, 0.006);
    ProcessResult second = qsim({"run", "--mode", mode, "--stop-time", "0.01", "--load-state",
                                 dir.file("s.mat"), "--output", dir.file("b.csv")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    std::vector<CsvRow> rows = readCsv(dir.file("b.csv"));
    // The resumed run writes only its own steps: 0.006, 0.007, 0.008, 0.009 and 0.01. The
    // assertion stops the test here on a wrong count, as front() and back() are undefined on an
    // empty vector.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.front().t, "0.006");
    EXPECT_EQ(rows.back().t, "0.01");
    EXPECT_NE(second.out.find("5 steps"), std::string::npos) << second.out;
}

INSTANTIATE_TEST_SUITE_P(Modes, QsimState, ::testing::Values("normal", "modelref"));

TEST(QsimStateFiles, BadStateFilesAreRefusedClearly) {
    TempFolder dir;
    // No --mode is given, so this state comes from the default mode, whose S-function the msf.mat
    // case below names as 'Orrery'.
    ProcessResult saved = qsim({"run", "--stop-time", "0.005", "--save-state", dir.file("s.mat")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    auto size = std::filesystem::file_size(dir.file("s.mat"));
    {
        std::ifstream in(dir.file("s.mat"), std::ios::binary);
        std::string bytes(size, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before qsim reads it.
        std::ofstream(dir.file("truncated.mat"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size / 2));
        // A Level 5 MAT-file's header is 128 bytes long, so this copy ends before the first
        // variable.
        std::ofstream(dir.file("header-only.mat"), std::ios::binary).write(bytes.data(), 128);
    }
    dir.write("garbage.mat", "this is not a MAT-file at all");
    {
        // A MAT-file from elsewhere: a signal, no state.
        mat_t *mat = Mat_CreateVer(dir.file("foreign.mat").c_str(), nullptr, MAT_FT_MAT5);
        double u[2] = {1, 2};
        size_t dims[2] = {2, 1};
        // With option 0 matio copies the data, so v does not depend on the local array u.
        matvar_t *v = Mat_VarCreate("u", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, u, 0);
        Mat_VarWrite(mat, v, MAT_COMPRESSION_NONE);
        Mat_VarFree(v);
        Mat_Close(mat);
    }
    // A sound state from the other mode: the default-mode run below must refuse it for its
    // S-function, not for damage.
    ProcessResult msf = qsim(
        {"run", "--mode", "modelref", "--stop-time", "0.005", "--save-state", dir.file("msf.mat")});
    ASSERT_EQ(msf.exitCode, 0) << msf.err;
    // Each expected text is a fragment of the error output. No file is made for missing.mat, which
    // tests the path that does not exist.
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
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(r.err.rfind("qsim: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.file << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("y.csv"))) << "no output from a refused run";
    }
    // A state whose time lies beyond this run's stop time: the options do not fit, a usage error.
    ProcessResult late = qsim({"run", "--stop-time", "0.004", "--load-state", dir.file("s.mat")});
    // The state was saved by a run to 0.005, already past this run's 0.004.
    EXPECT_EQ(late.exitCode, 2);
    EXPECT_NE(late.err.find("lies after the stop time"), std::string::npos) << late.err;
}

// Gives an empty string for a file that cannot be opened; the caller's size assertion catches
// that.
std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "0x9e3779b9 0x..." of a file's checksum variable, as qsim writes it in its messages.
std::string checksumOf(const std::string &path) {
    std::string text;
    mat_t *mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (!mat) return text;
    if (matvar_t *v = Mat_VarRead(mat, "simStateChecksum")) {
        // Missing data or a class other than uint32 ends the loop before its first pass, leaving
        // the text empty as for a missing variable.
        for (size_t i = 0; v->data && v->class_type == MAT_C_UINT32 && i < 4; ++i) {
            // The longest word is a space, "0x" and eight digits: 11 characters and the
            // terminator.
            char word[16];
            std::snprintf(word, sizeof word, "%s0x%08x", i ? " " : "",
                          static_cast<const uint32_t *>(v->data)[i]);
            text += word;
        }
        Mat_VarFree(v);
    }
    Mat_Close(mat);
    return text;
}

// A modelref state file changed in place; each is refused with the file's name and the reason,
// before anything is allocated from its counts, and without a crash.
TEST(QsimStateFiles, DamagedOrForeignStatesAreRefused) {
    TempFolder dir;
    const std::string good = dir.file("s.mat");
    ProcessResult saved =
        qsim({"run", "--mode", "modelref", "--stop-time", "0.005", "--save-state", good});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string bytes = readBytes(good);
    const std::string checksum = checksumOf(good);
    // The expected messages below are built from this text, and substr(10) would throw on an empty
    // string.
    ASSERT_FALSE(checksum.empty()) << "the state file carries no sim-state checksum";
    // Keeps the fixed offsets, the highest being 0x28E, inside the file, and bytes.size() - 16
    // from wrapping around.
    ASSERT_GT(bytes.size(), 0x300u);
    {
        // The same state without the checksum, as a build that registers none saves it.
        mat_t *in = Mat_Open(good.c_str(), MAT_ACC_RDONLY);
        mat_t *out = Mat_CreateVer(dir.file("unsummed.mat").c_str(), nullptr, MAT_FT_MAT5);
        ASSERT_TRUE(in && out);
        // Copying these two by name leaves simStateChecksum out of the new file.
        for (const char *name : {"simState", "sfunction"}) {
            matvar_t *v = Mat_VarRead(in, name);
            ASSERT_TRUE(v) << name;
            Mat_VarWrite(out, v, MAT_COMPRESSION_NONE);
            Mat_VarFree(v);
        }
        Mat_Close(in);
        Mat_Close(out);
    }
    // An empty with means the file already exists under that name and is used as it stands.
    struct Patch {
        const char *file;
        size_t offset;
        std::string with;
        std::string expected;
    };
    // The checksum's first word is the last variable's first data bytes.
    const size_t firstWord = bytes.size() - 16;
    // Read as a little-endian word this is 0x04030201, the value the expected message starts with.
    const std::string foreign = "\x01\x02\x03\x04";
    // The fixed offsets hold only for the layout in which qsim writes the state, so they must be
    // found again if that changes. Each checksum word takes ten characters, so substr(10) drops
    // the first and keeps the other three with their leading space.
    const Patch patches[] = {
        {"sfunction-length.mat", 0x28E, "\xF3", "variable 'sfunction'"},
        {"field-count.mat", 0xC4, "\xF8\xFF\xFF\x7F", "variable 'simState'"},
        {"foreign-checksum.mat", firstWord, foreign,
         "0x04030201" + checksum.substr(10) + ", but 'Quillet_msf' registers " + checksum},
        {"unsummed.mat", 0, "", "checksum none, but 'Quillet_msf' registers " + checksum},
    };
    for (const Patch &p : patches) {
        const std::string path = dir.file(p.file);
        if (!p.with.empty()) {
            // Each patch starts from a fresh copy, so damage does not add up. Replacing as many
            // bytes as are written keeps the file's length.
            std::string changed = bytes;
            changed.replace(p.offset, p.with.size(), p.with);
            std::ofstream(path, std::ios::binary) << changed;
        }
        ProcessResult r = qsim({"run", "--mode", "modelref", "--stop-time", "0.01", "--load-state",
                                path, "--output", dir.file("y.csv")});
        // A file error: 2, as for a missing input.
        EXPECT_EQ(r.exitCode, 2) << p.file << "\n" << r.err;
        // Messages name the file either in quotes or followed by a colon; both forms count.
        const bool named = r.err.find("'" + path + "'") != std::string::npos ||
                           r.err.find(path + ":") != std::string::npos;
        EXPECT_TRUE(named) << p.file << ": the message does not name the file: " << r.err;
        EXPECT_NE(r.err.find(p.expected), std::string::npos) << p.file << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("y.csv"))) << "no output from a refused run";
    }
}

}  // namespace
}  // namespace qsim::testing
