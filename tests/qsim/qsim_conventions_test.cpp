/* qsim's conventions as a user meets them through the real executable: version, message levels,
 * exit statuses, what goes to standard output and standard error, refusals. */
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

// Starts qsim as a process of its own for each case and judges it by what a caller can observe:
// the exit status, the two output streams and the files left behind. Most tests walk a table of
// argument lists and expected message parts, searching the text with contains(), while those about
// input length, split runs and printed times read the written CSV back with readCsv(). Tests share
// no files, as each makes its own temporary folder, but within a test a later run may depend on an
// earlier one, such as one that saved a state.
bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(QsimVersion, NamesVersionCommitCompilerAndBitExactFlags) {
    // The option and the command must both pass the same checks.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"version"}}) {
        ProcessResult r = qsim(args);
        ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
        // rfind from position 0 can match only at the very start, so this is a prefix test; the
        // same idiom is used on CSV rows below.
        EXPECT_EQ(r.out.rfind("qsim 0.", 0), 0u) << r.out;
        EXPECT_TRUE(contains(r.out, "(commit ")) << r.out;
        EXPECT_FALSE(contains(r.out, "(commit unknown")) << "built from a checkout: " << r.out;
        EXPECT_TRUE(contains(r.out, "compiler: C: GNU")) << r.out;
        for (const char *part : {"math library", "Orrery model code", "Quillet_msf model code",
                                 "Quillet model code"}) {
            // The colon and blank select the line that reports the flags, not another mention of
            // the same words.
            size_t at = r.out.find(std::string(part) + ": ");
            ASSERT_NE(at, std::string::npos) << part << "\n" << r.out;
            // Only this part's own line is searched, so flags reported for another part cannot
            // satisfy the checks. If no newline follows, the length is too large and substr stops
            // at the end of the text.
            std::string line = r.out.substr(at, r.out.find('\n', at) - at);
            EXPECT_TRUE(contains(line, "-ffp-contract=off")) << line;
            EXPECT_TRUE(contains(line, "-fno-fast-math")) << line;
        }
        EXPECT_EQ(r.err, "");
    }
}

TEST(QsimCommandLine, NoCommandPrintsUsageAndExitsTwo) {
    ProcessResult r = qsim({});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "") << "usage of a failed call goes to standard error";
    EXPECT_TRUE(contains(r.err, "Usage: qsim")) << r.err;
    EXPECT_TRUE(contains(r.err, "qsim: error: no command given")) << r.err;
}

TEST(QsimCommandLine, MistypedCommandGetsASuggestion) {
    // Each typed word lacks one letter of the command meant, such as "rn" for "run".
    struct Case {
        const char *typed, *meant;
    } cases[] = {{"rn", "run"}, {"verfy", "verify"}, {"swep", "sweep"}, {"acuracy", "accuracy"}};
    for (const Case &c : cases) {
        ProcessResult r = qsim({c.typed});
        EXPECT_EQ(r.exitCode, 2) << c.typed;
        EXPECT_TRUE(contains(r.err, std::string("qsim: error: unknown command '") + c.typed +
                                        "' (did you mean '" + c.meant + "'?)"))
            << r.err;
    }
    // Far from each command name, so the error must come without a guess.
    ProcessResult far = qsim({"frobnicate"});
    EXPECT_EQ(far.exitCode, 2);
    EXPECT_TRUE(contains(far.err, "unknown command 'frobnicate'")) << far.err;
    EXPECT_FALSE(contains(far.err, "did you mean")) << far.err;
}

