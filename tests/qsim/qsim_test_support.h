/* CSV reading and running qsim, for the tests of its commands. */
#ifndef QUILLET_TESTS_QSIM_QSIM_TEST_SUPPORT_H
#define QUILLET_TESTS_QSIM_QSIM_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "build_pieces.h"
#include "float_bits.h"
#include "process_runner.h"
#include "temp_folder.h"

namespace qsim::testing {

// What a test that needs the model-reference or SIL pieces says when the build lacks them
// (QSIM_TEST_HAVE_MODELREF and QSIM_TEST_HAVE_SIL are 0 or 1).
inline const char *const kModelrefMissing = "the model-reference block (Quillet_msf) is not built";
inline const char *const kSilMissing =
    "the SIL pieces (Quillet_ssf, Quillet, the XIL host, the transport) are not built";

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
