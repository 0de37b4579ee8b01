/*
 * Builds a MAT-file one variable at a time and proves it by reading it back. writeMatFile gives a
 * MatWriter a temporary path, lets the callback write variables, then returns the outcome of
 * close(). Plain arrays share writeArray, while the two struct overloads assemble a library struct
 * from nameless field variables. A successful write adds an entry to written_, which close()
 * checks against the reopened file. The first failure stays in error_ and makes close() fail, even
 * if later writes succeed.
 */
#include "mat_writer.h"

#include "atomic_file.h"
#include "matio_handles.h"

namespace qsim::matio {

namespace {

// A nameless variable for a struct field; matio copies the data.
matvar_t *fieldVariable(const MatValue &value) {
    // Passing 0 as the last argument makes matio copy the value, so the field does not depend on
    // the caller's row. The const_cast only satisfies the C signature.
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
    // The length comes from the string, so no terminator is stored; an empty string becomes 1x0.
    std::size_t dims[2] = {1, s.size()};
    return Mat_VarCreate(nullptr, MAT_C_CHAR, MAT_T_UTF8, 2, dims, const_cast<char *>(s.data()), 0);
}

// A double matrix of any size, nameless for a struct field; matio copies the data.
matvar_t *matrixVariable(const MatMatrix &matrix) {
    // matio copies rows * cols doubles from the pointer, so the caller must first check that
    // values has exactly that many.
    std::size_t dims[2] = {matrix.rows, matrix.cols};
    return Mat_VarCreate(
        nullptr, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
        matrix.values.empty() ? nullptr : const_cast<double *>(matrix.values.data()), 0);
}

}  // namespace

// Defined here so that the header needs no libmatio types.
struct MatWriter::File {
    MatPtr mat;
    matio_compression compression = MAT_COMPRESSION_ZLIB;
};

MatWriter::MatWriter(const std::filesystem::path &path, Compression compression)
    : path_(path), file_(std::make_unique<File>()) {
    file_->compression =
        compression == Compression::Zlib ? MAT_COMPRESSION_ZLIB : MAT_COMPRESSION_NONE;
    // file_ itself is never null after construction; a failed creation shows as a null file_->mat,
    // which is what the other methods test.
    file_->mat.reset(createMatFile(path.string().c_str()));
    if (!file_->mat) error_ = "cannot create the MAT-file";
}

// Must be defined where File is complete, because unique_ptr deletes it here. Destroying a writer
// without close() closes the file but checks nothing.
MatWriter::~MatWriter() = default;

// Can succeed only once: the handle is gone afterwards, so a second call reports the earlier error
// or that the file is closed.
std::optional<std::string> MatWriter::close() {
    if (!file_->mat) return error_.empty() ? std::string("the MAT-file is closed") : error_;
    // Closing flushes what the library still buffers, so it has to come before the file is
    // reopened for checking.
    file_->mat.reset();
    if (!error_.empty()) return error_;
    MatPtr back(Mat_Open(path_.string().c_str(), MAT_ACC_RDONLY));
    if (!back) return std::string("it does not open as a MAT-file after writing");
    for (const Written &w : written_) {
        VarPtr var(Mat_VarRead(back.get(), w.name.c_str()));
        // The size is rebuilt from the dimensions and element type: 1000 doubles were recorded as
        // 8000 bytes, and must read back as 1000 * 8. Structs and empty arrays record 0 and need
        // only be readable.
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
            // The writer is local to the callback, so the file is closed by the time it returns,
            // also when fill fails. If creation failed, fill still runs, but its writes return
            // false and close() reports the creation error.
            MatWriter mat(temp, compression);
            if (!fill(mat)) return mat.error();
            return mat.close();
        });
}

// Keeps the first message, as later failures may only follow from it. Returning false lets callers
// write "return fail(...)".
bool MatWriter::fail(std::string message) {
    if (error_.empty()) error_ = message;
    return false;
}