TEST(QsimCommandLine, QuietAndLogLevelOnEveryCommand) {
    TempFolder dir;
    // Notes of a run: its summary line; -q (before or after the command) keeps only errors.
    ProcessResult noisy = qsim({"run", "--stop-time", "0.01"});
    // This run shows that even 11 steps print a summary, so the empty output expected below comes
    // from the options and not from the run being short.
    ASSERT_EQ(noisy.exitCode, 0) << noisy.err;
    EXPECT_TRUE(contains(noisy.out, "steps/s")) << noisy.out;
    // Quiet before the command, quiet after it, and the log level "error" must all have the same
    // effect.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-q", "run", "--stop-time", "0.01"},
          std::vector<std::string>{"run", "--quiet", "--stop-time", "0.01"},
          std::vector<std::string>{"run", "--log-level", "error", "--stop-time", "0.01"}}) {
        ProcessResult r = qsim(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
    // debug lines name what qsim found.
    ProcessResult debug = qsim({"run", "--log-level", "debug", "--stop-time", "0.01"});
    EXPECT_EQ(debug.exitCode, 0) << debug.err;
    EXPECT_TRUE(contains(debug.err, "qsim: debug: plug-in ")) << debug.err;
    // Errors stay under -q, and the option exists on every command.
    for (const char *command : {"run", "verify", "sweep", "accuracy", "version"}) {
        ProcessResult help = qsim({command, "--help"});
        EXPECT_TRUE(contains(help.out, "-q,--quiet")) << command;
        EXPECT_TRUE(contains(help.out, "--log-level")) << command;
    }
    // The folder is empty, so the input cannot be read; the message must get through although -q
    // is given.
    ProcessResult failed = qsim({"run", "-q", "--input", dir.file("missing.csv")});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_TRUE(contains(failed.err, "qsim: error: ")) << failed.err;
    // An unknown level is refused, and the message names the option at fault.
    ProcessResult bad = qsim({"run", "--log-level", "loud"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(contains(bad.err, "--log-level")) << bad.err;
}

TEST(QsimCommandLine, QuietRunEndedBySignalSaysNothing) {
    using namespace std::chrono_literals;
    // At the default step of 0.001 this stop time means about 1e10 steps, so the run cannot end by
    // itself before the signal comes.
    auto run = robustness::ChildProcess::spawn(QSIM_TEST_QSIM, {"-q", "run", "--stop-time", "1e7"});
    ASSERT_TRUE(run);
    // Once SIGTERM is blocked, qsim takes stop requests on a thread of its own and ends in order.
    ASSERT_TRUE(robustness::waitUntil(
        [&] { return robustness::signalInStatus(run->pid(), "SigBlk", SIGTERM); }, 20s));
    // Sent only after the wait above. A SIGTERM that arrives before it is blocked takes its
    // default action and kills the process, which then has no exit status to check.
    ASSERT_EQ(kill(run->pid(), SIGTERM), 0);
    ASSERT_TRUE(run->waitExit(30s));
    // SIGTERM is 15 on Linux, so the expected value is 143, the number a shell reports for a
    // program ended by that signal. Here qsim must return it through a normal exit.
    EXPECT_EQ(run->exitCode(), 128 + SIGTERM);  // the exit status says it
    EXPECT_EQ(run->err(), "");
}

TEST(QsimExitStatus, HelpStatesTheRule) {
    for (const char *command : {"run", "verify", "sweep", "accuracy"}) {
        ProcessResult r = qsim({command, "--help"});
        EXPECT_TRUE(contains(r.out,
                             "Exit status: 0 success; 1 the run or a verdict failed; 2 "
                             "usage or file error"))
            << command << "\n"
            << r.out;
        // 130 is 128 plus SIGINT, which is 2.
        EXPECT_TRUE(contains(r.out, "130 interrupted")) << command;
    }
}

TEST(QsimExitStatus, FileErrorsAreTwoAndFoundBeforeTheRun) {
    TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        const char *expected;
    } cases[] = {
        {{"--load-state", dir.file("missing.mat")}, "--load-state: cannot read"},
        {{"--save-state", dir.file("no/such/folder/s.mat")}, "does not exist"},
        {{"--output", dir.file("no/such/folder/y.mat")}, "does not exist"},
        {{"--output", dir.file("a-folder.csv")}, "it is a folder"},
        {{"--input", dir.file("missing.csv")}, "missing.csv"},
    };
    // The table holds only the name, so the folder can be made after it, but it must exist before
    // the loop. Its name ends in .csv, which leaves the extension valid and makes the folder
    // itself the reason for the refusal.
    std::filesystem::create_directory(dir.file("a-folder.csv"));
    for (const Case &c : cases) {
        // The CSV output beside it shows whether the run went ahead before the check.
        std::vector<std::string> args{"run", "--stop-time", "0.01"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A case that tests --output brings its own, and a second one would change what is tested.
        // For those cases the missing summary line is what shows that no run took place.
        if (c.args[0] != "--output") args.insert(args.end(), {"--output", dir.file("y.csv")});
        ProcessResult r = qsim(args);
        EXPECT_EQ(r.exitCode, 2) << c.args[1] << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, c.expected)) << r.err;
        // The second argument is the path, so the message must hold it in full as the user typed
        // it.
        EXPECT_TRUE(contains(r.err, c.args[1])) << "names the file: " << r.err;
        EXPECT_FALSE(contains(r.out + r.err, "steps/s")) << "the run went ahead: " << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir.file("y.csv")));
    }
}

