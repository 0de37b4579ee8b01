// Version 5 MAT-files read with libmatio into plain records: a variable's class, dimensions and
// data (numbers, bit patterns or text), and for a struct its fields, so that no caller holds
// the library's objects. The data is copied only where its size matches the dimensions.
#ifndef QUILLET_TOOLS_MATIO_MAT_READER_H
#define QUILLET_TOOLS_MATIO_MAT_READER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qsim::matio {

// A variable's class as stored: the numeric classes only where the data is of that very type
// (a double stored as another number type is Other), Absent for a struct field with no value.
enum class MatClass { Double, Single, Uint32, Char, Struct, Other, Absent };

struct MatVariable {
    std::string name;
    MatClass type = MatClass::Other;
    bool complex = false;
    std::vector<std::size_t> dims;
    // The data was read and holds every element (a complex variable's data is never copied).
    bool hasData = false;
    std::vector<double> doubles;       // Double
    std::vector<float> singles;        // Single
    std::vector<std::uint32_t> words;  // Uint32
    std::string text;                  // Char stored one byte per character
    // Struct: the field names, and the fields of its first element, each read without its own
    // fields (a struct inside is given by its class and dimensions alone).
    std::vector<std::string> fieldNames;
    std::vector<MatVariable> fields;

    // The product of the dimensions.
    std::size_t elements() const;
    // Two dimensions with one of them 1.
    bool isVector() const { return dims.size() == 2 && (dims[0] == 1 || dims[1] == 1); }
};

// The variables of the file by name, in the order given: each nullopt when the file has none of
// that name or the library cannot read it. nullopt when the file does not open as a MAT-file.
std::optional<std::vector<std::optional<MatVariable>>> readMatVariables(
    const std::filesystem::path &path, std::span<const std::string> names);

}  // namespace qsim::matio

#endif  // QUILLET_TOOLS_MATIO_MAT_READER_H
