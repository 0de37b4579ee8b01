// What qsim leaves in its result folders and says about them, through the real executable:
// plots that cannot be drawn, the files of each command, the machine-readable summaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "Quillet.h"
#include "qsim_runner.h"
#include "temp_folder.h"
#include "test_files.h"
#include "ulp.h"

namespace {

namespace fs = std::filesystem;
using qsim::analysis::testing::run_qsim;
using qsim::testing::ProcessResult;
using qsim::testing::TempFolder;

// The build supplies this path as a macro. TheFirstMismatchIsTheFailureText passes it as
// --plugin-dir and expects a single input to differ from the direct call there, in the lowest bit
// of its output.
const fs::path kFlippedDir = FLIPPED_PLUGIN_DIR;

// Bare file names of one folder level, hidden files included. The set makes comparisons
// independent of the order in which the directory is walked. A missing folder makes
// directory_iterator throw, so callers that expect files check the exit status first.
std::set<std::string> entries(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Both comparisons are for set equality, so one extra file in a result folder fails the test just
// as a missing one does. A new output file of either command has to be added to the lists here.
TEST(QsimPlot, ResultFoldersHoldOnlyTheDocumentedFiles) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult verify =
        run_qsim({"verify", "--stop-time", "0.05", "--output-dir", "v"}, dir.path());
    ASSERT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(entries(dir.path() / "v"),
              (std::set<std::string>{"verify_summary.csv", "verify_series.csv", "verify.mat",
                                     "verify.png"}));
    ProcessResult accuracy = run_qsim({"accuracy", "--float-stride", "1000000", "--q31-stride",
                                       "1000000", "--threads", "2", "--output-dir", "a"},
                                      dir.path());
    ASSERT_EQ(accuracy.exitCode, 0) << accuracy.err;
    EXPECT_EQ(entries(dir.path() / "a"),
              (std::set<std::string>{"accuracy.csv", "accuracy.mat", "accuracy.png"}));
}

TEST(QsimPlot, APlotThatCannotBeDrawnIsAWarning) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    {
        // The inner block destroys the stream before the script is used. That flushes the text,
        // and Linux refuses to execute a file that is still open for writing.
        std::ofstream failing(dir.path() / "failing-gnuplot");
        failing << "#!/bin/sh\necho 'line 7: unknown terminal type' >&2\nexit 1\n";
    }
    // A stream creates its file without execute permission. With owner_all qsim can start the
    // script, so the second case gets as far as the script's own message instead of repeating
    // "cannot start".
    fs::permissions(dir.path() / "failing-gnuplot", fs::perms::owner_all);
    // Two ways for a plot to fail: the program does not exist, or it starts, writes to stderr and
    // exits with 1. In the second case the cause must be the script's own stderr text, carried
    // through into qsim's warning.
    struct Case {
        std::string gnuplot;
        const char *cause;
    } cases[] = {
        {"QSIM_GNUPLOT=" + (dir.path() / "no-such-gnuplot").string(), "cannot start"},
        {"QSIM_GNUPLOT=" + (dir.path() / "failing-gnuplot").string(),
         "line 7: unknown terminal type"},
    };
    for (const Case &c : cases) {
        for (const char *command : {"verify", "accuracy"}) {
            // Each of the four runs, two causes by two commands, starts without an output folder,
            // so a file found afterwards comes from this run. On the first pass there is nothing
            // to remove, which remove_all accepts.
            fs::remove_all(dir.path() / "out");
            std::vector<std::string> args{command, "--output-dir", "out"};
            // Comparing the two const char pointers directly would compare addresses, not text,
            // hence the std::string.
            if (std::string(command) == "verify") {
                args.insert(args.end(), {"--stop-time", "0.05"});
            } else {
                args.insert(args.end(), {"--float-stride", "1000000", "--q31-stride", "1000000",
                                         "--threads", "2"});
            }
            ProcessResult r = run_qsim(args, dir.path(), {c.gnuplot});
            EXPECT_EQ(r.exitCode, 0) << command << ": the verdict alone decides\n" << r.err;
            EXPECT_TRUE(contains(r.err, "qsim: warning: no plot: ")) << r.err;
            EXPECT_TRUE(contains(r.err, c.cause)) << r.err;
            EXPECT_TRUE(contains(r.err, "--no-plot")) << r.err;
            // This searches the whole of stderr, the quoted cause included, so the failing
            // script's message must not contain the word "error" itself.
            EXPECT_FALSE(contains(r.err, "error")) << r.err;
            // The data files may stay, but no picture, plot script, plot data, log or hidden file.
            // The search matches anywhere in the name, so something like "verify.png.tmp" would be
            // caught as well.
            for (const std::string &name : entries(dir.path() / "out")) {
                EXPECT_TRUE(name.find(".png") == std::string::npos &&
                            name.find(".gp") == std::string::npos &&
                            name.find(".dat") == std::string::npos &&
                            name.find(".log") == std::string::npos && name[0] != '.')
                    << command << " left " << name;
            }
        }
    }
}

}  // namespace

