/* The result files of a command as a user meets them: no result over an input or over another
 * result, "-" as standard output for every result, names from outside escaped wherever they are
 * shown, a closed standard output ending qsim quietly, and an interrupted run saying what became
 * of each of its files. */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

std::string contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const char *const kInput = "t,u\n0,0.5\n0.001,0.25\n";

// Two paths of one command that name one file, each refused before the run (exit 2) with both
// named, and the file that was there left as it was.
struct SamePathCase {
    const char *name;
    std::vector<std::string> args;  // "@" + name: that file in the test's folder
    const char *said;               // in the message
};

const SamePathCase kSamePaths[] = {
    {"output_is_input", {"run", "--input", "@u.csv", "--output", "@u.csv"}, "is the file --input"},
    {"output_via_hard_link",
     {"run", "--input", "@u.csv", "--output", "@hard.csv"},
     "is the file --input"},
    {"output_via_symlink",
     {"run", "--input", "@u.csv", "--output", "@soft.csv"},
     "is the file --input"},
    {"json_is_input", {"run", "--input", "@u.csv", "--json", "@u.csv"}, "is the file --input"},
    {"output_and_state",
     {"run", "--mode", "modelref", "--stop-time", "0.01", "--output", "@s.mat", "--save-state",
      "@s.mat"},
     "name the same file"},
    {"state_over_loaded_state",
     {"run", "--mode", "modelref", "--stop-time", "0.02", "--load-state", "@old.mat",
      "--save-state", "@old.mat"},
     "is the file --load-state"},
    {"output_and_json_new",
     {"run", "--stop-time", "0.01", "--output", "@a.csv", "--json", "@./a.csv"},
     "name the same file"},
    {"json_via_dangling_link_onto_output",
     {"run", "--stop-time", "0.01", "--output", "@a.csv", "--json", "@dangling.json"},
     "name the same file"},
    {"two_standard_outputs",
     {"run", "--stop-time", "0.01", "--output", "-", "--json", "-"},
     "both write to standard output"},
    {"verify_junit_and_json",
     {"verify", "--stop-time", "0.01", "--no-plot", "--output-dir", "@v", "--junit", "@j.xml",
      "--json", "@j.xml"},
     "name the same file"},
    {"verify_json_in_folder",
     {"verify", "--stop-time", "0.01", "--no-plot", "--output-dir", "@v", "--json",
      "@v/verify.mat"},
     "name the same file"},
    {"verify_json_is_input",
     {"verify", "--stop-time", "0.01", "--no-plot", "--input", "@u.csv", "--json", "@u.csv"},
     "is the file --input"},
    {"verify_two_standard_outputs",
     {"verify", "--stop-time", "0.01", "--no-plot", "--json", "-", "--junit", "-"},
     "both write to standard output"},
};

void PrintTo(const SamePathCase &c, std::ostream *os) { *os << c.name; }

class QsimSamePath : public ::testing::TestWithParam<SamePathCase> {};

TEST_P(QsimSamePath, IsRefusedBeforeTheRun) {
    const SamePathCase &c = GetParam();
    TempFolder dir("qsim_same_path");
    dir.write("u.csv", kInput);
    ASSERT_EQ(link(dir.file("u.csv").c_str(), dir.file("hard.csv").c_str()), 0);
    ASSERT_EQ(symlink("u.csv", dir.file("soft.csv").c_str()), 0);
    ASSERT_EQ(symlink("a.csv", dir.file("dangling.json").c_str()), 0);
    if (c.args[0] == "run" && c.args[2] == "modelref") {
        if (!QSIM_TEST_HAVE_MODELREF) SKIP_OR_FAIL_IN_CI(kModelrefMissing);
        ProcessResult saved = qsim({"run", "--mode", "modelref", "--stop-time", "0.01",
                                    "--save-state", dir.file("old.mat")});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
    }
    const std::string oldState = contents(dir.file("old.mat"));
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
    const ProcessResult r = runProcess(QSIM_TEST_QSIM, args, {}, 120, dir.path().string());
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.said)) << r.err;
    EXPECT_FALSE(contains(r.err, "steps/s")) << "the run went ahead: " << r.err;
    EXPECT_EQ(contents(dir.file("u.csv")), kInput);
    EXPECT_EQ(contents(dir.file("old.mat")), oldState);
    EXPECT_FALSE(fs::exists(dir.file("a.csv")));
    EXPECT_FALSE(fs::exists(dir.file("v")));
}

INSTANTIATE_TEST_SUITE_P(Qsim, QsimSamePath, ::testing::ValuesIn(kSamePaths),
                         [](const auto &info) { return std::string(info.param.name); });

// Paths that only look alike are different files; a dangling link that names no other path is
// replaced by the result.
TEST(QsimSamePath, DifferentFilesAreAccepted) {
    TempFolder dir("qsim_same_path");
    dir.write("u.csv", kInput);
    ASSERT_EQ(symlink("z.json", dir.file("dangling.json").c_str()), 0);
    const ProcessResult r =
        runProcess(QSIM_TEST_QSIM,
                   {"run", "--input", "./u.csv", "--output", "y.csv", "--json", "dangling.json"},
                   {}, 120, dir.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("y.csv")));
    EXPECT_FALSE(fs::is_symlink(dir.file("dangling.json")));
    EXPECT_FALSE(fs::exists(dir.file("z.json")));
}

