// qsim loads the MAT-file library (and the libraries it needs) only for a run that reads or
// writes a MAT-file, zlib only when it inflates a MAT-file's compressed element and libcrypto
// only for the digests of a report: the dynamic loader's own trace (LD_DEBUG=libs) shows what a
// run loads.
#include <gtest/gtest.h>

#include <string>

#include "process_runner.h"
#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

// Whether the loader initialised a library of that name ("calling init: <path>").
bool loads(const ProcessResult &r, const std::string &library) {
    std::size_t at = 0;
    while ((at = r.err.find("calling init: ", at)) != std::string::npos) {
        std::size_t end = r.err.find('\n', at);
        if (r.err.substr(at, end - at).find(library) != std::string::npos) return true;
        at = end;
    }
    return false;
}

TEST(QsimStartup, HelpAndCsvRunsLoadNoneOfTheOnDemandLibraries) {
    TempFolder dir;
    const ProcessResult help = runProcess(QSIM_TEST_QSIM, {"--help"}, {"LD_DEBUG=libs"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    ASSERT_TRUE(loads(help, "libstdc++")) << "no loader trace: " << help.err.substr(0, 400);
    const ProcessResult csv =
        runProcess(QSIM_TEST_QSIM, {"run", "--stop-time", "0.01", "--output", dir.file("y.csv")},
                   {"LD_DEBUG=libs"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    for (const char *library : {"libmatio", "libhdf5", "libz.so", "libcrypto"}) {
        EXPECT_FALSE(loads(help, library)) << "qsim --help loads " << library;
        EXPECT_FALSE(loads(csv, library)) << "a CSV run loads " << library;
    }
}

TEST(QsimStartup, MatOutputLoadsItAndWritesTheFile) {
    TempFolder dir;
    const ProcessResult mat =
        runProcess(QSIM_TEST_QSIM, {"run", "--stop-time", "0.01", "--output", dir.file("y.mat")},
                   {"LD_DEBUG=libs"});
    ASSERT_EQ(mat.exitCode, 0) << mat.err;
    EXPECT_TRUE(loads(mat, "libmatio"));
    EXPECT_TRUE(std::filesystem::file_size(dir.file("y.mat")) > 128);
}

}  // namespace
}  // namespace qsim::testing
