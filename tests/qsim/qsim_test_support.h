/* A scratch directory per test, CSV reading, and running qsim. */
#ifndef QUILLET_TESTS_QSIM_QSIM_TEST_SUPPORT_H
#define QUILLET_TESTS_QSIM_QSIM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace qsim::testing {

// Owns a new folder under /tmp for as long as the object lives. Hand it on by reference, since a
// copy would delete the folder at its own end.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/qsim_test_XXXXXX";
        char *d = mkdtemp(templ);
        EXPECT_TRUE(d);
        path_ = d ? d : "/tmp";
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const std::string &text) const {
        std::ofstream(file(name)) << text;
    }

private:
    std::string path_;
};

// Kept as text so that tests can compare the spelling of a number, such as "0.01".
struct CsvRow {
    std::string t, value;
};

// Data rows of a two-column CSV with a header, as text.
inline std::vector<CsvRow> readCsv(const std::string &path, std::string *header = nullptr) {
    // A missing or empty file gives no rows and leaves *header untouched.
    std::ifstream in(path);
    std::string line;
    std::vector<CsvRow> rows;
    if (!std::getline(in, line)) return rows;
    if (header) *header = line;
    while (std::getline(in, line)) {
        size_t comma = line.find(',');
        // Only the first comma splits: "0,1,2" gives t "0" and value "1,2". A line without one
        // becomes t whole, with an empty value.
        rows.push_back(
            {line.substr(0, comma), comma == std::string::npos ? "" : line.substr(comma + 1)});
    }
    return rows;
}

inline ProcessResult qsim(const std::vector<std::string> &args,
                          const std::vector<std::string> &env = {}) {
    return runProcess(QSIM_TEST_QSIM, args, env);
}

}  // namespace qsim::testing

#endif
