/* qsim run as a user runs it: the real executable, files in and out, exit status. */
#include <gtest/gtest.h>
#include <matio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "Quillet.h"
#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

// Non-NaN outputs equal custom_output_fcn bit for bit; a NaN output where it gives NaN.
void expectModelOutput(float u, float y) {
    // The expected value comes from calling the model function in this process, so the tests
    // compare qsim with the linked code and not with stored numbers.
    float expected = custom_output_fcn(u);
    // NaN needs its own branch because its sign and payload bits may differ between two equally
    // valid results. Only NaN-ness is required.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(y)) << "u=" << u;
    } else {
        // Comparing bits is stricter than comparing floats: 0.0f and -0.0f are equal as floats but
        // differ here.
        EXPECT_EQ(bitsOf(y), bitsOf(expected)) << "u=" << u << " y=" << y;
    }
}

// Edge values of single precision: both zeros, values next to plus and minus pi, the smallest
// normal number, the smallest subnormal (1e-45 rounds to it), both infinities and NaN. The
// position matters, since entry i is the sample at time 0.001 * i.
const float kInputs[] = {0.0f,
                         -0.0f,
                         0.25f,
                         -1.5f,
                         3.14159274f,
                         -3.14159274f,
                         1.17549435e-38f,
                         1e-45f,
                         2.5f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::nanf("")};

// Nine significant digits are enough for any float to survive the trip through text unchanged.
// Entry 3 becomes the row "0.003,-1.5". The infinities and NaN are printed as words, so qsim's CSV
// reader has to accept those too.
std::string inputCsv() {
    std::string text = "t,u\n";
    char buf[64];
    for (size_t i = 0; i < std::size(kInputs); ++i) {
        std::snprintf(buf, sizeof buf, "%.3f,%.9g\n", 0.001 * double(i), double(kInputs[i]));
        text += buf;
    }
    return text;
}