// "-" is standard output for the summary and the JUnit report too, and then it is all there is
// on standard output; no file named "-" appears.
TEST(QsimStandardOutput, DashIsStandardOutputForEveryResult) {
    TempFolder dir("qsim_dash");
    ProcessResult run = runProcess(QSIM_TEST_QSIM, {"run", "--stop-time", "0.01", "--json", "-"},
                                   {}, 120, dir.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("{", 0), 0u) << run.out;
    EXPECT_TRUE(contains(run.out, "\"schema\": \"qsim-summary\"")) << run.out;
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_FALSE(contains(run.out, "steps/s")) << "the summary line is on standard output";
    EXPECT_TRUE(contains(run.err, "steps/s")) << run.err;

    ProcessResult verify =
        runProcess(QSIM_TEST_QSIM, {"verify", "--stop-time", "0.01", "--no-plot", "--junit", "-"},
                   {}, 120, dir.path().string());
    ASSERT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_EQ(verify.out.rfind("<?xml", 0), 0u) << verify.out;
    EXPECT_TRUE(contains(verify.err, "qsim verify:")) << "the table goes with the messages";
    EXPECT_FALSE(fs::exists(dir.file("-")));
}

// A name with bytes that are not UTF-8 or are control characters: escaped as \xNN on standard
// output and in the JSON summary (which stays valid), never an abort.
TEST(QsimNames, StrangeBytesAreEscapedEverywhere) {
    TempFolder dir("qsim_names");
    const std::string input = "bad\xff\x1b.csv";
    dir.write(input, kInput);
    const std::string output = "out\x07.csv";
    ProcessResult run = runProcess(
        QSIM_TEST_QSIM, {"run", "--input", input, "--output", output, "--json", "s.json"}, {}, 120,
        dir.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "output out\\x07.csv")) << run.out;
    const std::string json = contents(dir.file("s.json"));
    EXPECT_TRUE(contains(json, "\"input\": \"bad\\\\xFF\\u001b.csv\"")) << json;
    EXPECT_FALSE(contains(json, "\xff")) << json;

    ProcessResult verify =
        runProcess(QSIM_TEST_QSIM, {"verify", "--no-plot", "--input", input, "--output-dir", "v"},
                   {}, 120, dir.path().string());
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_TRUE(contains(verify.out, "input bad\\xFF\\x1B.csv")) << verify.out;
    for (char c : verify.out + run.out) {
        const unsigned char b = static_cast<unsigned char>(c);
        EXPECT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7f)) << "raw byte " << int(b);
    }
}

// `qsim run --output - | head -2`: qsim dies of SIGPIPE without a word, as tools in a pipe do.
TEST(QsimStandardOutput, AClosedPipeEndsTheRunQuietly) {
    auto run = robustness::ChildProcess::spawn(
        QSIM_TEST_QSIM, {"run", "--stop-time", "1e6", "--output", "-"}, {}, {.stdoutToPipe = true});
    ASSERT_TRUE(run);
    std::string got;
    char buffer[256];
    while (std::count(got.begin(), got.end(), '\n') < 2) {
        const ssize_t n = read(run->stdoutPipe(), buffer, sizeof buffer);
        ASSERT_GT(n, 0) << run->err();
        got.append(buffer, static_cast<size_t>(n));
    }
    run->closeStdoutPipe();
    ASSERT_TRUE(run->waitExit(60s));
    EXPECT_EQ(run->termSignal(), SIGPIPE) << run->err();
    EXPECT_FALSE(contains(run->err(), "Broken pipe")) << run->err();
    EXPECT_EQ(got.rfind("t,y\n", 0), 0u);
}

// An interrupt during a run with a result file: the "interrupted" line says what became of it,
// and --keep-partial keeps the steps done (whole: header and complete rows).
struct InterruptCase {
    const char *name;
    bool oldFile;
    bool keepPartial;
    const char *said;
};

void PrintTo(const InterruptCase &c, std::ostream *os) { *os << c.name; }

class QsimInterruptedRun : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(QsimInterruptedRun, SaysWhatBecameOfTheOutput) {
    const InterruptCase &c = GetParam();
    TempFolder dir("qsim_interrupted");
    const std::string output = dir.file("y.csv");
    if (c.oldFile) dir.write("y.csv", "old\n");
    std::vector<std::string> args = {"run", "--stop-time", "1e7", "--output", output};
    if (c.keepPartial) args.push_back("--keep-partial");
    auto run = robustness::ChildProcess::spawn(QSIM_TEST_QSIM, args);
    ASSERT_TRUE(run);
    // The run is under way once the output's temporary twin has rows in it.
    auto started = [&] {
        for (const auto &entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with(".y.csv.") && entry.file_size() > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(robustness::waitUntil(started, 60s)) << run->err();
    ASSERT_EQ(kill(run->pid(), SIGINT), 0);
    ASSERT_TRUE(run->waitExit(60s));
    EXPECT_EQ(run->exitCode(), 130) << run->err();
    EXPECT_TRUE(contains(run->err(), "--output '" + output + "' " + c.said)) << run->err();
    const std::string after = contents(output);
    if (c.keepPartial) {
        ASSERT_EQ(after.rfind("t,y\n", 0), 0u) << after.substr(0, 40);
        EXPECT_EQ(after.back(), '\n');
        const size_t rows = std::count(after.begin(), after.end(), '\n') - 1;
        EXPECT_TRUE(contains(run->err(), "holds the " + std::to_string(rows) + " steps done"))
            << rows << " rows; " << run->err();
    } else {
        EXPECT_EQ(after, c.oldFile ? "old\n" : "");
        EXPECT_EQ(fs::exists(output), c.oldFile);
    }
}

const InterruptCase kInterrupts[] = {
    {"new_file", false, false, "not written"},
    {"old_file", true, false, "left as it was"},
    {"keep_partial", true, true, "holds the "},
};

INSTANTIATE_TEST_SUITE_P(Qsim, QsimInterruptedRun, ::testing::ValuesIn(kInterrupts),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qsim::testing
