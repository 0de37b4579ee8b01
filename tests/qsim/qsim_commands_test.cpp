// qsim verify, sweep and accuracy end to end: the real qsim executable with the real plug-ins,
// Quillet and the transport, and a deliberately wrong Orrery loaded through --plugin-dir.
#include <gtest/gtest.h>
#include <matio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Quillet.h"
#include "gnuplot.h"
#include "qsim_runner.h"
#include "temp_folder.h"
#include "test_files.h"
#include "ulp.h"

namespace qa = qsim::analysis;
namespace fs = std::filesystem;

namespace {

// Each test runs qsim in its own temporary folder, so relative paths such as out land there, and
// then checks the exit status, the printed table and the files written. Status 0 stands for
// agreement, 1 for a mismatch or a mode that failed, 2 for a refused command line. Where the
// flipped plug-in is loaded, the expected bits come from calling custom_output_fcn in this process
// and the actual ones from flipping their last bit, so no output value is written down here.
const fs::path kFlippedDir = FLIPPED_PLUGIN_DIR;

using qsim::analysis::testing::kQsim;
using qsim::analysis::testing::line_of;
using qsim::analysis::testing::read_file;
using qsim::analysis::testing::run_qsim;
using qsim::testing::ProcessResult;
using qsim::testing::TempFolder;

// Reads a single-precision column of a MAT-file as bit patterns.
std::vector<std::uint32_t> mat_bits(const fs::path &file, const char *name) {
    // Bit patterns keep 0 and -0 apart and let identical NaNs compare equal, which comparing
    // floats would not. The result stays empty if the file, the variable or the single class is
    // missing.
    std::vector<std::uint32_t> bits;
    mat_t *mat = Mat_Open(file.c_str(), MAT_ACC_RDONLY);
    if (!mat) return bits;
    if (matvar_t *v = Mat_VarRead(mat, name)) {
        if (v->class_type == MAT_C_SINGLE) {
            const float *data = static_cast<const float *>(v->data);
            // Rows times columns covers a row vector and a column vector alike.
            for (std::size_t i = 0; i < v->dims[0] * v->dims[1]; ++i)
                bits.push_back(qa::floatBits(data[i]));
        }
        // Freed whatever its class was; the values have been copied out by now, since data belongs
        // to the variable.
        Mat_VarFree(v);
    }
    Mat_Close(mat);
    return bits;
}

// Holds no state; it only hands the protocol name to the test through GetParam().
class VerifyProtocols : public ::testing::TestWithParam<const char *> {};

TEST_P(VerifyProtocols, AllModesAgreeAndResultsAreWritten) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult r =
        run_qsim({"verify", "--stop-time", "0.2", "--protocol", GetParam(), "--output-dir", "out"},
                 dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char *mode : {"normal", "modelref", "sil"}) {
        std::string row = line_of(r.out, mode);
        // 0.2 s in steps of 1 ms gives 200 intervals and so 201 samples, counting the one at time
        // 0. The spaces are part of the match, so a change to the column widths breaks it.
        EXPECT_NE(row.find(" 201  yes"), std::string::npos) << "row for " << mode << ": " << row;
    }
    EXPECT_NE(r.out.find("verdict: all modes agree"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("results in out:"), std::string::npos) << r.out;
    fs::path out = dir.path() / "out";
    auto direct = mat_bits(out / "verify.mat", "y_direct");
    // Must come before the comparisons: columns that could not be read are empty and would compare
    // equal to one another.
    ASSERT_EQ(direct.size(), 201u);
    for (const char *name : {"y_normal", "y_modelref", "y_sil"}) {
        EXPECT_EQ(mat_bits(out / "verify.mat", name), direct) << name;
    }
    unsigned width = 0, height = 0;
    EXPECT_TRUE(qa::isPngFile(out / "verify.png", &width, &height));
    // A valid PNG can still hold next to nothing, so the size gets a lower bound as well.
    EXPECT_GT(fs::file_size(out / "verify.png"), 20000u);
    std::string summary = read_file(out / "verify_summary.csv");
    EXPECT_NE(summary.find("\nsil,identical,201,0,-1,"), std::string::npos) << summary;
}

// With no name generator given, googletest numbers the instances, so the hyphens in the last value
// do not end up in a test name.
INSTANTIATE_TEST_SUITE_P(Qsim, VerifyProtocols,
                         ::testing::Values("tcp", "udp", "udp-loss-detection"));

// An input with 1.0f at step 5: the wrong plug-in's one flipped input.
void write_input_with_one(const fs::path &path) {
    std::ofstream csv(path);
    csv << "t,u\n";
    // Step 5 is the only 1.0f; -1.0f differs in its sign bit and is not flipped. The values are
    // short binary fractions, so their decimal text in the CSV reads back to the same bits.
    const float values[] = {0.0f,  0.25f, -0.5f, 2.0f, -3.0f, 1.0f,
                            0.75f, 1.5f,  -1.0f, 3.0f, 0.125f};
    // k runs from 0 to 10, so the times end at 0.01, the stop time the test passes to verify.
    for (int k = 0; k < 11; ++k) csv << k * 0.001 << "," << values[k] << "\n";
}

TEST(QsimVerify, WrongPluginIsCaughtAtTheFlippedStep) {
    SKIP_UNLESS_BUILT();
    ASSERT_TRUE(fs::exists(kFlippedDir / "Orrery.so"));
    TempFolder dir;
    write_input_with_one(dir.path() / "u.csv");
    ProcessResult r = run_qsim({"verify", "--input", "u.csv", "--stop-time", "0.01", "--plugin-dir",
                                kFlippedDir.string(), "--output-dir", "out"},
                               dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    std::uint32_t expected = qa::floatBits(custom_output_fcn(1.0f));
    char bits[80];
    // Flipping the lowest bit here mirrors what the plug-in does to its output for 1.0f.
    std::snprintf(bits, sizeof bits, "expected 0x%08X actual 0x%08X", expected, expected ^ 1u);
    std::string normal = line_of(r.out, "normal");
    EXPECT_NE(normal.find("NO"), std::string::npos) << normal;
    EXPECT_NE(normal.find("step 5 t=0.005 u=1 (0x3F800000): " + std::string(bits)),
              std::string::npos)
        << normal;
    // The replaced block is used by normal mode alone, so the other two still have to agree; a
    // mismatch in one mode must not spill into their rows.
    EXPECT_NE(line_of(r.out, "modelref").find(" yes "), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "sil").find(" yes "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("verdict: MISMATCH"), std::string::npos) << r.out;
    std::string summary = read_file(dir.path() / "out" / "verify_summary.csv");
    // The row reads as 11 steps compared, 1 differing, the first at step 5, time 0.005 and input
    // 1. A mode without a difference has -1 as its step, as in the identical row checked above.
    EXPECT_NE(summary.find("\nnormal,mismatch,11,1,5,0.005,1,"), std::string::npos) << summary;
}

TEST(QsimVerify, AFailingModeIsReportedAndFailsTheRun) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    // The path does not exist, so the SIL executable cannot start, while normal mode still runs
    // and gets its verdict.
    ProcessResult r = run_qsim({"verify", "--stop-time", "0.05", "--output-dir", "out"}, dir.path(),
                               {"QSIM_XIL_EXECUTABLE=/nonexistent/Quillet"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    std::string sil = line_of(r.out, "sil");
    EXPECT_NE(sil.find("FAILED: "), std::string::npos) << r.out;
    EXPECT_NE(sil.find("/nonexistent/Quillet"), std::string::npos) << sil;
    EXPECT_NE(line_of(r.out, "normal").find(" yes "), std::string::npos) << r.out;
    std::string summary = read_file(dir.path() / "out" / "verify_summary.csv");
    // A failed mode still gets a summary row, with 0 steps compared.
    EXPECT_NE(summary.find("\nsil,failed,0,"), std::string::npos) << summary;
}

// The custom-code block inherits the base step; the referenced model and the SIL block keep
// their registered 1 ms sample time: a finer base step compares all at the common hits.
TEST(QsimVerify, AFinerBaseStepComparesEveryModeAtItsSampleHits) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult r = run_qsim(
        {"verify", "--step", "0.0005", "--stop-time", "0.02", "--no-plot", "--output-dir", "out"},
        dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // 0.02 s in steps of 0.0005 gives 41 steps. The 1 ms blocks are hit at every second one,
    // starting with step 0, which leaves 21 to compare.
    EXPECT_NE(r.out.find("compared at the 21 of 41 steps"), std::string::npos) << r.out;
    for (const char *mode : {"normal", "modelref", "sil"}) {
        const std::string line = line_of(r.out, mode);
        EXPECT_NE(line.find(" 21 "), std::string::npos) << line;
        EXPECT_NE(line.find(" yes "), std::string::npos) << line;
    }
}

TEST(QsimVerify, AStepTheBlocksCannotRunIsAUsageErrorNamingBoth) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    // None of these divides 0.001: 0.1 and 0.002 are whole multiples of it, 0.0015 is not even
    // that.
    for (const char *step : {"0.1", "0.002", "0.0015"}) {
        ProcessResult r = run_qsim(
            {"verify", "--step", step, "--stop-time", "1", "--no-plot", "--output-dir", "out"},
            dir.path());
        EXPECT_EQ(r.exitCode, 2) << step << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("--step ") + step + " cannot run mode"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("has period 0.001"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("MISMATCH"), std::string::npos) << r.out;
        // The refusal has to come before the output folder is made. The folder is shared by the
        // three steps, so one left by an earlier step would fail the later ones too.
        EXPECT_FALSE(fs::exists(dir.path() / "out")) << "a refused verify wrote results";
    }
    ProcessResult help = run_qsim({"verify", "--help"}, dir.path());
    EXPECT_NE(help.out.find("--step must divide the 0.001 s sample time"), std::string::npos)
        << help.out;
}

TEST(QsimSweep, SampleThroughAllModesIsIdentical) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult r = run_qsim({"sweep", "--count", "20000", "--threads", "3"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char *mode : {"normal", "modelref", "sil"}) {
        std::string row = line_of(r.out, mode);
        EXPECT_NE(row.find("20000           0 yes"), std::string::npos) << row;
    }
    EXPECT_NE(r.out.find("batched path"), std::string::npos) << r.out;
}

TEST(QsimSweep, WrongPluginIsCaughtAtItsInput) {
    SKIP_UNLESS_BUILT(false);
    TempFolder dir;
    // Relies on the sample of 5000 containing 0x3F800000, so a change to how sweep picks its
    // inputs can break this test without any fault in the comparison.
    ProcessResult r = run_qsim(
        {"sweep", "--count", "5000", "--modes", "normal", "--plugin-dir", kFlippedDir.string()},
        dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    std::uint32_t expected = qa::floatBits(custom_output_fcn(1.0f));
    char text[120];
    std::snprintf(text, sizeof text,
                  "normal    mismatch at input 0x3F800000 (1): expected 0x%08X actual 0x%08X",
                  expected, expected ^ 1u);
    EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
    // The count of differing inputs is exactly 1, so the plug-in's flip must not be seen at a
    // second input.
    EXPECT_NE(line_of(r.out, "normal").find(" 1 NO"), std::string::npos) << r.out;
}

TEST(QsimSweep, UnknownModeIsAUsageError) {
    TempFolder dir;
    // The valid name comes first, so the list has to be checked beyond its first entry.
    ProcessResult r = run_qsim({"sweep", "--modes", "normal,turbo"}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown mode 'turbo'"), std::string::npos) << r.err;
}

TEST(QsimAccuracy, TableFilesAndPlot) {
    TempFolder dir;
    // The strides thin out the float and Q31 inputs to keep the run short. The Q15 functions have
    // no stride here, and the count read back below shows all 65536 inputs covered.
    ProcessResult r = run_qsim({"accuracy", "--float-stride", "65521", "--q31-stride", "1048576",
                                "--threads", "4", "--output-dir", "acc"},
                               dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char *name : {"sin_float", "cos_float", "sin_q31", "cos_q31", "sin_q15", "cos_q15",
                             "custom_output_fcn"}) {
        EXPECT_FALSE(line_of(r.out, name).empty()) << name << " missing from\n" << r.out;
    }
    fs::path acc = dir.path() / "acc";
    EXPECT_TRUE(qa::isPngFile(acc / "accuracy.png"));
    mat_t *mat = Mat_Open((acc / "accuracy.mat").c_str(), MAT_ACC_RDONLY);
    ASSERT_NE(mat, nullptr);
    matvar_t *table = Mat_VarRead(mat, "accuracy");
    ASSERT_NE(table, nullptr);
    // One struct element for each of the seven functions listed above, in that order; index 4,
    // counted from 0, is therefore the fifth.
    EXPECT_EQ(table->dims[1], 7u);
    matvar_t *inputs = Mat_VarGetStructFieldByName(table, "inputs", 4);  // sin_q15
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(*static_cast<const double *>(inputs->data), 65536.0);
    // inputs points into table and is released with it, so its value has to be read before this.
    Mat_VarFree(table);
    Mat_Close(mat);
    std::string csv = read_file(acc / "accuracy.csv");
    // One header line and seven function rows, each ended by a newline. Adding a function changes
    // this count, the 7 above and possibly the index 4.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 8);
}

}  // namespace