// With no options the run goes from 0 to 10 in steps of 0.001, and both ends count, hence 10001
// rows. Times are compared as text, so a row that read 0.0090000000000000001 would fail even
// though it is the same number.
TEST(QsimRun, DefaultsRunTenThousandAndOneSteps) {
    TempFolder dir;
    ProcessResult r = qsim({"run", "--output", dir.file("y.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string header;
    std::vector<CsvRow> rows = readCsv(dir.file("y.csv"), &header);
    EXPECT_EQ(header, "t,y");
    ASSERT_EQ(rows.size(), 10001u);
    EXPECT_EQ(rows.front().t, "0");
    EXPECT_EQ(rows[9].t, "0.009");
    EXPECT_EQ(rows.back().t, "10");
    EXPECT_NE(r.out.find("mode normal, 10001 steps"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("steps/s"), std::string::npos) << r.out;
}

TEST(QsimRun, CsvOutputIsTheModelBitForBit) {
    TempFolder dir;
    dir.write("u.csv", inputCsv());
    // The last sample's time, so that there is one step per input. Twelve inputs give 0.011, which
    // std::to_string writes as "0.011000"; its six decimals are enough for a step of 0.001.
    double stop = 0.001 * double(std::size(kInputs) - 1);
    ProcessResult r = qsim({"run", "--mode", "normal", "--input", dir.file("u.csv"), "--output",
                            dir.file("y.csv"), "--stop-time", std::to_string(stop)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = readCsv(dir.file("y.csv"));
    // The row count is asserted before the loop because the row index is also used on kInputs.
    ASSERT_EQ(rows.size(), std::size(kInputs));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Parsing with strtof rounds once, straight to single precision. Going through a double
        // could round twice and change the last bit. It also reads the words for infinity and NaN.
        expectModelOutput(kInputs[i], std::strtof(rows[i].value.c_str(), nullptr));
    }
}

TEST(QsimRun, MatOutputReadsBackAsSingles) {
    TempFolder dir;
    dir.write("u.csv", inputCsv());
    double stop = 0.001 * double(std::size(kInputs) - 1);
    ProcessResult r = qsim({"run", "--input", dir.file("u.csv"), "--output", dir.file("y.mat"),
                            "--stop-time", std::to_string(stop)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    mat_t *mat = Mat_Open(dir.file("y.mat").c_str(), MAT_ACC_RDONLY);
    ASSERT_TRUE(mat);
    matvar_t *y = Mat_VarRead(mat, "y");
    matvar_t *t = Mat_VarRead(mat, "t");
    // Mat_VarRead returns null for a name that is not in the file, so both pointers are checked
    // before they are used.
    ASSERT_TRUE(y && t);
    EXPECT_EQ(y->class_type, MAT_C_SINGLE);
    EXPECT_EQ(t->class_type, MAT_C_DOUBLE);
    // The product of the dimensions accepts a row as well as a column vector; only the number of
    // elements is fixed.
    ASSERT_EQ(y->dims[0] * y->dims[1], std::size(kInputs));
    // matio hands out the data as an untyped pointer. These casts are valid only for the classes
    // expected above, single for y and double for t.
    const float *values = static_cast<const float *>(y->data);
    const double *times = static_cast<const double *>(t->data);
    for (size_t i = 0; i < std::size(kInputs); ++i) {
        expectModelOutput(kInputs[i], values[i]);
        // Outputs must match in every bit, but times only to 1e-12, as a time reached by steps
        // need not equal the product computed here.
        EXPECT_NEAR(times[i], 0.001 * double(i), 1e-12);
    }
    Mat_VarFree(y);
    Mat_VarFree(t);
    Mat_Close(mat);
}

TEST(QsimRun, MatInputWithUOnlyDrivesOneSamplePerStep) {
    TempFolder dir;
    mat_t *mat = Mat_CreateVer(dir.file("u.mat").c_str(), nullptr, MAT_FT_MAT5);
    ASSERT_TRUE(mat);
    float u[] = {0.5f, -0.5f, 1.0f};
    size_t dims[2] = {3, 1};
    // With MAT_F_DONT_COPY_DATA the variable refers to the local array u instead of holding a
    // copy. The array must outlive the write, and Mat_VarFree leaves it alone.
    matvar_t *v = Mat_VarCreate("u", MAT_C_SINGLE, MAT_T_SINGLE, 2, dims, u, MAT_F_DONT_COPY_DATA);
    ASSERT_EQ(Mat_VarWrite(mat, v, MAT_COMPRESSION_NONE), 0);
    Mat_VarFree(v);
    // Closing finishes the file, which has to happen before the qsim process opens it.
    Mat_Close(mat);
    ProcessResult r = qsim({"run", "--input", dir.file("u.mat"), "--output", dir.file("y.csv"),
                            "--stop-time", "0.004"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = readCsv(dir.file("y.csv"));
    // A stop time of 0.004 gives five steps for three samples. Without a time vector sample i
    // belongs to step i, so the last two steps have no sample of their own.
    ASSERT_EQ(rows.size(), 5u);
    const float expectedInput[] = {0.5f, -0.5f, 1.0f, 1.0f, 1.0f};  // the last sample is held
    for (size_t i = 0; i < rows.size(); ++i) {
        expectModelOutput(expectedInput[i], std::strtof(rows[i].value.c_str(), nullptr));
    }
}

TEST(QsimRun, TimedInputIsHeldAtZeroOrder) {
    TempFolder dir;
    // Samples at 0 and 0.003 only; times written with rounding noise.
    dir.write("u.csv", "t,u\n0,0.5\n0.0030000000000000001,-1\n");
    ProcessResult r = qsim({"run", "--input", dir.file("u.csv"), "--output", dir.file("y.csv"),
                            "--stop-time", "0.005"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = readCsv(dir.file("y.csv"));
    ASSERT_EQ(rows.size(), 6u);
    // The second sample takes effect at step 3, the one at its own time. Had the rounding noise
    // put it just after that step, the fourth value would still be 0.5.
    const float expectedInput[] = {0.5f, 0.5f, 0.5f, -1.0f, -1.0f, -1.0f};
    for (size_t i = 0; i < rows.size(); ++i) {
        expectModelOutput(expectedInput[i], std::strtof(rows[i].value.c_str(), nullptr));
    }
}

TEST(QsimRun, AByteOrderMarkBeforeTheHeaderKeepsTheTimeColumn) {
    TempFolder dir;
    // The first three bytes are the UTF-8 byte order mark. The t after them is not a hexadecimal
    // digit, so the last escape ends where it should.
    dir.write("u.csv", "\xEF\xBB\xBFt,u\n0,0.5\n0.002,-1\n");
    ProcessResult r = qsim({"run", "--input", dir.file("u.csv"), "--output", dir.file("y.csv"),
                            "--stop-time", "0.003"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<CsvRow> rows = readCsv(dir.file("y.csv"));
    ASSERT_EQ(rows.size(), 4u);
    // These values tell the two readings apart. If the mark hid the time column and samples were
    // taken one per step, -1 would already arrive at the second step instead of the third.
    const float expectedInput[] = {0.5f, 0.5f, -1.0f, -1.0f};
    for (size_t i = 0; i < rows.size(); ++i) {
        expectModelOutput(expectedInput[i], std::strtof(rows[i].value.c_str(), nullptr));
    }
}

TEST(QsimRun, UsageErrorsAreClearAndNonZero) {
    TempFolder dir;
    struct Case {
        std::vector<std::string> args;
        const char *expected;
    } cases[] = {
        {{"run", "--stop-tme", "3"}, "did you mean '--stop-time'"},
        {{"run", "--mode", "fast"}, "--mode"},
        {{"run", "--input", dir.file("missing.csv")}, "missing.csv"},
        {{"run", "--stop-time", "-1"}, "lies before start time"},
        {{"run", "--step", "0"}, "step size"},
    };
    for (const Case &c : cases) {
        ProcessResult r = qsim(c.args, {"QSIM_PLUGIN_DIR="});
        EXPECT_NE(r.exitCode, 0) << c.args[1];
        // The message must be the very first thing on stderr, with nothing printed before it. The
        // name of the option or file at fault and the pointer to the help text follow.
        EXPECT_EQ(r.err.rfind("qsim: error: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Run 'qsim run --help' for usage."), std::string::npos) << r.err;
    }
}

TEST(QsimRun, MissingPlugInNamesWhereItLooked) {
    // A qsim with nothing beside it: copy the executable and its host library alone.
    TempFolder dir;
    std::filesystem::path exe(QSIM_TEST_QSIM);
    for (const char *f : {"qsim", "libquillet_host.so", "libquillet_host_xil.so"}) {
        // The overload with an error code does not throw, so a library that is not beside the
        // built qsim is simply left out. If qsim itself were not copied, the run below could not
        // give the expected message.
        std::error_code ec;
        std::filesystem::copy_file(exe.parent_path() / f, dir.file(f), ec);
    }
    // The folder exists but is empty, so the search fails on the plug-in and not on a bad
    // --plugin-dir.
    std::filesystem::create_directory(dir.file("nowhere"));
    // The copy is started, not the built qsim, because the built one has other files beside it in
    // its own folder.
    ProcessResult r = runProcess(dir.file("qsim"), {"run", "--plugin-dir", dir.file("nowhere")},
                                 {"QSIM_PLUGIN_DIR="});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot find plug-in 'Orrery.so' for mode normal"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(dir.file("nowhere")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("QSIM_PLUGIN_DIR"), std::string::npos) << r.err;
}

TEST(QsimRun, MalformedInputFilesNameTheProblem) {
    TempFolder dir;
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"", "empty"},
        {"t,v\n0,1\n", "no column 'u'"},
        {"t,u\n0,abc\n", ":2: u value 'abc' is not a number"},
        {"t,u\n0.002,1\n0.001,2\n", "lies before"},
        {"t,u\n0,1,2\n", "fields"},
        {"t,u\n", "no samples"},
        {"t,u\n0,1e39\n", ":2: u value '1e39' is out of single-precision range"},
        {"t,u,u\n0,1,2\n", ":1: the header 't,u,u' has two columns 'u' (2 and 3)"},
        {"t,t,u\n0,0,1\n", "has two time columns (1 and 2)"},
        {"time,u,T\n0,1,0\n", "has two time columns (1 and 3)"},
    };
    for (const Case &c : cases) {
        dir.write("u.csv", c.text);
        ProcessResult r = qsim({"run", "--input", dir.file("u.csv")});
        EXPECT_EQ(r.exitCode, 2) << c.text;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
}

TEST(QsimRun, HelpOnEveryCommand) {
    for (auto args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"run", "--help"}}) {
        ProcessResult r = qsim(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("run"), std::string::npos);
    }
    ProcessResult r = qsim({"run", "--help"});
    for (const char *opt :
         {"--mode", "--input", "--output", "--stop-time", "--start-time", "--step", "--trace",
          "--protocol", "--save-state", "--load-state", "--plugin-dir"}) {
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    }
}

// Whole lines of the trace, each as it was printed.
std::vector<std::string> lines(const std::string &text) {
    // Splitting with getline gives no empty entry after a final newline, and a last line without a
    // newline is kept.
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Each expected line appears in the trace as a whole line.
void expectTraceLines(const std::string &err, const std::vector<std::string> &expected) {
    // Order and repetition are not checked, only presence. Because whole lines are compared, a
    // call traced with a time does not satisfy an expected line without one.
    const std::vector<std::string> trace = lines(err);
    for (const std::string &line : expected)
        EXPECT_NE(std::find(trace.begin(), trace.end(), line), trace.end()) << line << "\n" << err;
}

// Only the second of the three steps is looked for. The setup and termination lines carry no time,
// since those calls happen outside the run.
TEST(QsimRun, TraceShowsEveryCallIntoTheBlock) {
    ProcessResult r = qsim({"run", "--trace", "--stop-time", "0.002"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectTraceLines(r.err, {"mexFunction(flag=0) -> ok",
                             "generic(op=299 HOST_OP_VERSION_TEXT, int=0, data=\"8.8\") -> 1",
                             "ssSetNumInputPorts(1) -> 1", "mdlInitializeSampleTimes() -> ok",
                             "t=0.001 mdlOutputs(tid=0) -> ok", "mdlTerminate() -> ok"});
}

TEST(QsimRun, TraceNamesHostOperationsAndTimesTheCallsInsideTheRun) {
    // Generic host operations by number and name; calls inside the run with the step's time as
    // short as it reads back (0.15, not 0.15000000000000002); calls outside it without one.
    ProcessResult r = qsim(
        {"run", "--mode", "modelref", "--trace", "--start-time", "0.149", "--stop-time", "0.151"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectTraceLines(r.err, {"generic(op=70 HOST_OP_START_TIME, int=-1, data=0) -> 1",
                             "generic(op=69 HOST_OP_FIXED_STEP_SIZE, int=0, data=0.001) -> 1",
                             "t=0.149 mdlOutputs(tid=0) -> ok", "t=0.15 mdlOutputs(tid=0) -> ok",
                             "t=0.151 mdlOutputs(tid=0) -> ok", "mdlTerminate() -> ok"});
    // The lines expected above cover two operations; this loop extends the check to each line that
    // begins with "generic(". An operation number that the trace cannot name is printed as unknown
    // and fails here.
    for (const std::string &line : lines(r.err)) {
        if (line.rfind("generic(", 0) == 0) {
            EXPECT_EQ(line.find(" unknown,"), std::string::npos) << "unnamed: " << line;
        }
    }
}

}  // namespace
}  // namespace qsim::testing
