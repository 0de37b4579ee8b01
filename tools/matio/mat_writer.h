// Version 5 MAT-files written with libmatio: column vectors of double or single precision,
// struct arrays of scalars and strings, a 1x1 struct of double matrices, uint32 rows and
// character rows, each variable read back when the file is closed (the library reports no
// failure of its buffered writes), the file written whole or not at all.
#ifndef QUILLET_TOOLS_MATIO_MAT_WRITER_H
#define QUILLET_TOOLS_MATIO_MAT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qsim::matio {

// One field value of a struct array element: a double scalar, a uint32 scalar (bit patterns)
// or a character row.
using MatValue = std::variant<double, std::uint32_t, std::string>;

// A 1xN struct array: fields names the fields, each row gives one element's values in order.
struct MatStructArray {
    std::vector<std::string> fields;
    std::vector<std::vector<MatValue>> rows;
};

// A rows x cols matrix of doubles, its values column by column (rows * cols of them).
struct MatMatrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> values;
};

// A 1x1 struct whose fields are double matrices of any size (0x0 for an empty one).
struct MatMatrixStruct {
    std::vector<std::string> fields;
    std::vector<MatMatrix> values;  // one per field, in order
};

// Compressed variables are smaller; uncompressed ones are written at the disk's speed (a long
// run's series).
enum class Compression { Zlib, None };

class MatWriter {
public:
    // Creates (replaces) the file; error() says why when !ok().
    explicit MatWriter(const std::filesystem::path &path,
                       Compression compression = Compression::Zlib);
    ~MatWriter();
    MatWriter(const MatWriter &) = delete;
    MatWriter &operator=(const MatWriter &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    // Each writes one variable, the numbers as an Nx1 column; false (and error()) on failure.
    bool write(const std::string &name, std::span<const double> values);
    bool write(const std::string &name, std::span<const float> values);
    bool write(const std::string &name, const MatStructArray &array);
    bool write(const std::string &name, const MatMatrixStruct &matrices);
    // A 1xN row of uint32 words (bit patterns).
    bool writeRow(const std::string &name, std::span<const std::uint32_t> words);
    // A 1xN character row, one byte per character.
    bool writeText(const std::string &name, std::string_view text);

    // Closes the file and reads every variable back with the size it was written with. nullopt
    // when all of them read back.
    std::optional<std::string> close();

private:
    struct File;  // the open file and how its variables are compressed
    enum class Element { Double, Single, Uint32, Byte };  // a plain array's element type
    bool fail(std::string message);
    bool writeArray(const std::string &name, Element element, std::size_t rows, std::size_t cols,
                    const void *data, std::size_t bytes);

    struct Written {
        std::string name;
        std::size_t bytes = 0;  // of a column's data; 0 for a struct
    };
    std::vector<Written> written_;
    std::filesystem::path path_;
    std::unique_ptr<File> file_;
    std::string error_;
};

// A whole MAT-file at path, written whole or not at all: fill writes the variables (false and
// the writer's error() on failure). nullopt, or what went wrong naming the file.
std::optional<std::string> writeMatFile(const std::filesystem::path &path,
                                        const std::function<bool(MatWriter &)> &fill,
                                        Compression compression = Compression::Zlib);

}  // namespace qsim::matio

#endif  // QUILLET_TOOLS_MATIO_MAT_WRITER_H