namespace {

// A value of a flat JSON text by key, as text ("" when absent): enough for the checks below
// without a JSON library in the test.
std::string json_field(const std::string &json, const std::string &key, std::size_t from = 0) {
    // The pattern needs the quoted key, a colon and exactly one space, so a change in the JSON
    // spacing makes fields look absent. The search starts at from, which lets a caller skip
    // earlier objects that use the same key.
    std::size_t at = json.find("\"" + key + "\": ", from);
    if (at == std::string::npos) return "";
    // Four more characters than the key: two quotes, the colon and the space. For "rate" that is
    // 8, which puts the position on the first character of the value.
    at += key.size() + 4;
    // The value ends at the first comma, newline or closing brace. Numbers come out whole; a
    // string keeps its quotes and would be cut at a comma inside it.
    std::size_t end = json.find_first_of(",\n}", at);
    return json.substr(at, end - at);
}

TEST(QsimJson, EveryCommandWritesItsSummaryWithTheSchemaVersion) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    // The run case expects 11 steps because 0 to 0.01 in steps of 0.001 includes both ends. In
    // each case the --json file name has to be the last argument, since the loop takes the file to
    // read from there.
    struct Case {
        std::vector<std::string> args;
        const char *command;
        std::vector<std::string> parts;  // in the JSON text
    } cases[] = {
        {{"run", "--stop-time", "0.01", "--json", "run.json"},
         "run",
         {"\"mode\": \"normal\"", "\"steps\": 11", "\"status\": \"ok\"", "\"stop_time\": 0.01"}},
        {{"verify", "--stop-time", "0.01", "--no-plot", "--output-dir", "v", "--json",
          "verify.json"},
         "verify",
         {"\"mode\": \"sil\"", "\"target\": \"host\"", "\"protocol\": \"tcp\"",
          "\"status\": \"identical\"", "\"verdict\": \"agree\"", "\"max_ulp_error\": "}},
        {{"sweep", "--count", "3000", "--threads", "2", "--json", "sweep.json"},
         "sweep",
         {"\"mode\": \"modelref\"", "\"inputs\": 3000", "\"verdict\": \"identical\""}},
        {{"accuracy", "--float-stride", "1000000", "--q31-stride", "1000000", "--threads", "2",
          "--no-plot", "--output-dir", "a", "--json", "accuracy.json"},
         "accuracy",
         {"\"routine\": \"sin_q15\"", "\"unit\": \"LSB\"", "\"inputs\": 65536"}},
    };
    for (const Case &c : cases) {
        ProcessResult r = run_qsim(c.args, dir.path());
        ASSERT_EQ(r.exitCode, 0) << c.command << "\n" << r.err;
        std::string json = qsim::analysis::testing::read_file(dir.path() / c.args.back());
        // Calling rfind with position 0 can match only at the very start, so this is a prefix
        // test. It fixes the order and indentation of the first three keys, and a new schema
        // version has to be changed here too.
        EXPECT_EQ(json.rfind("{\n  \"schema\": \"qsim-summary\",\n  \"schema_version\": 2,\n  "
                             "\"command\": \"" +
                                 std::string(c.command) + "\"",
                             0),
                  0u)
            << json.substr(0, 200);
        EXPECT_TRUE(contains(json, "\"commit\": \"")) << json.substr(0, 400);
        EXPECT_TRUE(contains(json, "\"command_line\": [")) << json.substr(0, 400);
        for (const std::string &part : c.parts) EXPECT_TRUE(contains(json, part)) << part;
    }
    // A mismatch shows in the summary with its first step.
    ProcessResult wrong = run_qsim(
        {"verify", "--stop-time", "0.01", "--no-plot", "--output-dir", "w", "--json", "wrong.json"},
        dir.path(), {"QSIM_XIL_EXECUTABLE=/nonexistent/Quillet"});
    // Status 1 means that the command ran and the verdict was bad, and the summary is still
    // written in that case. The refusal further down gives 2 instead.
    EXPECT_EQ(wrong.exitCode, 1);
    std::string json = qsim::analysis::testing::read_file(dir.path() / "wrong.json");
    EXPECT_TRUE(contains(json, "\"status\": \"failed\"")) << json;
    EXPECT_TRUE(contains(json, "\"verdict\": \"mismatch\"")) << json;
    // An unwritable summary is refused before anything runs.
    ProcessResult refused =
        run_qsim({"run", "--json", (dir.path() / "no" / "such" / "r.json").string()}, dir.path());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(contains(refused.err, "--json: cannot write")) << refused.err;
}

