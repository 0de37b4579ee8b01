// Reads the reference vectors written by reference/sin_cos_reference.py:
// "routine input_hex expected_hex true_value  # comment", one per line.
#ifndef QUILLET_TESTS_MATH_REFERENCE_VECTORS_H
#define QUILLET_TESTS_MATH_REFERENCE_VECTORS_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Parses the vector file into rows in file order, keeping each source line number for failure
// messages. A file that cannot be opened yields an empty list and no error, so callers must check
// the size.
struct ReferenceRow {
    std::string routine;
    uint32_t input;
    uint32_t expected;
    double true_value;
    int line;
};

inline std::vector<ReferenceRow> load_reference_rows(const std::string &path) {
    std::vector<ReferenceRow> rows;
    std::ifstream in(path);
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        // Without a '#', find returns npos and substr keeps the whole line.
        std::string data = text.substr(0, text.find('#'));
        std::istringstream fields(data);
        ReferenceRow r{};
        std::string input, expected, true_value;
        // Blank, comment-only and short lines are skipped after being counted, so line numbers
        // still match the file.
        if (!(fields >> r.routine >> input >> expected >> true_value)) continue;
        r.input = static_cast<uint32_t>(std::stoul(input, nullptr, 16));
        r.expected = static_cast<uint32_t>(std::stoul(expected, nullptr, 16));
        r.true_value = std::strtod(true_value.c_str(), nullptr);
        r.line = line;
        rows.push_back(r);
    }
    return rows;
}

#endif  // QUILLET_TESTS_MATH_REFERENCE_VECTORS_H
