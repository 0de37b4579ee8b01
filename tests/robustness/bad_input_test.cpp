// Input files that are no signal files: each one ends the run at once with exit status 2 and a
// message naming the file, whatever it holds (nothing, random bytes, a never-ending stream,
// an overlong line, a folder, a damaged MAT-file).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "qsim_test_support.h"

namespace {

using qsim::testing::ProcessResult;
using qsim::testing::TempFolder;

enum class Make { Text, Symlink, Folder, RandomBytes };

// Version 5 MAT-file bytes, built here so that each damage is exactly the one named.
std::string rawTag(uint32_t type, uint64_t bytes) {
    std::string out(8, '\0');
    const uint32_t words[2] = {type, static_cast<uint32_t>(bytes)};
    std::memcpy(out.data(), words, sizeof words);
    return out;
}

std::string tag(uint32_t type, const std::string &data) {
    std::string out = rawTag(type, data.size()) + data;
    out.append((8 - data.size() % 8) % 8, '\0');
    return out;
}

// A compressed element: the deflated stream of inner followed by zeros zero bytes (deflated as
// they go, never held whole).
std::string compressed(const std::string &inner, uint64_t zeros = 0) {
    z_stream z{};
    deflateInit(&z, 9);
    std::string stream;
    std::vector<char> window(1 << 16);
    auto feed = [&](const char *data, size_t size, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = static_cast<uInt>(size);
        do {
            z.next_out = reinterpret_cast<Bytef *>(window.data());
            z.avail_out = static_cast<uInt>(window.size());
            deflate(&z, flush);
            stream.append(window.data(), window.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(inner.data(), inner.size(), Z_NO_FLUSH);
    const std::string chunk(1 << 20, '\0');
    for (; zeros > 0; zeros -= std::min<uint64_t>(zeros, chunk.size()))
        feed(chunk.data(), std::min<uint64_t>(zeros, chunk.size()), Z_NO_FLUSH);
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return rawTag(15, stream.size()) + stream;  // compressed elements are not padded
}

// A 1x1 double variable u whose value element claims valueBytes (the bytes themselves follow
// it in the stream, as zeros).
std::string matrixClaiming(uint64_t valueBytes) {
    const uint32_t flags[2] = {6, 0};  // class double
    const int32_t dims[2] = {1, 1};
    std::string body = tag(6, std::string(reinterpret_cast<const char *>(flags), sizeof flags));
    body += tag(5, std::string(reinterpret_cast<const char *>(dims), sizeof dims));
    body += tag(1, "u") + rawTag(9, valueBytes);
    return rawTag(14, body.size() + valueBytes) + body;
}

std::string doubleMatrix(const std::string &name, std::vector<int32_t> dims,
                         const std::vector<double> &values) {
    const uint32_t flags[2] = {6, 0};  // class double
    std::string body = tag(6, std::string(reinterpret_cast<const char *>(flags), sizeof flags));
    body += tag(5, std::string(reinterpret_cast<const char *>(dims.data()), dims.size() * 4));
    body += tag(1, name);
    body += tag(9, std::string(reinterpret_cast<const char *>(values.data()), values.size() * 8));
    return tag(14, body);
}

std::string matHeader() {
    std::string header = "MAT-file built by a test";
    header.resize(124, ' ');
    return header + std::string("\x00\x01IM", 4);
}

const std::string kInputMat =
    matHeader() + doubleMatrix("u", {3, 1}, {0.5, 1, 2}) + doubleMatrix("t", {3, 1}, {0, 1, 2});

// A one-value variable u whose array claims slack more bytes than its parts hold, the slack
// following them in the stream as zeros.
std::string compressedWithSlack(uint64_t slack) {
    const std::string matrix = doubleMatrix("u", {1, 1}, {0.5});
    return compressed(rawTag(14, matrix.size() - 8 + slack) + matrix.substr(8), slack);
}

struct BadInput {
    const char *name;
    const char *file;  // name in the scratch folder
    Make make;
    std::string content;  // text, or the symlink's target
    const char *message;  // expected in the error
};

void PrintTo(const BadInput &b, std::ostream *os) { *os << b.name; }

const BadInput kInputs[] = {
    {"empty", "u.csv", Make::Text, "", "the file is empty"},
    {"random_bytes", "u.csv", Make::RandomBytes, "", "this is not a CSV file"},
    {"never_ending", "u.csv", Make::Symlink, "/dev/zero", "the line is longer than 65536 bytes"},
    {"overlong_line", "u.csv", Make::Text, "t,u\n0," + std::string(70000, '1') + "\n",
     "u.csv:2: the line is longer than 65536 bytes"},
    {"folder", "u.csv", Make::Folder, "", "it is a directory"},
    {"not_a_number", "u.csv", Make::Text, "t,u\n0,1\n0.001,one\n", "u.csv:3: u value 'one'"},
    {"time_going_back", "u.csv", Make::Text, "t,u\n0.002,1\n0.001,2\n",
     "lies before the one above it"},
    {"header_only", "u.csv", Make::Text, "t,u\n", "has a header but no samples"},
    {"mat_garbage", "u.mat", Make::RandomBytes, "", "as a MAT-file"},
    {"mat_never_ending", "u.mat", Make::Symlink, "/dev/zero", "as a MAT-file"},
    {"mat_cut_inside_t", "u.mat", Make::Text, kInputMat.substr(0, kInputMat.size() - 12),
     "data element 2: a data element of type 14 claims 80 bytes where 68 remain"},
    {"mat_dimensions_beyond_data", "u.mat", Make::Text,
     matHeader() + doubleMatrix("u", {200000000, 1}, {1.0}),
     "variable 'u': the dimensions give 200000000 values but 8 bytes"},
    {"mat_compressed_claim_beyond_its_bytes", "u.mat", Make::Text,
     matHeader() + compressed(matrixClaiming(1600000000)),
     "data element 1: the compressed element claims an array of 1600000056 bytes, more than "
     "its"},
    // What a compressed variable inflates to is bounded by what its dimensions need.
    {"mat_compressed_array_beyond_its_dimensions", "u.mat", Make::Text,
     matHeader() + compressedWithSlack(1 << 24),
     "variable 'u': the compressed array claims 16777280 bytes, 16777216 more than its "
     "dimensions need"},
    {"mat_compressed_stream_beyond_its_array", "u.mat", Make::Text,
     matHeader() + compressed(doubleMatrix("u", {1, 1}, {0.5}), 1 << 24),
     "variable 'u': past its array, the compressed element inflates to more than 7 bytes"},
    // A MAT-file under a CSV name is said to be one, its bytes kept out of the message.
    {"mat_named_csv", "u.csv", Make::Text, kInputMat,
     "u.csv: this looks like a MAT-file; name it .mat"},
    {"nul_bytes_in_the_header", "u.csv", Make::Text, std::string("t,u\0\0\n0,1\n", 10),
     "u.csv:1: the header holds NUL bytes"},
};

class BadInputFiles : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputFiles, EndTheRunWithAClearError) {
    const BadInput &b = GetParam();
    TempFolder dir;
    const std::string path = dir.file(b.file);
    switch (b.make) {
        case Make::Text:
            dir.write(b.file, b.content);
            break;
        case Make::Symlink:
            ASSERT_EQ(symlink(b.content.c_str(), path.c_str()), 0);
            break;
        case Make::Folder:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            break;
        case Make::RandomBytes: {
            std::mt19937 random(20161);
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(random() & 0xFF));
            break;
        }
    }
    ProcessResult r = qsim::testing::runProcess(
        QSIM_TEST_QSIM, {"run", "--input", path, "--stop-time", "0.01"}, {}, 30);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err.substr(0, 500);
    EXPECT_NE(r.err.find(path), std::string::npos) << "the message does not name the file";
    EXPECT_EQ(r.err.find('\0'), std::string::npos) << "a NUL byte in the message";
}

INSTANTIATE_TEST_SUITE_P(Robustness, BadInputFiles, ::testing::ValuesIn(kInputs),
                         [](const auto &info) { return std::string(info.param.name); });

// A single variable of class single.
std::string singleMatrix(const std::string &name, const std::vector<float> &values) {
    const uint32_t flags[2] = {7, 0};  // class single
    const int32_t dims[2] = {static_cast<int32_t>(values.size()), 1};
    std::string body = tag(6, std::string(reinterpret_cast<const char *>(flags), sizeof flags));
    body += tag(5, std::string(reinterpret_cast<const char *>(dims), sizeof dims));
    body += tag(1, name);
    body += tag(7, std::string(reinterpret_cast<const char *>(values.data()), values.size() * 4));
    return tag(14, body);
}

// The time and the input are read from the columns or variables of their names ('t' or 'time',
// and 'u', unless the user names others); a column or variable qsim does not read is refused by
// name unless the user named what to read. Each accepted file gives the output the plain 't,u'
// file `same` gives.
TEST(InputNames, ColumnsAndVariablesAreReadByNameOrRefusedByName) {
    TempFolder dir;
    const std::string samples = "0,0.5\n0.002,0.25\n0.004,1\n";
    const std::vector<double> times{0, 0.002, 0.004}, values{0.5, 0.25, 1};
    struct Case {
        const char *name;
        const char *file;
        std::string content;
        std::vector<std::string> extra;
        const char *message;  // expected in the error; "" = the run succeeds
        std::string same;     // a 't,u' CSV giving the same output
    } cases[] = {
        {"time_s_column",
         "h.csv",
         "time_s,u\n" + samples,
         {},
         "h.csv:1: the header 'time_s,u' has a column 'time_s' (column 1) that qsim does not read; "
         "it reads the time from 't' or 'time' and the input from 'u': name the columns to read "
         "with --time-column NAME and --input-column NAME",
         ""},
        {"time_with_unit",
         "h.csv",
         "Time [s],u\n" + samples,
         {},
         "a column 'Time [s]' (column 1)",
         ""},
        {"timestamp",
         "h.csv",
         "timestamp,u\n" + samples,
         {},
         "a column 'timestamp' (column 1)",
         ""},
        {"extra_column",
         "h.csv",
         "t,u,v\n0,0.5,3\n0.002,0.25,4\n",
         {},
         "a column 'v' (column 3) that qsim does not read",
         ""},
        {"named_time_column",
         "h.csv",
         "time_s,u\n" + samples,
         {"--time-column", "time_s"},
         "",
         "t,u\n" + samples},
        {"named_time_column_with_unit",
         "h.csv",
         "\"Time [s]\",u,v\n0,0.5,9\n0.002,0.25,8\n",
         {"--time-column", "Time [s]"},
         "",
         "t,u\n0,0.5\n0.002,0.25\n"},
        {"named_input_column",
         "h.csv",
         "t,u,v\n0,0.5,-1\n0.002,0.25,2\n",
         {"--input-column", "v"},
         "",
         "t,u\n0,-1\n0.002,2\n"},
        {"named_column_missing",
         "h.csv",
         "t,u\n" + samples,
         {"--time-column", "x"},
         "h.csv:1: the header 't,u' has no column 'x' (--time-column)",
         ""},
        {"mat_names_for_csv",
         "h.csv",
         "t,u\n" + samples,
         {"--time-variable", "t"},
         "--time-variable is for a MAT-file input",
         ""},
        {"csv_names_for_mat",
         "h.mat",
         kInputMat,
         {"--input-column", "u"},
         "--input-column is for a CSV file input",
         ""},
        {"mat_time_variable",
         "h.mat",
         matHeader() + doubleMatrix("time", {3, 1}, times) + doubleMatrix("u", {3, 1}, values),
         {},
         "",
         "t,u\n" + samples},
        {"mat_extra_variable",
         "h.mat",
         matHeader() + doubleMatrix("t", {3, 1}, times) + doubleMatrix("u", {3, 1}, values) +
             doubleMatrix("v", {3, 1}, values),
         {},
         "h.mat: variable 'v' is not read",
         ""},
        {"mat_named_variables",
         "h.mat",
         matHeader() + doubleMatrix("ts", {3, 1}, times) + doubleMatrix("u", {3, 1}, values) +
             singleMatrix("v", {-1, 2, 0.5f}),
         {"--time-variable", "ts", "--input-variable", "v"},
         "",
         "t,u\n0,-1\n0.002,2\n0.004,0.5\n"},
        {"mat_named_variable_missing",
         "h.mat",
         kInputMat,
         {"--input-variable", "w"},
         "h.mat: no variable 'w' (the input signal, --input-variable) in the MAT-file",
         ""},
        {"mat_two_time_variables",
         "h.mat",
         matHeader() + doubleMatrix("t", {3, 1}, times) + doubleMatrix("time", {3, 1}, times) +
             doubleMatrix("u", {3, 1}, values),
         {},
         "h.mat: two time variables, 't' and 'time'",
         ""},
        {"mat_two_variables_of_one_name",
         "h.mat",
         matHeader() + doubleMatrix("u", {3, 1}, values) + doubleMatrix("u", {3, 1}, times),
         {},
         "h.mat: two variables are named 'u' (1 and 2)",
         ""},
        {"mat_nul_in_a_name",
         "h.mat",
         matHeader() + doubleMatrix(std::string("u\0v", 3), {3, 1}, values),
         {},
         "h.mat: variable 1 has a NUL byte in its name 'u\\x00v'",
         ""},
        {"mat_beyond_single_precision",
         "h.mat",
         matHeader() + doubleMatrix("u", {2, 1}, {1, 1e300}),
         {},
         "h.mat: variable 'u': value 2 (1e+300) is out of single-precision range",
         ""},
        {"names_without_input",
         "",
         "",
         {"--input-column", "u"},
         "--input-column names what to read of --input, which is not given",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"run", "--output", "-"};
        if (*c.file) {
            dir.write(c.file, c.content);
            args.insert(args.end(), {"--input", dir.file(c.file)});
        }
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        for (const char *command : {"run", "verify"}) {
            if (*c.message == '\0' && std::string(command) == "verify") continue;
            std::vector<std::string> commandArgs = args;
            commandArgs[0] = command;
            if (std::string(command) == "verify")
                commandArgs.erase(commandArgs.begin() + 1, commandArgs.begin() + 3);
            ProcessResult r = qsim::testing::runProcess(QSIM_TEST_QSIM, commandArgs, {}, 30);
            if (*c.message) {
                EXPECT_EQ(r.exitCode, 2) << command << "\n" << r.err;
                EXPECT_NE(r.err.find(c.message), std::string::npos) << command << "\n" << r.err;
                continue;
            }
            ASSERT_EQ(r.exitCode, 0) << r.err;
            dir.write("same.csv", c.same);
            ProcessResult same = qsim::testing::runProcess(
                QSIM_TEST_QSIM, {"run", "--output", "-", "--input", dir.file("same.csv")}, {}, 30);
            ASSERT_EQ(same.exitCode, 0) << same.err;
            EXPECT_EQ(r.out, same.out);
        }
    }
}

// An input whose first sample comes after the start time: the steps before it take its first
// value, and a note says so.
TEST(InputNames, AFirstSampleAfterTheStartIsHeldBackWithANote) {
    TempFolder dir;
    dir.write("late.csv", "t,u\n0.002,0.5\n0.004,1\n");
    dir.write("same.csv", "t,u\n0,0.5\n0.004,1\n");
    ProcessResult late = qsim::testing::runProcess(
        QSIM_TEST_QSIM, {"run", "--output", "-", "--input", dir.file("late.csv")}, {}, 30);
    ASSERT_EQ(late.exitCode, 0) << late.err;
    EXPECT_NE(late.err.find("the input starts at t=0.002, after the start time 0: its first value "
                            "u=0.5 is held back to the start (the first 2 of 5 steps)"),
              std::string::npos)
        << late.err;
    ProcessResult same = qsim::testing::runProcess(
        QSIM_TEST_QSIM, {"run", "--output", "-", "--input", dir.file("same.csv")}, {}, 30);
    EXPECT_EQ(late.out, same.out);
    EXPECT_EQ(same.err.find("held back"), std::string::npos) << same.err;
}

}  // namespace

namespace {

// A small compressed file whose array inflates to 300 MB of zeros where its dimensions give one
// value: refused with the reason, the check walking the stream as it inflates instead of holding
// it (qsim's address space is bounded below what holding it would take).
TEST(CompressedMatInput, ARealInflationBeyondItsDimensionsIsRefusedInBoundedMemory) {
#ifdef ROBUSTNESS_SANITIZED
    GTEST_SKIP() << "the address-space limit does not fit the sanitizers' shadow memory";
#endif
    TempFolder dir;
    const uint64_t zeros = 300000000;
    dir.write("u.mat", matHeader() + compressed(matrixClaiming(zeros), zeros));
    const std::string path = dir.file("u.mat");
    ASSERT_LT(std::filesystem::file_size(path), 1000000u);
    const std::string command = "ulimit -v 150000 && exec '" + std::string(QSIM_TEST_QSIM) +
                                "' run --stop-time 0.01 --input '" + path + "'";
    qsim::testing::ProcessResult r = qsim::testing::runProcess("/bin/sh", {"-c", command}, {}, 60);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("variable 'u': the dimensions give 1 values but 300000000 bytes of type 9"),
        std::string::npos)
        << r.err;
}

// A run longer than memory allows (a trillion steps) ends with a message and exit 1, not an
// abort. The address space of qsim is bounded so that the test cannot exhaust the machine even
// where the system would promise the memory; sanitizer builds need a huge address space and
// skip it.
TEST(TooLongRun, EndsWithAnOutOfMemoryMessage) {
#ifdef ROBUSTNESS_SANITIZED
    GTEST_SKIP() << "the address-space limit does not fit the sanitizers' shadow memory";
#endif
    // A MAT output holds the whole series; a run without output or with a CSV output does not.
    TempFolder dir;
    const std::string command = "ulimit -v 4000000 && exec '" + std::string(QSIM_TEST_QSIM) +
                                "' run --stop-time 1e9 --output '" + dir.file("y.mat") + "'";
    qsim::testing::ProcessResult r = qsim::testing::runProcess("/bin/sh", {"-c", command}, {}, 60);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("qsim: error: out of memory"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// With an address space too small for every thread qsim would start (ulimit -v 30000), each
// command ends with a message and exit status 0 or 1: no abort on an uncaught exception, no hang.
class SmallAddressSpace : public ::testing::TestWithParam<const char *> {};

TEST_P(SmallAddressSpace, EndsWithAMessageNotAnAbort) {
#ifdef ROBUSTNESS_SANITIZED
    GTEST_SKIP() << "the address-space limit does not fit the sanitizers' shadow memory";
#endif
    const std::string command =
        "ulimit -v 30000 && exec '" + std::string(QSIM_TEST_QSIM) + "' " + GetParam();
    qsim::testing::ProcessResult r = qsim::testing::runProcess("/bin/sh", {"-c", command}, {}, 60);
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << "exit " << r.exitCode << "\n" << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    if (r.exitCode != 0) {
        const std::string said = r.out + r.err;
        EXPECT_TRUE(said.find("error") != std::string::npos ||
                    said.find("FAILED") != std::string::npos)
            << "no word on what failed:\n"
            << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Robustness, SmallAddressSpace,
                         ::testing::Values("sweep --count 1000 --modes normal,modelref",
                                           "sweep --count 100 --modes sil",
                                           "run --mode sil --stop-time 0.01"));

}  // namespace
