/* MAT-file input and output of signals, through libmatio. */
#include <matio.h>

#include <span>
#include <vector>

#include "mat_file_check.h"
#include "mat_writer.h"
#include "matio_handles.h"
#include "signal_files.h"

namespace qsim::tool {
using qsim::matio::Compression;
using qsim::matio::elementCount;
using qsim::matio::MatPtr;
using qsim::matio::MatWriter;
using qsim::matio::VarPtr;
using qsim::matio::writeMatFile;

namespace {

// A 1x1 scalar passes as a vector of one value, and so does an empty 1x0 array, which is why the
// caller tests the element count as well.
bool isVector(const matvar_t *v) {
    if (v->rank != 2) return false;
    return v->dims[0] == 1 || v->dims[1] == 1;
}

// A real double or single vector's values; an error text otherwise.
std::optional<std::string> numericVector(const std::string &path, const matvar_t *v,
                                         std::vector<double> &values, std::vector<float> *singles) {
    // This comes before the data is touched: libmatio keeps complex values as separate real and
    // imaginary parts, so the casts below would not fit them.
    if (v->isComplex) return path + ": variable '" + v->name + "' is complex; expected real values";
    if (!isVector(v) || elementCount(v) == 0) {
        return path + ": variable '" + std::string(v->name) + "' is not a non-empty vector";
    }
    size_t n = elementCount(v);
    if (!v->data) return path + ": variable '" + std::string(v->name) + "' has no data";
    values.resize(n);
    if (singles) singles->resize(n);
    // The cast depends on how the elements are stored, so both the class and the storage type must
    // agree. Integer, char and other classes end in the error below.
    if (v->class_type == MAT_C_DOUBLE && v->data_type == MAT_T_DOUBLE) {
        const auto *d = static_cast<const double *>(v->data);
        for (size_t i = 0; i < n; ++i) {
            values[i] = d[i];
            // The single series gets the float nearest to each double: 0.1 is rounded here, while
            // values keeps the double unchanged.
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

}  // namespace

std::optional<std::string> readInputMat(const std::string &path, InputSignal &input) {
    // The structure check has to come before Mat_Open, because libmatio sizes its allocations by
    // counts taken from the file.
    if (auto why = checkMatFile(path)) {
        return "cannot read input file '" + path + "' as a MAT-file: " + *why;
    }
    MatPtr mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    if (!mat) return "cannot open input file '" + path + "' as a MAT-file (missing or damaged?)";
    VarPtr u(Mat_VarRead(mat.get(), "u"));
    if (!u) return path + ": no readable variable 'u' (the input signal) in the MAT-file";
    // Failures up to here leave the caller's signal as it was. From here on it is cleared and
    // refilled, so after a later error its content may be partial.
    input = InputSignal{};
    if (auto e = numericVector(path, u.get(), input.value, &input.single)) return e;
    VarPtr t(Mat_VarRead(mat.get(), "t"));
    // 't' is optional: without it input.time stays empty from the reset above, and the signal is
    // one sample per step.
    if (t) {
        std::vector<double> times;
        if (auto e = numericVector(path, t.get(), times, nullptr)) return e;
        // Times and values are paired by index, so 't' with 100 values and 'u' with 101 is
        // refused.
        if (times.size() != input.value.size()) {
            return path + ": 't' has " + std::to_string(times.size()) + " values but 'u' has " +
                   std::to_string(input.value.size());
        }
        input.time = std::move(times);
    }
    // Equal lengths are not enough; the verdict on the times themselves is left to
    // checkInputTimes.
    return checkInputTimes(path, input);
}

std::optional<std::string> writeOutputMat(const std::string &path, const OutputLog &log,
                                          const std::vector<float> *inputs) {
    // A long run's series: uncompressed, written at the disk's speed.
    return writeMatFile(
        path,
        [&log, inputs](MatWriter &mat) {
            // A write that fails returns false at once, and the variables after it are not
            // attempted. A null inputs pointer just leaves 'u' out.
            if (!mat.write("t", std::span<const double>(log.time))) return false;
            if (inputs && !mat.write("u", std::span<const float>(*inputs))) return false;
            if (log.dataTypeId != SS_SINGLE)
                return mat.write("y", std::span<const double>(log.value));
            // The log keeps its values as doubles whatever the output type. Narrowing them here
            // gives 'y' the class single in the file, from which readOutputMat restores
            // dataTypeId; values that began as floats come back bit for bit.
            const std::vector<float> singles(log.value.begin(), log.value.end());
            return mat.write("y", std::span<const float>(singles));
        },
        Compression::None);
}

// Holds the single series alone, without 't', so readInputMat takes it as one sample per step and
// widens the values again.
std::optional<std::string> writeStepInputMat(const std::string &path, const InputSignal &input) {
    return writeMatFile(
        path,
        [&input](MatWriter &mat) { return mat.write("u", std::span<const float>(input.single)); },
        Compression::None);
}

std::optional<std::string> readOutputMat(const std::string &path, OutputLog &log) {
    if (auto why = checkMatFile(path)) return "cannot read '" + path + "' as a MAT-file: " + *why;
    MatPtr mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    if (!mat) return "cannot open '" + path + "' as a MAT-file";
    // Cleared before the variables are read, so an error from here on does not leave an earlier
    // log in place.
    log = OutputLog{};
    VarPtr t(Mat_VarRead(mat.get(), "t"));
    VarPtr y(Mat_VarRead(mat.get(), "y"));
    if (!t || !y) return path + ": no readable variables 't' and 'y'";
    if (auto e = numericVector(path, t.get(), log.time, nullptr)) return e;
    if (auto e = numericVector(path, y.get(), log.value, nullptr)) return e;
    // numericVector has already refused classes other than double and single, so whatever is not
    // single here is double.
    log.dataTypeId = y->class_type == MAT_C_SINGLE ? SS_SINGLE : SS_DOUBLE;
    if (log.time.size() != log.value.size())
        return path + ": 't' has " + std::to_string(log.time.size()) + " values but 'y' has " +
               std::to_string(log.value.size());
    return std::nullopt;
}

}  // namespace qsim::tool