TEST(QsimSweep, RateIsTheMeasuredThroughputOfThePass) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    // 3000 inputs fill one chunk: one of the three threads does the work, the others idle.
    ProcessResult r = run_qsim(
        {"sweep", "--count", "3000", "--threads", "3", "--modes", "normal", "--json", "s.json"},
        dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string json = qsim::analysis::testing::read_file(dir.path() / "s.json");
    // This offset is the starting point for the three field lookups below, so they read the entry
    // of mode normal and not a key of the same name nearer the top of the file.
    std::size_t normal = json.find("\"mode\": \"normal\"");
    ASSERT_NE(normal, std::string::npos) << json;
    // A field that is absent comes back as an empty string, on which std::stod throws. The test
    // then fails rather than going on with a zero.
    double inputs = std::stod(json_field(json, "inputs", normal));
    double pass = std::stod(json_field(json, "pass_seconds", normal));
    double rate = std::stod(json_field(json, "rate", normal));
    ASSERT_GT(pass, 0.0);
    // The tolerance is relative, to allow for numbers rounded when printed. With 3000 inputs in
    // 0.002 s the rate would have to be 1500000 to within 1.5.
    EXPECT_NEAR(rate, inputs / pass, 1e-6 * rate);
    EXPECT_TRUE(contains(r.out, "whole sweep: 3000 mode evaluations in ")) << r.out;
}

