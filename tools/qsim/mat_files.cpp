/* MAT-file input and output of signals, through libmatio. */
#include <matio.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "atomic_file.h"
#include "mat_file_check.h"
#include "matio_handles.h"
#include "signal_files.h"

namespace qsim::tool {
using qsim::matio::createMatFile;
using qsim::matio::elementCount;
using qsim::matio::MatPtr;
using qsim::matio::VarPtr;

namespace {

// A 1 by 1 scalar counts as a vector, and so does a 1 by 0 array, which is why numericVector()
// tests for emptiness as well.
bool isVector(const matvar_t *v) {
    if (v->rank != 2) return false;
    return v->dims[0] == 1 || v->dims[1] == 1;
}

// A real double or single vector's values; an error text otherwise.
std::optional<std::string> numericVector(const std::string &path, const matvar_t *v,
                                         std::vector<double> &values, std::vector<float> *singles) {
    // singles may be null when the caller needs only doubles, as for the times. A refusal on the
    // class comes after values has been resized, so its content means nothing after an error.
    if (v->isComplex) return path + ": variable '" + v->name + "' is complex; expected real values";
    if (!isVector(v) || elementCount(v) == 0) {
        return path + ": variable '" + std::string(v->name) + "' is not a non-empty vector";
    }
    size_t n = elementCount(v);
    if (!v->data) return path + ": variable '" + std::string(v->name) + "' has no data";
    values.resize(n);
    if (singles) singles->resize(n);
    // The class and the stored type must both match before data is cast, since the cast relies on
    // the element size.
    if (v->class_type == MAT_C_DOUBLE && v->data_type == MAT_T_DOUBLE) {
        const auto *d = static_cast<const double *>(v->data);
        for (size_t i = 0; i < n; ++i) {
            values[i] = d[i];
            // Narrowing rounds to the nearest float, so 0.1 is no longer the same number here,
            // while a single variable below reaches both vectors exactly.
            if (singles) (*singles)[i] = static_cast<float>(d[i]);
        }
    } else if (v->class_type == MAT_C_SINGLE && v->data_type == MAT_T_SINGLE) {
        const auto *f = static_cast<const float *>(v->data);
        for (size_t i = 0; i < n; ++i) {
            values[i] = f[i];
            if (singles) (*singles)[i] = f[i];
        }
    } else {
        return path + ": variable '" + std::string(v->name) + "' is not of class double or single";
    }
    return std::nullopt;
}

// True when the file holds variable name with exactly the given bytes. The MAT-file library
// reports no failure of its buffered writes or of the final close (a full disk), so a written
// file is read back before it is reported as written.
bool readsBackAs(mat_t *mat, const char *name, const void *bytes, size_t size) {
    VarPtr v(Mat_VarRead(mat, name));
    // A variable without data matches only when nothing was to be written, as for an empty log; a
    // missing variable does not match at all.
    if (!v || !v->data) return size == 0 && v;
    const size_t have = elementCount(v.get()) * static_cast<size_t>(Mat_SizeOf(v->data_type));
    // Comparing bytes instead of numbers lets a NaN match itself and tells 0.0 from -0.0. A
    // hundred doubles must give exactly 800 bytes.
    return have == size && std::memcmp(v->data, bytes, size) == 0;
}

}  // namespace

// Requires 'u' and takes 't' if it is there. input stays untouched until 'u' has been read and is
// reset then, so an error after that point leaves it partly filled.
std::optional<std::string> readInputMat(const std::string &path, InputSignal &input) {
    // This must come before Mat_Open(), so that libmatio gets to see only a file whose counts fit
    // its bytes.
    if (auto why = checkMatFile(path)) {
        return "cannot read input file '" + path + "' as a MAT-file: " + *why;
    }
    MatPtr mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    if (!mat) return "cannot open input file '" + path + "' as a MAT-file (missing or damaged?)";
    VarPtr u(Mat_VarRead(mat.get(), "u"));
    if (!u) return path + ": no readable variable 'u' (the input signal) in the MAT-file";
    input = InputSignal{};
    // Fills the double and the float form of the signal in one pass.
    if (auto e = numericVector(path, u.get(), input.value, &input.single)) return e;
    VarPtr t(Mat_VarRead(mat.get(), "t"));
    if (t) {
        std::vector<double> times;
        if (auto e = numericVector(path, t.get(), times, nullptr)) return e;
        // The two vectors are paired by index, so their lengths must agree; a row and a column of
        // the same length are accepted together.
        if (times.size() != input.value.size()) {
            return path + ": 't' has " + std::to_string(times.size()) + " values but 'u' has " +
                   std::to_string(input.value.size());
        }
        input.time = std::move(times);
    }
    return checkInputTimes(path, input);
}

// Writes 't' and 'y' as column vectors, closes the file, then opens it again and compares both.
// log.time must be as long as log.value, because the two variables share dims.
std::optional<std::string> writeOutputMat(const std::string &path, const OutputLog &log) {
    size_t dims[2] = {log.value.size(), 1};
    // These buffers and y are declared outside the lambda's inner block because libmatio only
    // borrows them while writing and the comparison needs them after the variables are freed.
    std::vector<double> t = log.time;
    std::vector<float> singles;
    std::vector<double> doubles;
    const void *y = nullptr;
    size_t ySize = 0;
    return qsim::files::writeFileAtomically(
        path, [&](const std::filesystem::path &file) -> std::optional<std::string> {
            {
                // The enclosing block ends before the file is opened for reading: leaving it frees
                // both variables and then closes mat, which writes out what is still buffered. The
                // name used is the one handed to the lambda, not path.
                MatPtr mat(createMatFile(file.c_str()));
                if (!mat) return "cannot create the MAT-file";
                VarPtr tVar(Mat_VarCreate("t", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, t.data(),
                                          MAT_F_DONT_COPY_DATA));
                VarPtr yVar;
                if (log.dataTypeId == SS_SINGLE) {
                    // The log holds its values as doubles; for a single output they are narrowed
                    // first, and the comparison later runs on these floats, 4 bytes each.
                    singles.assign(log.value.begin(), log.value.end());
                    yVar.reset(Mat_VarCreate("y", MAT_C_SINGLE, MAT_T_SINGLE, 2, dims,
                                             singles.data(), MAT_F_DONT_COPY_DATA));
                    y = singles.data();
                    ySize = singles.size() * sizeof(float);
                } else {
                    doubles = log.value;
                    yVar.reset(Mat_VarCreate("y", MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims,
                                             doubles.data(), MAT_F_DONT_COPY_DATA));
                    y = doubles.data();
                    ySize = doubles.size() * sizeof(double);
                }
                if (!tVar || !yVar ||
                    Mat_VarWrite(mat.get(), tVar.get(), MAT_COMPRESSION_NONE) != 0 ||
                    Mat_VarWrite(mat.get(), yVar.get(), MAT_COMPRESSION_NONE) != 0) {
                    return "cannot write the variables 't' and 'y'";
                }
            }
            // A new handle makes the check read from the file rather than from the state of the
            // handle that wrote it.
            MatPtr back(Mat_Open(file.c_str(), MAT_ACC_RDONLY));
            if (!back || !readsBackAs(back.get(), "t", t.data(), t.size() * sizeof(double)) ||
                !readsBackAs(back.get(), "y", y, ySize)) {
                return "it does not read back as written (is the disk full?)";
            }
            return std::nullopt;
        });
}

}  // namespace qsim::tool
