// qsim runs Quillet_msf as the referenced model: its output equals normal mode's bit for bit,
// and a run saved to a MAT-file and resumed from it equals the uninterrupted run.
#include <gtest/gtest.h>

#include <matio.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qsim_test_support.h"

namespace {

using qsim::testing::qsim;
using qsim::testing::readCsv;
using qsim::testing::TempFolder;

// An input CSV over 0..10 s: random singles in and around [-pi, pi], random bit patterns
// (finite ones, so the text round-trips exactly) and the special values.
std::string inputCsv(uint32_t seed) {
    // The caller's seed fixes the whole sequence, so every run of a test on the same standard
    // library gets the same input.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f);
    std::uniform_int_distribution<uint32_t> pattern;
    // These fill the first ten rows, k = 0 to 9, as literal text, so the program under test has to
    // parse "-0", "nan" and the denormal "1e-45" itself.
    const char *specials[] = {"0",          "-0",          "inf",   "-inf", "nan",
                              "3.14159274", "-3.14159274", "1e-45", "-1e6", "-988203"};
    std::ostringstream out;
    out << "t,u\n";
    char text[64];
    // Both ends are included, giving 10001 rows; the row counts the tests assert rest on this.
    for (int k = 0; k <= 10000; ++k) {
        // The time is put together from integers, so it carries no rounding: k = 1234 gives
        // "1.234,".
        std::snprintf(text, sizeof text, "%d.%03d,", k / 1000, k % 1000);
        out << text;
        if (k < static_cast<int>(std::size(specials))) {
            out << specials[k] << "\n";
            continue;
        }
        // Drawn even on rows that replace it below, so the generator also advances for those.
        float u = angle(rng);
        // Every third row after the specials (12, 15, ...) takes raw bits instead. A pattern whose
        // exponent bits are all ones is an infinity or a NaN and is drawn again, since text would
        // not keep a NaN's payload.
        if (k % 3 == 0) {
            do {
                u = std::bit_cast<float>(pattern(rng));
            } while (!std::isfinite(u));
        }
        // Nine significant digits are enough to bring any finite float back to the same bits.
        std::snprintf(text, sizeof text, "%.9g\n", u);
        out << text;
    }
    return out.str();
}

std::vector<std::string> outputRows(const std::string &path) {
    std::vector<std::string> rows;
    // Rows are compared as text, so a nan in both runs counts as equal, which a comparison of
    // floating-point values would deny.
    for (const auto &r : readCsv(path)) rows.push_back(r.t + "," + r.value);
    return rows;
}

TEST(QsimModelref, DefaultRunEqualsNormalModeBitForBit) {
    TempFolder dir;
    auto mr = qsim({"run", "--mode", "modelref", "--output", dir.file("mr.csv")});
    ASSERT_EQ(mr.exitCode, 0) << mr.err;
    auto normal = qsim({"run", "--mode", "normal", "--output", dir.file("n.csv")});
    ASSERT_EQ(normal.exitCode, 0) << normal.err;
    const auto a = outputRows(dir.file("mr.csv")), b = outputRows(dir.file("n.csv"));
    // Checked before the comparison, because two empty outputs would also be equal. 0 to 10 s in
    // steps of 0.001 s makes 10001 rows.
    ASSERT_EQ(a.size(), 10001u);
    EXPECT_EQ(a, b);
}

TEST(QsimModelref, RandomInputEqualsNormalModeBitForBit) {
    TempFolder dir;
    dir.write("u.csv", inputCsv(20161));
    for (const char *mode : {"modelref", "normal"}) {
        auto r = qsim({"run", "--mode", mode, "--input", dir.file("u.csv"), "--output",
                       dir.file(std::string(mode) + ".csv")});
        ASSERT_EQ(r.exitCode, 0) << mode << ": " << r.err;
    }
    const auto a = outputRows(dir.file("modelref.csv")), b = outputRows(dir.file("normal.csv"));
    ASSERT_EQ(a.size(), 10001u);
    // Going row by row stops at the first difference and names it, instead of printing two vectors
    // of 10001 strings.
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], b[i]) << "row " << i;
    }
}