// A rows x cols array of the element type at data (bytes of it), written as is; bytes is also
// what the read back must find (0: only that the variable reads back).
bool MatWriter::writeArray(const std::string &name, Element element, std::size_t rows,
                           std::size_t cols, const void *data, std::size_t bytes) {
    if (!file_->mat) return false;
    // Indexed by the value of Element, so the rows must stay in the order of that enum: Byte is 3
    // and selects character data stored as bytes.
    static constexpr struct {
        matio_classes cls;
        matio_types type;
    } kinds[] = {{MAT_C_DOUBLE, MAT_T_DOUBLE},
                 {MAT_C_SINGLE, MAT_T_SINGLE},
                 {MAT_C_UINT32, MAT_T_UINT32},
                 {MAT_C_CHAR, MAT_T_UINT8}};
    const auto kind = kinds[static_cast<int>(element)];
    std::size_t dims[2] = {rows, cols};
    // The variable borrows the caller's data instead of duplicating a long series. The data must
    // stay alive until Mat_VarWrite returns, and freeing the variable leaves it alone.
    VarPtr var(Mat_VarCreate(name.c_str(), kind.cls, kind.type, 2, dims, const_cast<void *>(data),
                             MAT_F_DONT_COPY_DATA));
    if (!var || Mat_VarWrite(file_->mat.get(), var.get(), file_->compression) != 0)
        return fail("cannot write variable '" + name + "'");
    // Recorded only after a successful write, so close() looks for no variable that was never
    // written.
    written_.push_back({name, bytes});
    return true;
}

// Three doubles give a 3x1 array and 24 bytes to find again.
bool MatWriter::write(const std::string &name, std::span<const double> values) {
    return writeArray(name, Element::Double, values.size(), 1, values.data(), values.size_bytes());
}

bool MatWriter::write(const std::string &name, std::span<const float> values) {
    return writeArray(name, Element::Single, values.size(), 1, values.data(), values.size_bytes());
}

bool MatWriter::writeRow(const std::string &name, std::span<const std::uint32_t> words) {
    return writeArray(name, Element::Uint32, 1, words.size(), words.data(), words.size_bytes());
}

// One byte per character, so the text's size serves as both column count and byte count.
bool MatWriter::writeText(const std::string &name, std::string_view text) {
    return writeArray(name, Element::Byte, 1, text.size(), text.data(), text.size());
}

// All fields are attached before the struct is written, so a bad matrix leaves nothing of this
// struct in the file; var frees the fields attached so far.
bool MatWriter::write(const std::string &name, const MatMatrixStruct &matrices) {
    if (!file_->mat) return false;
    if (matrices.values.size() != matrices.fields.size()) {
        return fail("struct '" + name + "' has " + std::to_string(matrices.values.size()) +
                    " matrices for " + std::to_string(matrices.fields.size()) + " fields");
    }
    std::vector<const char *> names;
    // These pointers borrow the strings in matrices.fields, which outlive the call that creates
    // the struct.
    for (const auto &field : matrices.fields) names.push_back(field.c_str());
    std::size_t one[2] = {1, 1};
    VarPtr var(Mat_VarCreateStruct(name.c_str(), 2, one, names.data(),
                                   static_cast<unsigned>(names.size())));
    if (!var) return fail("cannot create struct '" + name + "'");
    for (std::size_t f = 0; f < matrices.fields.size(); ++f) {
        const MatMatrix &matrix = matrices.values[f];
        // Guards the copy in matrixVariable: a 2x3 matrix with 5 values would make matio read past
        // the end of the vector.
        if (matrix.values.size() != matrix.rows * matrix.cols) {
            return fail("field '" + matrices.fields[f] + "' of struct '" + name + "' has " +
                        std::to_string(matrix.values.size()) + " values for " +
                        std::to_string(matrix.rows) + "x" + std::to_string(matrix.cols));
        }
        matvar_t *field = matrixVariable(matrix);
        if (!field) return fail("cannot create field '" + matrices.fields[f] + "'");
        // The struct takes ownership of the field.
        Mat_VarSetStructFieldByIndex(var.get(), f, 0, field);
    }
    if (Mat_VarWrite(file_->mat.get(), var.get(), file_->compression) != 0) {
        return fail("cannot write struct '" + name + "'");
    }
    // A size of 0 makes close() check only that the struct reads back, not its contents.
    written_.push_back({name, 0});
    return true;
}

bool MatWriter::write(const std::string &name, const MatStructArray &array) {
    if (!file_->mat) return false;
    std::vector<const char *> names;
    for (const auto &field : array.fields) names.push_back(field.c_str());
    // One element per row; with no rows the struct is 1x0 and is still written with its field
    // names.
    std::size_t dims[2] = {1, array.rows.size()};
    VarPtr var(Mat_VarCreateStruct(name.c_str(), 2, dims, names.data(),
                                   static_cast<unsigned>(names.size())));
    if (!var) return fail("cannot create struct '" + name + "'");
    for (std::size_t row = 0; row < array.rows.size(); ++row) {
        // Each row must match the field list, because the loop below indexes the row by field
        // number.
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
    // Reached only when all rows are complete, so a bad row means that no part of the array is
    // written.
    if (Mat_VarWrite(file_->mat.get(), var.get(), file_->compression) != 0) {
        return fail("cannot write struct '" + name + "'");
    }
    written_.push_back({name, 0});
    return true;
}

}  // namespace qsim::matio
