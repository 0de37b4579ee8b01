// Reading a whole file: shared by the tests of the result files (analysis and qsim).
#ifndef QUILLET_TESTS_SUPPORT_TEST_FILES_H
#define QUILLET_TESTS_SUPPORT_TEST_FILES_H

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qsim::analysis::testing {

inline std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qsim::analysis::testing

#endif  // QUILLET_TESTS_SUPPORT_TEST_FILES_H