// The saved sim-state as the MAT-file holds it: field names in order and the two scalars.
struct SavedState {
    // fields and empty run in parallel: entry i of each describes field i of the struct.
    std::vector<std::string> fields;
    std::vector<bool> empty;
    // -1 means the value was not read; a tNextTid of 0 is a real result and must be told apart
    // from that.
    double tNext = -1, tNextTid = -1;
};

SavedState readState(const std::string &path) {
    SavedState s;
    mat_t *mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (!mat) {
        ADD_FAILURE() << "cannot open " << path;
        return s;
    }
    matvar_t *v = Mat_VarRead(mat, "simState");
    // A missing variable and one of another class both end in the same reported failure, and the
    // state is returned with no fields.
    if (v && v->class_type == MAT_C_STRUCT) {
        const unsigned n = Mat_VarGetNumberOfFields(v);
        char *const *names = Mat_VarGetStructFieldnames(v);
        for (unsigned i = 0; i < n; ++i) {
            s.fields.emplace_back(names[i]);
            const matvar_t *f = Mat_VarGetStructFieldByIndex(v, i, 0);
            const bool isEmpty = f == nullptr || f->nbytes == 0;
            s.empty.push_back(isEmpty);
            // Positions 3 and 4 are tNext and tNextTid; the test checks the names in order, which
            // is what makes reading by position valid. The class is checked before the data is
            // read as a double.
            if (!isEmpty && f->class_type == MAT_C_DOUBLE && (i == 3 || i == 4)) {
                (i == 3 ? s.tNext : s.tNextTid) = *static_cast<const double *>(f->data);
            }
        }
    } else {
        ADD_FAILURE() << path << ": no struct 'simState'";
    }
    Mat_VarFree(v);
    Mat_Close(mat);
    return s;
}

TEST(QsimModelref, SavedAndResumedRunEqualsTheWholeRun) {
    TempFolder dir;
    dir.write("u.csv", inputCsv(7));
    const std::string u = dir.file("u.csv");
    // The stop time is itself a step, so this run writes 0.000 to 5.000, which is 5001 rows.
    auto first = qsim({"run", "--mode", "modelref", "--input", u, "--stop-time", "5",
                       "--save-state", dir.file("state.mat"), "--output", dir.file("a.csv")});
    ASSERT_EQ(first.exitCode, 0) << first.err;

    const SavedState saved = readState(dir.file("state.mat"));
    EXPECT_EQ(saved.fields, (std::vector<std::string>{"localX", "mdlrefDW", "disallowedStateData",
                                                      "tNext", "tNextTid"}));
    EXPECT_EQ(saved.empty, (std::vector<bool>{true, true, true, false, false}));
    // The state holds the next step to run, 5.001, not the last one done; the tolerance allows for
    // rounding in the double.
    EXPECT_NEAR(saved.tNext, 5.001, 1e-9);
    EXPECT_EQ(saved.tNextTid, 0.0);

    auto resumed = qsim({"run", "--mode", "modelref", "--input", u, "--load-state",
                         dir.file("state.mat"), "--output", dir.file("b.csv")});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    auto whole =
        qsim({"run", "--mode", "modelref", "--input", u, "--output", dir.file("whole.csv")});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;

    auto joined = outputRows(dir.file("a.csv"));
    const auto tail = outputRows(dir.file("b.csv"));
    // The two counts fix the seam: 5001 + 5000 = 10001. Repeating the step at 5.000 after loading
    // would give 5001 rows in the tail.
    ASSERT_EQ(joined.size(), 5001u);
    ASSERT_EQ(tail.size(), 5000u);
    joined.insert(joined.end(), tail.begin(), tail.end());
    EXPECT_EQ(joined, outputRows(dir.file("whole.csv")));
}

}  // namespace
