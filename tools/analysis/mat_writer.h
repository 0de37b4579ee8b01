// A MAT-file (version 5, compressed) written with libmatio: column vectors of double or single
// precision and struct arrays of scalars and strings.
#ifndef QUILLET_TOOLS_ANALYSIS_MAT_WRITER_H
#define QUILLET_TOOLS_ANALYSIS_MAT_WRITER_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

struct _mat_t;

namespace qsim::analysis {

// One field value of a struct array element: a double scalar, a uint32 scalar (bit patterns)
// or a character row.
using MatValue = std::variant<double, std::uint32_t, std::string>;

// A 1xN struct array: fields names the fields, each row gives one element's values in order.
struct MatStructArray {
    std::vector<std::string> fields;
    std::vector<std::vector<MatValue>> rows;
};

class MatWriter {
public:
    // Creates (replaces) the file; error() says why when !ok().
    explicit MatWriter(const std::filesystem::path &path);
    ~MatWriter();
    MatWriter(const MatWriter &) = delete;
    MatWriter &operator=(const MatWriter &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }

    // Each writes one variable as an Nx1 column; false (and error()) on failure.
    bool write(const std::string &name, std::span<const double> values);
    bool write(const std::string &name, std::span<const float> values);
    bool write(const std::string &name, const MatStructArray &array);

    // Closes the file and reads every variable back: the library reports no failure of its
    // buffered writes (a full disk). nullopt when all of them read back.
    std::optional<std::string> close();

private:
    bool fail(std::string message);
    std::vector<std::string> names_;
    std::filesystem::path path_;
    _mat_t *mat_ = nullptr;
    std::string error_;
};

// A whole MAT-file at path, written whole or not at all: fill writes the variables (false and
// the writer's error() on failure). nullopt, or what went wrong naming the file.
std::optional<std::string> writeMatFile(const std::filesystem::path &path,
                                        const std::function<bool(MatWriter &)> &fill);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_MAT_WRITER_H
