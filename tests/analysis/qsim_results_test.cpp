// What qsim leaves in its result folders and says about them, through the real executable:
// plots that cannot be drawn, the files of each command, the machine-readable summaries.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "qsim_runner.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using qsim::analysis::testing::Result;
using qsim::analysis::testing::run_qsim;
using qsim::analysis::testing::TempDir;

// Bare names of what lies directly in dir, subfolders and dot files included. A set makes
// comparisons independent of the order in which the directory is read, and a missing dir throws,
// which fails the test.
std::set<std::string> entries(const fs::path &dir) {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Whole sets are compared, so an extra file fails the test as surely as a missing one; the PNGs
// are in them, so both plots have to be drawn here.
TEST(QsimPlot, ResultFoldersHoldOnlyTheDocumentedFiles) {
    SKIP_UNLESS_BUILT();
    TempDir dir;
    Result verify = run_qsim({"verify", "--stop-time", "0.05", "--output-dir", "v"}, dir.path());
    ASSERT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(entries(dir.path() / "v"),
              (std::set<std::string>{"verify_summary.csv", "verify_series.csv", "verify.mat",
                                     "verify.png"}));
    // The wide strides keep the scan short: a Q31 stride of 1000000 leaves about 4295 grid angles
    // of the 2^32.
    Result accuracy = run_qsim({"accuracy", "--float-stride", "1000000", "--q31-stride", "1000000",
                                "--threads", "2", "--output-dir", "a"},
                               dir.path());
    ASSERT_EQ(accuracy.status, 0) << accuracy.err;
    EXPECT_EQ(entries(dir.path() / "a"),
              (std::set<std::string>{"accuracy.csv", "accuracy.mat", "accuracy.png"}));
}

TEST(QsimPlot, APlotThatCannotBeDrawnIsAWarning) {
    SKIP_UNLESS_BUILT();
    TempDir dir;
    {
        // The inner block closes the script before it is run: its text is then on disk, and Linux
        // refuses to execute a file still open for writing.
        std::ofstream failing(dir.path() / "failing-gnuplot");
        failing << "#!/bin/sh\necho 'line 7: unknown terminal type' >&2\nexit 1\n";
    }
    // A new file has no execute permission; without it this case would end as a failed start, like
    // the first one.
    fs::permissions(dir.path() / "failing-gnuplot", fs::perms::owner_all);
    // The second cause is the script's own stderr line, so the warning has to pass on what the
    // plotter said.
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
            // All four runs share this folder; leftovers of one would be blamed on the next.
            fs::remove_all(dir.path() / "out");
            std::vector<std::string> args{command, "--output-dir", "out"};
            if (std::string(command) == "verify") {
                args.insert(args.end(), {"--stop-time", "0.05"});
            } else {
                args.insert(args.end(), {"--float-stride", "1000000", "--q31-stride", "1000000",
                                         "--threads", "2"});
            }
            Result r = run_qsim(args, dir.path(), {c.gnuplot});
            EXPECT_EQ(r.status, 0) << command << ": the verdict alone decides\n" << r.err;
            EXPECT_TRUE(contains(r.err, "qsim: warning: no plot: ")) << r.err;
            EXPECT_TRUE(contains(r.err, c.cause)) << r.err;
            EXPECT_TRUE(contains(r.err, "--no-plot")) << r.err;
            EXPECT_FALSE(contains(r.err, "error")) << r.err;
            // The endings are looked for anywhere in the name, so a partial file such as
            // verify.png.tmp is caught too.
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
