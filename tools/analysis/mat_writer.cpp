/*
 * Writes double, single and struct variables to a MAT-file and then proves that they can be read
 * back. writeMatFile drives the whole path: it opens a MatWriter on a temporary file, lets the
 * caller's fill write the variables, and closes and verifies the result before the atomic file
 * helper gets its answer. The first failure stays in error_, so close() reports it even if the
 * caller ignored a false return. names_ holds the variables written so far, which is the list
 * close() checks.
 */
#include "mat_writer.h"

#include <matio.h>

#include "matio_handles.h"

#include "atomic_file.h"

namespace qsim::analysis {

using qsim::matio::VarPtr;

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
    // The variant holds a string by now. It becomes one row of characters, so "abc" is 1x3 and an
    // empty string 1x0.
    const std::string &s = std::get<std::string>(value);
    std::size_t dims[2] = {1, s.size()};
    return Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF8, 2, dims, const_cast<char *>(s.data()), 0);
}
}  // namespace

MatWriter::MatWriter(const std::filesystem::path &path) : path_(path) {
    mat_ = qsim::matio::createMatFile(path.string().c_str());
    // Nothing is thrown: mat_ stays null, the write overloads return false, and this message is
    // what error() and close() give.
    if (!mat_) error_ = "cannot create the MAT-file";
}

// Closes without the read-back check. After close() mat_ is null, so the handle is not closed
// twice.
MatWriter::~MatWriter() {
    if (mat_) Mat_Close(mat_);
}

std::optional<std::string> MatWriter::close() {
    if (!mat_) return error_.empty() ? std::string("the MAT-file is closed") : error_;
    // The file must be closed before it is reopened, so that the buffered data has been handed to
    // the system.
    Mat_Close(mat_);
    mat_ = nullptr;
    if (!error_.empty()) return error_;
    mat_t *back = Mat_Open(path_.string().c_str(), MAT_ACC_RDONLY);
    if (!back) return std::string("it does not open as a MAT-file after writing");
    std::optional<std::string> missing;
    for (const std::string &name : names_) {
        // Reads the data as well as the header, so a variable cut off in the middle can show up
        // too.
        VarPtr var(Mat_VarRead(back, name.c_str()));
        if (!var) {
            missing = "variable '" + name + "' does not read back (is the disk full?)";
            break;
        }
    }
    Mat_Close(back);
    return missing;
}

std::optional<std::string> writeMatFile(const std::filesystem::path &path,
                                        const std::function<bool(MatWriter &)> &fill) {
    return qsim::files::writeFileAtomically(
        path, [&fill](const std::filesystem::path &temp) -> std::optional<std::string> {
            MatWriter mat(temp);
            // The message is copied into the return value before mat's destructor closes the
            // temporary file.
            if (!fill(mat)) return mat.error();
            return mat.close();
        });
}

bool MatWriter::fail(std::string message) {
    // Keeps the first message, since later failures are often only its consequences.
    if (error_.empty()) error_ = message;
    return false;
}

bool MatWriter::write(const std::string &name, std::span<const double> values) {
    if (!mat_) return false;
    std::size_t dims[2] = {values.size(), 1};
    // The variable borrows the caller's buffer instead of copying it, so values must stay valid
    // until the write below is done.
    VarPtr var(Mat_VarCreate(name.c_str(), MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
                             const_cast<double *>(values.data()), MAT_F_DONT_COPY_DATA));
    if (!var || Mat_VarWrite(mat_, var.get(), MAT_COMPRESSION_ZLIB) != 0) {
        return fail("cannot write variable '" + name + "'");
    }
    names_.push_back(name);
    return true;
}

bool MatWriter::write(const std::string &name, std::span<const float> values) {
    if (!mat_) return false;
    std::size_t dims[2] = {values.size(), 1};
    VarPtr var(Mat_VarCreate(name.c_str(), MAT_C_SINGLE, MAT_T_SINGLE, 2, dims,
                             const_cast<float *>(values.data()), MAT_F_DONT_COPY_DATA));
    if (!var || Mat_VarWrite(mat_, var.get(), MAT_COMPRESSION_ZLIB) != 0) {
        return fail("cannot write variable '" + name + "'");
    }
    names_.push_back(name);
    return true;
}

bool MatWriter::write(const std::string &name, const MatStructArray &array) {
    if (!mat_) return false;
    std::vector<const char *> names;
    // These pointers refer to the strings in array.fields, which must stay unchanged while names
    // is in use.
    for (const auto &field : array.fields) names.push_back(field.c_str());
    std::size_t dims[2] = {1, array.rows.size()};
    VarPtr var(Mat_VarCreateStruct(name.c_str(), 2, dims, names.data(),
                                   static_cast<unsigned>(names.size())));
    if (!var) return fail("cannot create struct '" + name + "'");
    for (std::size_t row = 0; row < array.rows.size(); ++row) {
        // Checked before the values are indexed: a row of 2 values for 3 fields would otherwise be
        // read past its end.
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
    if (Mat_VarWrite(mat_, var.get(), MAT_COMPRESSION_ZLIB) != 0) {
        return fail("cannot write struct '" + name + "'");
    }
    names_.push_back(name);
    return true;
}

}  // namespace qsim::analysis
