// qsim sweep --junit through the real executable: one test case per mode, the first mismatching
// input and its bits as the failure, an unwritable file refused before the sweep starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Quillet.h"
#include "qsim_runner.h"
#include "temp_folder.h"
#include "test_files.h"
#include "ulp.h"

namespace {

namespace fs = std::filesystem;
using qsim::analysis::testing::read_file;
using qsim::analysis::testing::run_qsim;
using qsim::testing::ProcessResult;
using qsim::testing::TempFolder;

// Launches the qsim executable with a sweep command in a fresh temporary folder, then checks the
// exit code and searches the JUnit XML written there for fixed fragments. Agreement must exit with
// 0, a mismatch or a mode that cannot run with 1, and a report path that cannot be written with 2.
// The mismatch test takes its plug-ins from this folder, which is fixed at build time, and expects
// their answer to 1.0f to have its lowest bit flipped.
const fs::path kFlippedDir = FLIPPED_PLUGIN_DIR;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(QsimSweepJunit, OneTestCasePerModeWhenEveryModeAgrees) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult r =
        run_qsim({"sweep", "--count", "3000", "--threads", "2", "--junit", "s.xml"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string xml = read_file(dir.path() / "s.xml");
    // With start position 0, rfind can match only at the very beginning, so a result of 0 means
    // the XML starts with this declaration and root element.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites "
                        "name=\"qsim sweep\" tests=\"3\" failures=\"0\" errors=\"0\"",
                        0),
              0u)
        << xml;
    // The searched text stops after time=" because the duration differs from run to run.
    for (const char *mode : {"normal", "modelref", "sil"}) {
        EXPECT_TRUE(contains(xml, std::string("<testcase classname=\"qsim.sweep.host\" name=\"") +
                                      mode + "\" time=\""))
            << xml;
    }
    EXPECT_FALSE(contains(xml, "<failure")) << xml;
}

TEST(QsimSweepJunit, TheFirstMismatchIsTheFailureText) {
    SKIP_UNLESS_BUILT(false);
    TempFolder dir;
    ProcessResult r = run_qsim({"sweep", "--count", "5000", "--modes", "normal", "--plugin-dir",
                                kFlippedDir.string(), "--junit", "f.xml"},
                               dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string xml = read_file(dir.path() / "f.xml");
    EXPECT_TRUE(contains(xml, "tests=\"1\" failures=\"1\" errors=\"0\"")) << xml;
    // The expected bits come from calling the function here, so the test holds no copy of its
    // result.
    const std::uint32_t expected = qsim::analysis::floatBits(custom_output_fcn(1.0f));
    // The index is where the sample put 1.0f; the rest of the text is fixed.
    EXPECT_TRUE(contains(xml,
                         "<failure message=\"1 of 5000 inputs differ from the direct call; "
                         "first at input 0x3F800000 (index "))
        << xml;
    // The text below formats to 58 characters plus the terminator, so 80 bytes hold it without
    // truncation.
    char bits[80];
    std::snprintf(bits, sizeof bits, "): expected 0x%08X actual 0x%08X\" type=\"mismatch\">",
                  expected, expected ^ 1u);
    EXPECT_TRUE(contains(xml, bits)) << xml;
}

TEST(QsimSweepJunit, AModeThatCannotRunIsAnError) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    // The angle brackets in the path make the error text need XML escaping, which the last check
    // looks for.
    ProcessResult r =
        run_qsim({"sweep", "--count", "1000", "--modes", "normal,sil", "--junit", "e.xml"},
                 dir.path(), {"QSIM_XIL_EXECUTABLE=/nonexistent/<Quillet>"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string xml = read_file(dir.path() / "e.xml");
    // The sil mode counts as an error, not a failure, and still has its own test case beside
    // normal.
    EXPECT_TRUE(contains(xml, "tests=\"2\" failures=\"0\" errors=\"1\"")) << xml;
    EXPECT_TRUE(contains(xml, "<testcase classname=\"qsim.sweep.host\" name=\"sil\"")) << xml;
    EXPECT_TRUE(contains(xml, "/nonexistent/&lt;Quillet&gt;")) << "escaped: " << xml;
}

TEST(QsimSweepJunit, AnUnwritableFileIsRefusedBeforeTheSweep) {
    TempFolder dir;
    ProcessResult r = run_qsim(
        {"sweep", "--count", "1000", "--modes", "normal", "--junit", "no/such/folder/s.xml"},
        dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "--junit")) << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
}

}  // namespace