TEST(QsimJunit, OneTestCasePerModeAndTarget) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult ok = run_qsim(
        {"verify", "--stop-time", "0.01", "--no-plot", "--output-dir", "v", "--junit", "ok.xml"},
        dir.path());
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    std::string xml = qsim::analysis::testing::read_file(dir.path() / "ok.xml");
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites ", 0), 0u) << xml;
    EXPECT_TRUE(contains(xml, "tests=\"3\" failures=\"0\" errors=\"0\"")) << xml;
    // No --modes option was given, so these three are the default set and account for the count of
    // 3 above.
    for (const char *mode : {"normal", "modelref", "sil"}) {
        EXPECT_TRUE(contains(
            xml, std::string("<testcase classname=\"qsim.verify.host\" name=\"") + mode + "\""))
            << xml;
    }
    ProcessResult failed = run_qsim({"verify", "--stop-time", "0.01", "--no-plot", "--output-dir",
                                     "w", "--junit", "failed.xml"},
                                    dir.path(), {"QSIM_XIL_EXECUTABLE=/nonexistent/<Quillet>"});
    // The two runs differ in the executable named for XIL, which does not exist here. The report
    // must count that as an error, not a failure: the mode gave no outputs that could disagree.
    // All three test cases are still listed.
    EXPECT_EQ(failed.exitCode, 1);
    xml = qsim::analysis::testing::read_file(dir.path() / "failed.xml");
    EXPECT_TRUE(contains(xml, "tests=\"3\" failures=\"0\" errors=\"1\"")) << xml;
    EXPECT_TRUE(contains(xml, "<error message=\"")) << xml;
    // The angle brackets are in the path on purpose. Written raw into the message attribute, the
    // opening one would make the XML ill-formed.
    EXPECT_TRUE(contains(xml, "/nonexistent/&lt;Quillet&gt;")) << "escaped: " << xml;
}

// qsim sweep --junit: one test case per mode, the first mismatching input and its bits as the
// failure, an unwritable file refused before the sweep starts.
TEST(QsimSweepJunit, OneTestCasePerModeWhenEveryModeAgrees) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult r =
        run_qsim({"sweep", "--count", "3000", "--threads", "2", "--junit", "s.xml"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string xml = qsim::analysis::testing::read_file(dir.path() / "s.xml");
    // The prefix test also pins the order of the root element's attributes: name, tests, failures,
    // errors.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites "
                        "name=\"qsim sweep\" tests=\"3\" failures=\"0\" errors=\"0\"",
                        0),
              0u)
        << xml;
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
    const std::string xml = qsim::analysis::testing::read_file(dir.path() / "f.xml");
    EXPECT_TRUE(contains(xml, "tests=\"1\" failures=\"1\" errors=\"0\"")) << xml;
    // The direct call supplies the expected bits at run time, so the test holds no output constant
    // of the model. The input 1.0f is the 0x3F800000 in the message below.
    const std::uint32_t expected = qsim::analysis::floatBits(custom_output_fcn(1.0f));
    // The index is where the sample put 1.0f; the rest of the text is fixed.
    EXPECT_TRUE(contains(xml,
                         "<failure message=\"1 of 5000 inputs differ from the direct call; "
                         "first at input 0x3F800000 (index "))
        << xml;
    // The filled-in text is 58 characters long, so 80 leaves room for the terminator. Lengthening
    // the message needs a look at this size, because snprintf would cut it silently and the search
    // would then be for a shorter text.
    char bits[80];
    // XOR with 1 flips the lowest bit of the output. If the direct call gave 0x3F000000, the
    // report would have to show 0x3F000001 as actual.
    std::snprintf(bits, sizeof bits, "): expected 0x%08X actual 0x%08X\" type=\"mismatch\">",
                  expected, expected ^ 1u);
    EXPECT_TRUE(contains(xml, bits)) << xml;
}

// Two modes are requested and only sil depends on the executable that does not exist. The counts
// of two tests and one error show that normal still ran to a good result beside it.
TEST(QsimSweepJunit, AModeThatCannotRunIsAnError) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult r =
        run_qsim({"sweep", "--count", "1000", "--modes", "normal,sil", "--junit", "e.xml"},
                 dir.path(), {"QSIM_XIL_EXECUTABLE=/nonexistent/<Quillet>"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string xml = qsim::analysis::testing::read_file(dir.path() / "e.xml");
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
    // Progress and results go to stdout, so an empty stdout together with status 2 shows that the
    // path was tried before the sweep began.
    EXPECT_EQ(r.out, "") << "nothing ran";
}

}  // namespace
