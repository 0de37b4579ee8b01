// How qsim writes NaNs, pinned against fixed bits rather than one mode's output against
// another's: the same inputs (given as exact singles in a MAT-file) through every mode give
// both the same bits in a MAT output and the same texts in a CSV output. A negative NaN is
// "-nan", the plain quiet NaN "nan", a payload below the quiet bit "(0x...)".
#include <gtest/gtest.h>
#include <matio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qsim_test_support.h"
#include "single_mat_input.h"

namespace qsim::testing {
namespace {

struct NanCase {
    uint32_t u;          // the input's bits
    uint32_t y;          // the output's bits in every mode
    const char *text;    // the output as the CSV writes it
    const char *reason;  // why the model gives that
};

const NanCase kCases[] = {
    {0xFF800000u, 0xFFC00000u, "-nan", "u = -inf: sin and cos of infinity, the default NaN"},
    {0x7F800000u, 0xFFC00000u, "-nan", "u = +inf: the same default NaN"},
    {0x7FC00000u, 0x7FC00000u, "nan", "u = the quiet NaN, passed through"},
    {0xFFC00000u, 0xFFC00000u, "-nan", "u = the negative quiet NaN, passed through"},
    {0x7FC01234u, 0x7FC01234u, "nan(0x1234)", "u = a NaN with a payload, passed through"},
};

void writeInput(const std::string &path) {
    std::vector<std::uint32_t> bits;
    for (const NanCase &c : kCases) bits.push_back(c.u);
    qsim::testing::writeSingleInputMat(path, bits);
}

std::vector<uint32_t> outputBits(const std::string &path) {
    std::vector<uint32_t> bits;
    mat_t *mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (!mat) return bits;
    if (matvar_t *y = Mat_VarRead(mat, "y")) {
        if (y->class_type == MAT_C_SINGLE) {
            const float *values = static_cast<const float *>(y->data);
            for (size_t i = 0; i < y->dims[0] * y->dims[1]; ++i) bits.push_back(bitsOf(values[i]));
        }
        Mat_VarFree(y);
    }
    Mat_Close(mat);
    return bits;
}

class QsimNanText : public ::testing::TestWithParam<const char *> {};

TEST_P(QsimNanText, NaNsAreWrittenAsTheirBitsSay) {
    const std::string mode = GetParam();
    if (mode == "modelref" && !QSIM_TEST_HAVE_MODELREF) SKIP_OR_FAIL_IN_CI(kModelrefMissing);
    if (mode == "sil" && !QSIM_TEST_HAVE_SIL) SKIP_OR_FAIL_IN_CI(kSilMissing);
    TempFolder dir;
    writeInput(dir.file("u.mat"));
    const std::string stop = std::to_string(0.001 * double(std::size(kCases) - 1));
    for (const char *output : {"y.csv", "y.mat"}) {
        ProcessResult r = qsim({"run", "--mode", mode, "--input", dir.file("u.mat"), "--output",
                                dir.file(output), "--stop-time", stop},
                               {"TMPDIR=" + dir.path().string()});
        ASSERT_EQ(r.exitCode, 0) << output << ": " << r.err;
    }
    const std::vector<CsvRow> rows = readCsv(dir.file("y.csv"));
    const std::vector<uint32_t> bits = outputBits(dir.file("y.mat"));
    ASSERT_EQ(rows.size(), std::size(kCases));
    ASSERT_EQ(bits.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const NanCase &c = kCases[i];
        EXPECT_EQ(rows[i].value, c.text) << mode << ", " << c.reason;
        EXPECT_EQ(bits[i], c.y) << mode << ", " << c.reason << ": 0x" << std::hex << bits[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, QsimNanText, ::testing::Values("normal", "modelref", "sil"));

}  // namespace
}  // namespace qsim::testing
