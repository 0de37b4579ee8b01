// The files a verify run leaves: CSV and MAT-files that read back, and a real PNG plot.
#include <gtest/gtest.h>
#include <matio.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gnuplot.h"
#include "temp_folder.h"
#include "test_files.h"
#include "text_format.h"
#include "ulp.h"
#include "verify_files.h"
#include "verify_plot.h"
#include "verify_report.h"

namespace qa = qsim::analysis;
namespace fs = std::filesystem;

namespace {

using qsim::analysis::testing::read_file;
using qsim::testing::TempFolder;

// A report with a direct reference, one identical mode, one mode with a flipped bit at step 7
// and one failed mode.
qa::VerifyReport sample_report(std::size_t steps = 500) {
    std::vector<double> t;
    std::vector<float> u;
    qa::ModeRun direct{"direct", true, "", "", {}, 0.001};
    for (std::size_t i = 0; i < steps; ++i) {
        // Steps are 0.001 apart, so the flipped step 7 falls at t = 0.007, the time the summary
        // CSV check expects.
        t.push_back(i * 0.001);
        // The input ramps from -3 towards 3 without reaching it: with 500 steps it rises by 0.012
        // a step and ends at 2.988.
        u.push_back(static_cast<float>(-3.0 + 6.0 * i / steps));
        direct.y.push_back(static_cast<float>(qa::exactOutput(u.back())));
    }
    // normal and sil copy direct.y here, so they must be built before direct is moved into the
    // report.
    qa::ModeRun normal{"normal", true, "", "plug-in Orrery.so", direct.y, 0.002};
    qa::ModeRun sil{"sil", true, "", "protocol tcp", direct.y, 0.5};
    // Flipping the lowest bit gives the smallest bitwise difference. The index is unchecked, so
    // steps must be at least 8.
    sil.y[7] = qa::floatFromBits(qa::floatBits(sil.y[7]) ^ 1u);
    // The failed mode has no outputs and no time. Its error text is looked up again in the printed
    // table and in the MAT-file.
    qa::ModeRun modelref{"modelref", false, "cannot load 'Quillet_msf.so': no such file",
                         "",         {},    0};
    return qa::makeVerifyReport(std::move(t), std::move(u), std::move(direct),
                                {normal, modelref, sil});
}

TEST(VerifyReport, AgreementNeedsEveryModeIdentical) {
    auto report = sample_report();
    EXPECT_FALSE(report.allAgree());
    // Row 0 is the direct reference and the modes follow in the order given: normal, modelref,
    // sil. The other tests rely on sil being row 3 and modelref row 2.
    ASSERT_EQ(report.rows.size(), 4u);
    EXPECT_TRUE(report.rows[0].reference);
    EXPECT_TRUE(report.rows[1].agrees());
    EXPECT_FALSE(report.rows[2].agrees());
    EXPECT_FALSE(report.rows[3].agrees());
    // Must stop the test when empty, since the next line dereferences it.
    ASSERT_TRUE(report.rows[3].bits.first);
    EXPECT_EQ(report.rows[3].bits.first->index, 7u);

    // Feeding the reference's own outputs back as a mode gives a run that agrees in every bit.
    std::vector<qa::ModeRun> good{{"normal", true, "", "", report.direct().run.y, 0.1}};
    auto ok = qa::makeVerifyReport(report.t, report.u, report.direct().run, good);
    EXPECT_TRUE(ok.allAgree());
    auto alone = qa::makeVerifyReport(report.t, report.u, report.direct().run, {});
    EXPECT_FALSE(alone.allAgree()) << "a direct call alone proves nothing";
}

TEST(VerifyReport, TableNamesMismatchAndFailure) {
    auto report = sample_report();
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    qa::printVerifyReport(out, report);
    // C requires a reposition between writing to a stream and reading from it.
    std::rewind(out);
    // At most 8192 bytes are read back and the string is then cut to what arrived, so text beyond
    // that would not be searched.
    std::string text(8192, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    auto &m = *report.rows[3].bits.first;
    EXPECT_NE(
        text.find("expected " + qa::hex32(m.expectedBits) + " actual " + qa::hex32(m.actualBits)),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("FAILED: cannot load 'Quillet_msf.so'"), std::string::npos) << text;
    EXPECT_NE(text.find("verdict: MISMATCH"), std::string::npos) << text;
}

TEST(VerifyFiles, CsvAndMatReadBack) {
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    auto report = sample_report();
    auto written = qa::writeVerifyFiles(dir.path(), report);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value().size(), 3u);

    std::string summary = read_file(dir.path() / "verify_summary.csv");
    EXPECT_EQ(summary.substr(0, summary.find('\n')),
              "mode,status,steps,mismatches,first_mismatch_step,first_mismatch_t,"
              "first_mismatch_u,expected_bits,actual_bits,wall_seconds,steps_per_second,"
              "max_abs_error,max_abs_error_t,max_abs_error_u,max_ulp_error,max_ulp_error_t,"
              "max_ulp_error_u,error,detail");
    // The fields read: 500 steps compared, 1 mismatch, first at step 7, at t = 0.007.
    EXPECT_NE(summary.find("\nsil,mismatch,500,1,7,0.007,"), std::string::npos) << summary;
    // A mode that failed has compared 0 steps.
    EXPECT_NE(summary.find("\nmodelref,failed,0,"), std::string::npos) << summary;

    std::string series = read_file(dir.path() / "verify_series.csv");
    EXPECT_EQ(series.substr(0, series.find('\n')),
              "t,u,u_bits,exact,y_direct,y_direct_bits,y_normal,y_normal_bits,y_sil,y_sil_bits");
    // One header line plus 500 steps gives 501 line ends, so the last row must end with a newline
    // too.
    EXPECT_EQ(std::count(series.begin(), series.end(), '\n'), 501);

    mat_t *mat = Mat_Open((dir.path() / "verify.mat").c_str(), MAT_ACC_RDONLY);
    ASSERT_NE(mat, nullptr);
    matvar_t *y = Mat_VarRead(mat, "y_sil");
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->class_type, MAT_C_SINGLE);
    ASSERT_EQ(y->dims[0], 500u);
    const float *values = static_cast<const float *>(y->data);
    // Compared as bits, so the flipped lowest bit has to survive the trip through the file.
    EXPECT_EQ(qa::floatBits(values[7]), qa::floatBits(report.rows[3].run.y[7]));
    Mat_VarFree(y);
    EXPECT_EQ(Mat_VarRead(mat, "y_modelref"), nullptr) << "a failed mode has no series";
    matvar_t *s = Mat_VarRead(mat, "summary");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->class_type, MAT_C_STRUCT);
    // The summary is a struct array with one element per report row, the reference included.
    EXPECT_EQ(s->dims[1], 4u);
    // The index counts from 0, so 3 is the sil row. The returned field belongs to s, which is why
    // only s is freed below and not before the last field is read.
    matvar_t *step = Mat_VarGetStructFieldByName(s, "first_mismatch_step", 3);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(*static_cast<const double *>(step->data), 7.0);
    matvar_t *bits = Mat_VarGetStructFieldByName(s, "actual_bits", 3);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->class_type, MAT_C_UINT32);
    EXPECT_EQ(*static_cast<const std::uint32_t *>(bits->data),
              report.rows[3].bits.first->actualBits);
    matvar_t *mode = Mat_VarGetStructFieldByName(s, "error", 2);
    ASSERT_NE(mode, nullptr);
    // The length is taken from the dimensions, so the character data needs no terminator.
    EXPECT_EQ(std::string(static_cast<const char *>(mode->data), mode->dims[1]),
              "cannot load 'Quillet_msf.so': no such file");
    Mat_VarFree(s);
    Mat_Close(mat);
}