// The CSV rows of a text, without its header.
std::vector<std::string> lines(const std::string &text) {
    // The first line is kept, so for a CSV the header comes back as element 0 and the first step
    // as element 1. Empty text gives no rows.
    std::vector<std::string> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts as a row. A newline at the very end adds no
        // empty one, because start then equals the size and the loop stops: "a\nb\n" gives two
        // rows.
        if (end == std::string::npos) end = text.size();
        rows.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

TEST(QsimStreams, DashOutputCarriesOnlyTheCsv) {
    std::vector<std::vector<std::string>> runs = {{"run", "--stop-time", "0.004", "--output", "-"}};
    // Without a SIL build only the normal run is checked, and the end of the test reports the gap.
    if (QSIM_TEST_HAVE_SIL) {
        // The transport's trace lines, Quillet's own output and the summary all go elsewhere.
        runs.push_back(
            {"run", "--mode", "sil", "--xil-verbose", "--stop-time", "0.004", "--output", "-"});
        runs.push_back({"run", "--mode", "sil", "--protocol", "udp", "--xil-verbose", "--stop-time",
                        "0.004", "--output", "-"});
    }
    for (const auto &args : runs) {
        ProcessResult r = qsim(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> rows = lines(r.out);
        // The header and five steps: 0 to 0.004 at the default step of 0.001, both ends included.
        // A stray message on standard output would raise the count.
        ASSERT_EQ(rows.size(), 6u) << r.out;
        EXPECT_EQ(rows[0], "t,y");
        EXPECT_EQ(rows[1].rfind("0,", 0), 0u) << rows[1];
        EXPECT_EQ(rows[5].rfind("0.004,", 0), 0u) << rows[5];
        EXPECT_TRUE(contains(r.err, "steps/s")) << "the summary goes to standard error";
        // Tells the traced runs from the plain one by length: the plain run has 5 arguments, the
        // two with --xil-verbose have 8 and 10.
        if (args.size() > 6) {
            EXPECT_TRUE(contains(r.err, "rtIOStreamOpen"))
                << "transport trace on stderr: " << r.err;
        }
    }
    // Placed last so that the normal run has already been checked when the test is marked as
    // skipped.
    if (!QSIM_TEST_HAVE_SIL) SKIP_OR_FAIL_IN_CI(kSilMissing);
}

TEST(QsimInputLength, RunEndsAtTheInputOrSaysWhatHoldsOrIsCut) {
    TempFolder dir;
    // The last time stamp sets the length: 0 to 0.005 at a step of 0.001 is 6 steps, although the
    // file has only three samples.
    dir.write("timed.csv", "t,u\n0,0.5\n0.002,-1\n0.005,2\n");
    // Without a time column each sample is one step, so these three samples make 3 steps.
    dir.write("untimed.csv", "u\n0.5\n-1\n2\n");
    // The counts in the notes follow from these lengths. A stop time of 0.009 means 10 steps, so
    // the timed input is held for 10 - 6 = 4 and the untimed one for 10 - 3 = 7. A stop time of
    // 0.003 leaves the timed sample at 0.005 unused, and a stop time of 0 runs one step and leaves
    // two untimed samples.
    struct Case {
        const char *file;
        std::vector<std::string> extra;
        size_t rows;
        const char *note;  // "" = none
    } cases[] = {
        {"timed.csv", {}, 6, ""},
        {"untimed.csv", {}, 3, ""},
        {"timed.csv", {"--stop-time", "0.009"}, 10, "the last 4 of 10 steps hold its last value"},
        {"untimed.csv", {"--stop-time", "0.009"}, 10, "the last 7 of 10 steps hold its last value"},
        {"timed.csv", {"--stop-time", "0.003"}, 4, "the input is cut: 1 sample after"},
        {"untimed.csv", {"--stop-time", "0"}, 1, "the input is cut: 2 samples after"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args{"run", "--input", dir.file(c.file), "--output",
                                      dir.file("y.csv")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProcessResult r = qsim(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The count is of steps, without the header. The cases all write to the same y.csv, so
        // each run must replace the file and not add to it.
        EXPECT_EQ(readCsv(dir.file("y.csv")).size(), c.rows) << c.file << " " << r.err;
        // An empty note starts with the terminating zero, which selects the branch that expects
        // neither message.
        if (*c.note) {
            EXPECT_TRUE(contains(r.err, c.note)) << r.err;
            // Said once.
            EXPECT_EQ(r.err.find(c.note), r.err.rfind(c.note)) << r.err;
        } else {
            // Both kinds of note are ruled out, since an input that sets the stop time itself is
            // neither held nor cut.
            EXPECT_FALSE(contains(r.err, "hold its last value")) << r.err;
            EXPECT_FALSE(contains(r.err, "is cut")) << r.err;
        }
    }
}

TEST(QsimInputLength, BuiltInStimulusIsTheSameWhenTheRunIsSplit) {
    TempFolder dir;
    ProcessResult whole = qsim({"run", "--stop-time", "0.1", "--output", dir.file("whole.csv")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    // Covers the 51 steps from 0 to 0.05 and saves the state from which the next run goes on.
    ProcessResult first = qsim({"run", "--stop-time", "0.05", "--output", dir.file("a.csv"),
                                "--save-state", dir.file("s.mat")});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // No start time is given, because it comes from the state: this run begins at the step after
    // the saved one, 0.051, and makes 50 steps.
    ProcessResult second = qsim({"run", "--stop-time", "0.1", "--load-state", dir.file("s.mat"),
                                 "--output", dir.file("b.csv")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    std::vector<CsvRow> rows = readCsv(dir.file("a.csv"));
    for (const CsvRow &row : readCsv(dir.file("b.csv"))) rows.push_back(row);
    std::vector<CsvRow> expected = readCsv(dir.file("whole.csv"));
    // 51 + 50 must give the 101 steps of the whole run. A step repeated or lost where the two runs
    // meet shows here, before the rows are compared pairwise.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].t, expected[i].t) << i;
        // Compared without a tolerance: resuming must reproduce the result exactly, which needs
        // both the restored state and a stimulus that depends on the step's place in the whole
        // run, not on the step count since this process started.
        EXPECT_EQ(rows[i].value, expected[i].value) << "step " << i;
    }
    ProcessResult help = qsim({"run", "--help"});
    EXPECT_TRUE(contains(help.out, "repeating every 10001 steps")) << help.out;
}

TEST(QsimRefusals, WhatCannotBeHonouredIsAUsageError) {
    // The folder stays empty, so s.csv and s.mat do not exist. The expected messages are about the
    // name or the combination of options, which therefore has to be refused before a missing file
    // is reported.
    TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        const char *expected;
    } cases[] = {
        {{"run", "--output", dir.file("y.txt")}, "extension '.txt'; qsim writes .csv, .mat or -"},
        {{"run", "--output", dir.file("y")}, "no extension"},
        {{"run", "--save-state", dir.file("s.state")}, "its name ends in .mat"},
        {{"run", "--load-state", dir.file("s.csv")}, "its name ends in .mat"},
        {{"run", "--start-time", "1", "--load-state", dir.file("s.mat")},
         "--start-time cannot be given with --load-state"},
        {{"run", "--xil-verbose"}, "--xil-verbose traces the XIL transport"},
        {{"run", "--mode", "modelref", "--xil-verbose"}, "(this run is --mode modelref)"},
        {{"sweep", "--steps-per-message", "0"}, "--steps-per-message"},
        {{"sweep", "--threads", "100000"}, "--threads 100000"},
        {{"accuracy", "--threads", "100000"}, "--threads 100000"},
        // Checked when the command line is read, on each command that takes it.
        {{"sweep", "--nan-policy", "some"}, "--nan-policy: some not in {exact,any}"},
        {{"verify", "--nan-policy", "some"}, "--nan-policy: some not in {exact,any}"},
    };
    for (const Case &c : cases) {
        ProcessResult r = qsim(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[1] << "\n" << r.err;
        EXPECT_TRUE(contains(r.err, c.expected)) << r.err;
        // Checked after each case, though only the first two name these files: a refused output
        // must not leave an empty file behind.
        EXPECT_FALSE(std::filesystem::exists(dir.file("y.txt")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("y")));
    }
}

// A step the block's sample time cannot run, or a state saved after the stop time: usage errors
// (exit 2, the usage hint), not a run that failed (exit 1, the --trace hint); no output written.
TEST(QsimRefusals, AStepOrStateTheRunCannotTakeIsAUsageError) {
    TempFolder dir;
    // The second case needs this state. The last step is at 4.001, so the next one is due at
    // 4.002, which lies beyond that case's stop time of 2.
    ProcessResult saved = qsim({"run", "--stop-time", "4.001", "--save-state", dir.file("s.mat")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    struct Case {
        std::vector<std::string> args;
        const char *expected;
        // Marks a case that can run only where the build has model reference support; the other is
        // checked in either build.
        bool needsModelref;
    } cases[] = {
        {{"run", "--mode", "modelref", "--step", "0.003", "--stop-time", "0.01"},
         "--step 0.003 cannot run mode modelref: its sample time 0 has period 0.001, which is not "
         "a whole multiple of the step 0.003",
         true},
        {{"run", "--load-state", dir.file("s.mat"), "--stop-time", "2"},
         "the state cannot resume this run: its next hit time 4.002 lies after the stop time 2",
         false},
    };
    for (const Case &c : cases) {
        if (c.needsModelref && !QSIM_TEST_HAVE_MODELREF) continue;
        std::vector<std::string> args = c.args;
        // A valid output path, so that a file found afterwards can only mean that the run had
        // begun to write.
        args.insert(args.end(), {"--output", dir.file("y.csv")});
        ProcessResult r = qsim(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(contains(r.err, c.expected)) << r.err;
        EXPECT_TRUE(contains(r.err, "Run 'qsim run --help' for usage.")) << r.err;
        EXPECT_FALSE(contains(r.err, "--trace")) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("y.csv")));
    }
    // Reports the case left out above, once the remaining one has been checked.
    if (!QSIM_TEST_HAVE_MODELREF) SKIP_OR_FAIL_IN_CI(kModelrefMissing);
}

TEST(QsimNumbers, TimesPrintAsTheUserWritesThem) {
    TempFolder dir;
    // These values are not exact in binary. Adding 4 * 0.05 to 0.1 gives 0.30000000000000004 in
    // double arithmetic, yet the file must say 0.3.
    ProcessResult r = qsim({"run", "--start-time", "0.1", "--step", "0.05", "--stop-time", "0.4",
                            "--output", dir.file("y.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> times;
    for (const CsvRow &row : readCsv(dir.file("y.csv"))) times.push_back(row.t);
    // The times are compared as text, since reading them as numbers would hide extra digits or an
    // exponent.
    EXPECT_EQ(times,
              (std::vector<std::string>{"0.1", "0.15", "0.2", "0.25", "0.3", "0.35", "0.4"}));
    ProcessResult odd =
        qsim({"run", "--step", "0.003", "--stop-time", "0.012", "--output", dir.file("z.csv")});
    ASSERT_EQ(odd.exitCode, 0) << odd.err;
    times.clear();
    for (const CsvRow &row : readCsv(dir.file("z.csv"))) times.push_back(row.t);
    // The default start time must print as a plain 0, without decimals.
    EXPECT_EQ(times, (std::vector<std::string>{"0", "0.003", "0.006", "0.009", "0.012"}));
    // Small steps and large times without exponent, and the last step kept far from zero.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> times;
    } cases[] = {
        {{"--step", "0.0001", "--stop-time", "0.0003"}, {"0", "0.0001", "0.0002", "0.0003"}},
        {{"--start-time", "100000", "--stop-time", "100000.002"},
         {"100000", "100000.001", "100000.002"}},
        {{"--start-time", "1000.1", "--stop-time", "1000.3", "--step", "0.1"},
         {"1000.1", "1000.2", "1000.3"}},
    };
    // Six significant digits, the default of printf's %g, would print all three times of the
    // second case as 100000. The third case has a start time that is not exact in binary and is
    // large compared with its step, and its last step at 1000.3 must not be lost to rounding.
    for (const Case &c : cases) {
        std::vector<std::string> args{"run", "--output", dir.file("w.csv")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult grid = qsim(args);
        ASSERT_EQ(grid.exitCode, 0) << grid.err;
        times.clear();
        for (const CsvRow &row : readCsv(dir.file("w.csv"))) times.push_back(row.t);
        // The whole list is compared, so a step too many or too few fails as well as a badly
        // printed time.
        EXPECT_EQ(times, c.times) << c.args[1];
    }
    // Messages too.
    ProcessResult large = qsim({"run", "--start-time", "200000", "--stop-time", "100000"});
    EXPECT_TRUE(contains(large.err, "stop time 100000 lies before start time 200000")) << large.err;
    ProcessResult message = qsim({"run", "--start-time", "0.3", "--stop-time", "0.1"});
    // A stop time before the start time is a usage error. Equal times are accepted: a stop time of
    // 0 gives a run of one step in the input length test above.
    EXPECT_EQ(message.exitCode, 2);
    EXPECT_TRUE(contains(message.err, "stop time 0.1 lies before start time 0.3")) << message.err;
}

}  // namespace
}  // namespace qsim::testing
