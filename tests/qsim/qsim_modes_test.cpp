/* The same input through every mode qsim offers gives the same output, bit for bit. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

// Runs the default stimulus (0..1 s) in one mode; the output rows.
std::vector<CsvRow> runMode(const TempFolder &dir, const std::vector<std::string> &extra) {
    static int run = 0;
    std::string out = dir.file("y" + std::to_string(++run) + ".csv");
    std::vector<std::string> args{"run", "--stop-time", "1", "--output", out};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = qsim(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readCsv(out);
}

void expectSameOutputs(const std::vector<CsvRow> &a, const std::vector<CsvRow> &b,
                       const char *what) {
    ASSERT_EQ(a.size(), 1001u) << what;
    ASSERT_EQ(b.size(), a.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].t, b[i].t) << what;
        // Every value, NaNs included (their sign and payload), bit for bit.
        EXPECT_EQ(bitsOfText(a[i].value), bitsOfText(b[i].value))
            << what << " row " << i << ": " << a[i].value << " vs " << b[i].value;
    }
}

TEST(QsimModes, ModelReferenceMatchesNormal) {
    if (!QSIM_TEST_HAVE_MODELREF) SKIP_OR_FAIL_IN_CI(kModelrefMissing);
    TempFolder dir;
    expectSameOutputs(runMode(dir, {"--mode", "normal"}), runMode(dir, {"--mode", "modelref"}),
                      "modelref");
}

class QsimSil : public ::testing::TestWithParam<const char *> {};

TEST_P(QsimSil, SoftwareInTheLoopMatchesNormal) {
    if (!QSIM_TEST_HAVE_SIL) SKIP_OR_FAIL_IN_CI(kSilMissing);
    TempFolder dir;
    expectSameOutputs(runMode(dir, {"--mode", "normal"}),
                      runMode(dir, {"--mode", "sil", "--protocol", GetParam()}), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Protocols, QsimSil, ::testing::Values("tcp", "udp", "udp-loss-detection"));

}  // namespace
}  // namespace qsim::testing
