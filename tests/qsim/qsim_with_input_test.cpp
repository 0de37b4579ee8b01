/* qsim run --with-input: the input each output was computed from, beside it in the output file,
 * read back to the same bits. */
#include <gtest/gtest.h>
#include <matio.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Quillet.h"
#include "qsim_test_support.h"
#include "single_mat_input.h"

namespace qsim::testing {
namespace {

// Inputs whose bits a careless text form loses: both zeros, a denormal, NaNs with a sign and a
// payload, the infinities.
const std::uint32_t kInputBits[] = {0x00000000u, 0x80000000u, 0x3e800000u, 0x00000001u,
                                    0x7fc00000u, 0xffc00000u, 0x7fc12345u, 0xffe00001u,
                                    0x7f800000u, 0xff800000u, 0xc0490fdbu};

// The bytes are copied, not converted, so every pattern survives as it stands: 0x3e800000 becomes
// 0.25, where a cast of the integer would give about 1.05e9.
float floatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A MAT-file with u as singles, one sample per step: the inputs exactly as their bits.
void writeInputMat(const std::string &path) {
    qsim::testing::writeSingleInputMat(path, {std::begin(kInputBits), std::end(kInputBits)});
}

// Both ends count: steps of 0.001 from 0 to 0.01 make eleven samples. A pattern added to
// kInputBits needs a later stop time too, or the row count in expectInputBesideOutput fails.
const std::string kStop = "0.01";  // the eleven inputs, one a step

// Empty fields are kept, so "0,,1" gives three fields and an empty line gives one. Quotes have no
// meaning here; the columns read are plain numbers.
std::vector<std::string> splitCommas(const std::string &line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        // At the last field comma is npos, and the huge count npos - start is cut by substr to the
        // rest of the line.
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// The CSV text of t,u,y: u's bits are the input's, y is the model's output of that u.
void expectInputBesideOutput(const std::string &csv) {
    std::istringstream in(csv);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "t,u,y");
    std::size_t i = 0;
    while (std::getline(in, line)) {
        // This has to come before kInputBits[i] is read: a surplus row stops here instead of
        // indexing past the table. Missing rows are caught by the count after the loop.
        ASSERT_LT(i, std::size(kInputBits)) << line;
        std::vector<std::string> fields = splitCommas(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        const float u = std::strtof(fields[1].c_str(), nullptr);
        // Bits are compared because float equality would fail on equal NaNs and pass 0 for -0.
        EXPECT_EQ(bitsOf(u), kInputBits[i]) << "row " << i << ": " << line;
        const float y = std::strtof(fields[2].c_str(), nullptr);
        // The expected y comes from the table's bits, not from the u just parsed, so a wrong u
        // column cannot hide a wrong y.
        EXPECT_EQ(bitsOf(y), bitsOf(custom_output_fcn(floatOf(kInputBits[i])))) << line;
        ++i;
    }
    EXPECT_EQ(i, std::size(kInputBits));
}

TEST(QsimWithInput, CsvFileHasTheInputColumnBitForBit) {
    TempFolder dir;
    writeInputMat(dir.file("u.mat"));
    ProcessResult r = qsim({"run", "--input", dir.file("u.mat"), "--output", dir.file("y.csv"),
                            "--stop-time", kStop, "--with-input"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream file(dir.file("y.csv"));
    std::stringstream text;
    text << file.rdbuf();
    expectInputBesideOutput(text.str());
}

TEST(QsimWithInput, StandardOutputGetsTheSameColumns) {
    TempFolder dir;
    writeInputMat(dir.file("u.mat"));
    // With "-" the series goes to standard output, and r.out is checked from its first line to its
    // last, so a note printed among the rows would fail the test.
    ProcessResult r = qsim({"run", "--input", dir.file("u.mat"), "--output", "-", "--stop-time",
                            kStop, "--with-input"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectInputBesideOutput(r.out);
}

TEST(QsimWithInput, MatFileGetsUAsSingles) {
    TempFolder dir;
    writeInputMat(dir.file("u.mat"));
    // Both runs write the same y.mat. The run without the option comes first, so no u from an
    // earlier run can be in the file when its absence is checked.
    for (bool withInput : {false, true}) {
        std::vector<std::string> args = {"run",      "--input",         dir.file("u.mat"),
                                         "--output", dir.file("y.mat"), "--stop-time",
                                         kStop};
        if (withInput) args.push_back("--with-input");
        ProcessResult r = qsim(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        mat_t *mat = Mat_Open(dir.file("y.mat").c_str(), MAT_ACC_RDONLY);
        ASSERT_TRUE(mat);
        // Mat_VarRead gives null for a name the file does not hold, which is how the absence of u
        // is seen below.
        matvar_t *u = Mat_VarRead(mat, "u");
        matvar_t *y = Mat_VarRead(mat, "y");
        ASSERT_TRUE(y);
        if (!withInput) {
            EXPECT_EQ(u, nullptr) << "without --with-input the MAT-file holds t and y only";
        } else {
            ASSERT_TRUE(u);
            EXPECT_EQ(u->class_type, MAT_C_SINGLE);
            // The product of the dimensions is compared, so a row and a column both pass. It is an
            // ASSERT because the loop below reads that many values.
            ASSERT_EQ(u->dims[0] * u->dims[1], std::size(kInputBits));
            const float *values = static_cast<const float *>(u->data);
            for (std::size_t i = 0; i < std::size(kInputBits); ++i)
                EXPECT_EQ(bitsOf(values[i]), kInputBits[i]) << "step " << i;
        }
        // u is null in the run without the option, which Mat_VarFree accepts. The values read
        // above belong to u, so it is freed only after the loop.
        Mat_VarFree(u);
        Mat_VarFree(y);
        Mat_Close(mat);
    }
}

TEST(QsimWithInput, TheBuiltInStimulusIsWrittenToo) {
    TempFolder dir;
    ProcessResult r = qsim({"run", "--stop-time", "0.002", "--output", "-", "--with-input"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "t,u,y");
    int rows = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> fields = splitCommas(line);
        ASSERT_EQ(fields.size(), 3u) << line;
        const float u = std::strtof(fields[1].c_str(), nullptr);
        const float y = std::strtof(fields[2].c_str(), nullptr);
        // There is no table of inputs for the built-in stimulus, so the expected y is computed
        // from the u read back from the same row.
        EXPECT_EQ(bitsOf(y), bitsOf(custom_output_fcn(u))) << line;
        ++rows;
    }
    // The steps at 0, 0.001 and 0.002 make three rows; the count also keeps an output with a
    // header alone from passing.
    EXPECT_EQ(rows, 3);
}

// The message must name both the option given and the one it needs.
TEST(QsimWithInput, WithoutAnOutputFileIsAUsageError) {
    ProcessResult r = qsim({"run", "--stop-time", "0.002", "--with-input"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--with-input"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--output"), std::string::npos) << r.err;
}

TEST(QsimWithInput, VerifyHelpSaysItsSeriesFileHasTheInput) {
    ProcessResult r = qsim({"verify", "--help"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("verify_series.csv already holds the input"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qsim::testing
