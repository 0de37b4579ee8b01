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
    {"random_bytes", "u.csv", Make::RandomBytes, "", "has no column 'u'"},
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
}

INSTANTIATE_TEST_SUITE_P(Robustness, BadInputFiles, ::testing::ValuesIn(kInputs),
                         [](const auto &info) { return std::string(info.param.name); });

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
