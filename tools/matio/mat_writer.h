// Version 5 MAT-files written with libmatio: column vectors of double or single precision and
// struct arrays of scalars and strings, each variable read back when the file is closed (the
// library reports no failure of its buffered writes), the file written whole or not at all.
#ifndef QUILLET_TOOLS_MATIO_MAT_WRITER_H
#define QUILLET_TOOLS_MATIO_MAT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "matio_handles.h"

namespace qsim::matio {

// One field value of a struct array element: a double scalar, a uint32 scalar (bit patterns)
// or a character row.
using MatValue = std::variant<double, std::uint32_t, std::string>;

// A 1xN struct array: fields names the fields, each row gives one element's values in order.
struct MatStructArray {
    std::vector<std::string> fields;
    std::vector<std::vector<MatValue>> rows;
};

// Compressed variables are smaller; uncompressed ones are written at the disk's speed (a long
// run's series).
enum class Compression { Zlib, None };

class MatWriter {
public:
    // Creates (replaces) the file; error() says why when !ok().
    explicit MatWriter(const std::filesystem::path &path,
                       Compression compression = Compression::Zlib);
    MatWriter(const MatWriter &) = delete;
    MatWriter &operator=(const MatWriter &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    // Each writes one variable as an Nx1 column; false (and error()) on failure.
    bool write(const std::string &name, std::span<const double> values);
    bool write(const std::string &name, std::span<const float> values);
    bool write(const std::string &name, const MatStructArray &array);

    // Closes the file and reads every variable back with the size it was written with. nullopt
    // when all of them read back.
    std::optional<std::string> close();

private:
    bool fail(std::string message);
    bool writeColumn(const std::string &name, matio_classes cls, matio_types type, const void *data,
                     std::size_t count, std::size_t bytes);

    struct Written {
        std::string name;
        std::size_t bytes = 0;  // of a column's data; 0 for a struct
    };
    std::vector<Written> written_;
    std::filesystem::path path_;
    matio_compression compression_;
    MatPtr mat_;
    std::string error_;
};

// A whole MAT-file at path, written whole or not at all: fill writes the variables (false and
// the writer's error() on failure). nullopt, or what went wrong naming the file.
std::optional<std::string> writeMatFile(const std::filesystem::path &path,
                                        const std::function<bool(MatWriter &)> &fill,
                                        Compression compression = Compression::Zlib);

}  // namespace qsim::matio

#endif  // QUILLET_TOOLS_MATIO_MAT_WRITER_H