TEST(VerifyPlot, GnuplotDrawsAPng) {
    TempFolder dir;
    auto report = sample_report();
    auto made = qa::writeVerifyPlot(dir.path(), report);
    ASSERT_TRUE(made.ok()) << made.error();
    const fs::path png = made.value();
    unsigned width = 0, height = 0;
    EXPECT_TRUE(qa::isPngFile(png, &width, &height));
    EXPECT_EQ(width, 1600u);
    EXPECT_EQ(height, 1100u);
    // The right dimensions would also fit an empty canvas, so a minimum file size is asked for as
    // well.
    EXPECT_GT(fs::file_size(png), 20000u);
}

TEST(Gnuplot, QuotesTextAndReportsFailures) {
    // Inside single quotes gnuplot reads a doubled apostrophe as one. The newline becomes a space,
    // while backticks and double quotes pass through unchanged.
    EXPECT_EQ(qa::gnuplotQuote("it's; `rm` \"x\"\n"), "'it''s; `rm` \"x\" '");
    TempFolder dir;
    { std::ofstream(dir.path() / "bad.gp") << "plot 'no-such-file.dat'\n"; }
    // The stream above is a temporary that is closed at the end of its statement, so the script is
    // complete on disk before gnuplot reads it.
    auto run = qa::runGnuplot(dir.path(), "bad.gp");
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("no-such-file"), std::string::npos) << run.error;

    // The variable belongs to the whole test process, so it is removed right after the run to keep
    // later gnuplot calls from using this path.
    setenv("QSIM_GNUPLOT", "/nonexistent/gnuplot", 1);
    run = qa::runGnuplot(dir.path(), "bad.gp");
    unsetenv("QSIM_GNUPLOT");
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("/nonexistent/gnuplot"), std::string::npos) << run.error;
    // An existing file with other contents must be told apart from a PNG.
    EXPECT_FALSE(qa::isPngFile(dir.path() / "bad.gp"));
}

}  // namespace
