#include "mat_writer.h"

#include "atomic_file.h"

namespace qsim::matio {

namespace {

// A nameless variable for a struct field; matio copies the data.
matvar_t *fieldVariable(const MatValue &value) {
    if (const double *d = std::get_if<double>(&value)) {
        std::size_t dims[2] = {1, 1};
        return Mat_VarCreate(nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, const_cast<double *>(d),
                             0);
    }
    if (const std::uint32_t *u = std::get_if<std::uint32_t>(&value)) {
        std::size_t dims[2] = {1, 1};
        return Mat_VarCreate(nullptr, MAT_C_UINT32, MAT_T_UINT32, 2, dims,
                             const_cast<std::uint32_t *>(u), 0);
    }
    const std::string &s = std::get<std::string>(value);
    std::size_t dims[2] = {1, s.size()};
    return Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF8, 2, dims, const_cast<char *>(s.data()), 0);
}

}  // namespace

MatWriter::MatWriter(const std::filesystem::path &path, Compression compression)
    : path_(path),
      compression_(compression == Compression::Zlib ? MAT_COMPRESSION_ZLIB : MAT_COMPRESSION_NONE),
      mat_(createMatFile(path.string().c_str())) {
    if (!mat_) error_ = "cannot create the MAT-file";
}

std::optional<std::string> MatWriter::close() {
    if (!mat_) return error_.empty() ? std::string("the MAT-file is closed") : error_;
    mat_.reset();
    if (!error_.empty()) return error_;
    MatPtr back(Mat_Open(path_.string().c_str(), MAT_ACC_RDONLY));
    if (!back) return std::string("it does not open as a MAT-file after writing");
    for (const Written &w : written_) {
        VarPtr var(Mat_VarRead(back.get(), w.name.c_str()));
        const bool whole =
            var && (w.bytes == 0 || elementCount(var.get()) *
                                            static_cast<std::size_t>(Mat_SizeOf(var->data_type)) ==
                                        w.bytes);
        if (!whole) return "variable '" + w.name + "' does not read back (is the disk full?)";
    }
    return std::nullopt;
}

std::optional<std::string> writeMatFile(const std::filesystem::path &path,
                                        const std::function<bool(MatWriter &)> &fill,
                                        Compression compression) {
    return qsim::files::writeFileAtomically(
        path,
        [&fill, compression](const std::filesystem::path &temp) -> std::optional<std::string> {
            MatWriter mat(temp, compression);
            if (!fill(mat)) return mat.error();
            return mat.close();
        });
}

bool MatWriter::fail(std::string message) {
    if (error_.empty()) error_ = message;
    return false;
}

// An Nx1 column of count values of the class and type at data (bytes of them), written as is.
bool MatWriter::writeColumn(const std::string &name, matio_classes cls, matio_types type,
                            const void *data, std::size_t count, std::size_t bytes) {
    if (!mat_) return false;
    std::size_t dims[2] = {count, 1};
    VarPtr var(Mat_VarCreate(name.c_str(), cls, type, 2, dims, const_cast<void *>(data),
                             MAT_F_DONT_COPY_DATA));
    if (!var || Mat_VarWrite(mat_.get(), var.get(), compression_) != 0)
        return fail("cannot write variable '" + name + "'");
    written_.push_back({name, bytes});
    return true;
}

bool MatWriter::write(const std::string &name, std::span<const double> values) {
    return writeColumn(name, MAT_C_DOUBLE, MAT_T_DOUBLE, values.data(), values.size(),
                       values.size_bytes());
}

bool MatWriter::write(const std::string &name, std::span<const float> values) {
    return writeColumn(name, MAT_C_SINGLE, MAT_T_SINGLE, values.data(), values.size(),
                       values.size_bytes());
}

bool MatWriter::write(const std::string &name, const MatStructArray &array) {
    if (!mat_) return false;
    std::vector<const char *> names;
    for (const auto &field : array.fields) names.push_back(field.c_str());
    std::size_t dims[2] = {1, array.rows.size()};
    VarPtr var(Mat_VarCreateStruct(name.c_str(), 2, dims, names.data(),
                                   static_cast<unsigned>(names.size())));
    if (!var) return fail("cannot create struct '" + name + "'");
    for (std::size_t row = 0; row < array.rows.size(); ++row) {
        if (array.rows[row].size() != array.fields.size()) {
            return fail("struct '" + name + "' row " + std::to_string(row) + " has " +
                        std::to_string(array.rows[row].size()) + " values for " +
                        std::to_string(array.fields.size()) + " fields");
        }
        for (std::size_t f = 0; f < array.fields.size(); ++f) {
            matvar_t *field = fieldVariable(array.rows[row][f]);
            if (!field) return fail("cannot create field '" + array.fields[f] + "'");
            // The struct takes ownership of the field (and frees a field it replaces).
            Mat_VarSetStructFieldByName(var.get(), array.fields[f].c_str(), row, field);
        }
    }
    if (Mat_VarWrite(mat_.get(), var.get(), compression_) != 0) {
        return fail("cannot write struct '" + name + "'");
    }
    written_.push_back({name, 0});
    return true;
}

}  // namespace qsim::matio
