/* MAT-file input and output of signals, through tools/matio's reader and writer. */
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "log.h"
#include "mat_file_check.h"
#include "mat_reader.h"
#include "mat_writer.h"
#include "number_text.h"
#include "signal_files.h"

namespace qsim::tool {
using qsim::matio::Compression;
using qsim::matio::MatClass;
using qsim::matio::MatVariable;
using qsim::matio::MatWriter;
using qsim::matio::readMatVariables;
using qsim::matio::writeMatFile;

namespace {

// A real double or single vector's values; an error text otherwise. With singles, the values
// are the input and must fit single precision (a double beyond it would turn into an infinity).
std::optional<std::string> numericVector(const std::string &path, const MatVariable &v,
                                         std::vector<double> &values, std::vector<float> *singles) {
    const std::string name = "variable '" + log::shown(v.name) + "'";
    if (v.complex) return path + ": " + name + " is complex; expected real values";
    if (!v.isVector() || v.elements() == 0)
        return path + ": " + name + " is not a non-empty vector";
    if (v.type != MatClass::Double && v.type != MatClass::Single)
        return path + ": " + name + " is not of class double or single";
    // Comes before either data pointer is used below, since dimensions alone do not prove that the
    // values were loaded.
    if (!v.hasData) return path + ": " + name + " has no data";
    size_t n = v.elements();
    // Both vectors get their full length here, so a range error further down leaves them partly
    // filled; a caller must not use them after an error text.
    values.resize(n);
    if (singles) singles->resize(n);
    if (v.type == MatClass::Double) {
        const double *d = v.doubles.data();
        for (size_t i = 0; i < n; ++i) {
            values[i] = d[i];
            if (!singles) continue;
            // Only finite values are tested, so NaN and infinities in the file pass through to
            // both vectors. 1e39 is refused because it exceeds about 3.4e38, while a tiny value
            // such as 1e-60 passes and becomes 0 in singles.
            if (std::isfinite(d[i]) && std::fabs(d[i]) > std::numeric_limits<float>::max()) {
                return path + ": " + name + ": value " + std::to_string(i + 1) + " (" +
                       numberText(d[i]) +
                       ") is out of single-precision range (largest magnitude 3.4028235e38)";
            }
            (*singles)[i] = static_cast<float>(d[i]);
        }
    } else {
        const float *f = v.singles.data();
        for (size_t i = 0; i < n; ++i) {
            // Widening a float to double is exact, so this branch needs no range test and both
            // vectors hold the same numbers.
            values[i] = f[i];
            if (singles) (*singles)[i] = f[i];
        }
    }
    return std::nullopt;
}

// The variables the input is read from, by the names given or the defaults ('t' or 'time', and
// 'u'); any other variable is refused by name unless names were given, and so are two variables
// of one name or a name with a NUL inside (the library would read it as the name before the
// NUL).
std::optional<std::string> chooseVariables(const std::string &path,
                                           const std::vector<std::string> &inFile,
                                           const InputNames &names, std::string &time,
                                           std::string &value) {
    time.clear();
    value.clear();
    // The two names default independently: when only a time name is given, the input is still
    // looked up as 'u'.
    const std::string wantedValue = names.value.empty() ? "u" : names.value;
    for (size_t i = 0; i < inFile.size(); ++i) {
        const std::string &name = inFile[i];
        const std::string shown = "'" + log::shown(name) + "'";
        // Tested before the name is compared with anything. The message also gives the variable's
        // position, counted from 1.
        if (name.find('\0') != std::string::npos) {
            return path + ": variable " + std::to_string(i + 1) + " has a NUL byte in its name " +
                   shown;
        }
        // Compares with every earlier name, whether or not the variable would be read. For t, u, t
        // the match is found at i = 2, j = 0 and reported as "(1 and 3)".
        for (size_t j = 0; j < i; ++j) {
            if (inFile[j] == name) {
                return path + ": two variables are named " + shown + " (" + std::to_string(j + 1) +
                       " and " + std::to_string(i + 1) + "); which one is meant is not clear";
            }
        }
        // The conditional covers the whole "or": without a given name both 't' and 'time' count as
        // time, with one only that exact name does.
        const bool isTime = names.time.empty() ? name == "t" || name == "time" : name == names.time;
        if (isTime) {
            // Reached only with the default names, when the file holds both 't' and 'time'; a
            // repeated name has already been refused above.
            if (!time.empty()) {
                return path + ": two time variables, '" + time + "' and " + shown +
                       "; which one is meant is not clear (name it with --time-variable NAME)";
            }
            time = name;
        } else if (name == wantedValue) {
            value = name;
        } else if (!names.named()) {
            return path + ": variable " + shown +
                   " is not read; qsim reads the time from 't' or 'time' and the input from 'u': "
                   "name the variables to read with --time-variable NAME and --input-variable "
                   "NAME";
        }
    }
    // A missing time variable is an error only if the user named it; otherwise time stays empty,
    // which tells the caller that the file has none.
    if (!names.time.empty() && time.empty()) {
        return path + ": no variable '" + log::shown(names.time) +
               "' (--time-variable) in the MAT-file";
    }
    if (value.empty()) {
        return path + ": no variable '" + log::shown(wantedValue) + "' (the input signal" +
               (names.value.empty() ? std::string() : ", --input-variable") + ") in the MAT-file";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readInputMat(const std::string &path, InputSignal &input,
                                        const InputNames &variables) {
    std::vector<std::string> inFile;
    // Has to run before readMatVariables, which relies on the counts in the file. The size limit,
    // 2^31 bytes, is spelled out only to reach the names argument after it.
    if (auto why = checkMatFile(path, size_t(1) << 31, &inFile)) {
        return "cannot read input file '" + path + "' as a MAT-file: " + *why;
    }
    std::string timeName, valueName;
    if (auto e = chooseVariables(path, inFile, variables, timeName, valueName)) return e;
    // The order fixes the indexes used below: the input is at 0, and index 1 exists only if a time
    // variable was chosen.
    std::vector<std::string> names = {valueName};
    if (!timeName.empty()) names.push_back(timeName);
    const auto read = readMatVariables(path, names);
    if (!read) return "cannot open input file '" + path + "' as a MAT-file (missing or damaged?)";
    const std::optional<MatVariable> &u = (*read)[0];
    if (!u) return path + ": variable '" + log::shown(valueName) + "' cannot be read";
    // Cleared only once the file has been read, so earlier errors leave the caller's signal
    // untouched; later ones leave it cleared or partly filled.
    input = InputSignal{};
    // Fills the double and the single-precision copy together, so they have the same length and
    // every finite sample fits a float.
    if (auto e = numericVector(path, *u, input.value, &input.single)) return e;
    if (!timeName.empty()) {
        const std::optional<MatVariable> &t = (*read)[1];
        if (!t) return path + ": variable '" + log::shown(timeName) + "' cannot be read";
        std::vector<double> times;
        // Times stay in double precision, so no single-precision copy is asked for and its range
        // limit does not apply.
        if (auto e = numericVector(path, *t, times, nullptr)) return e;
        // Samples are paired with times by index, so the lengths must agree before the times are
        // moved into the signal.
        if (times.size() != input.value.size()) {
            return path + ": '" + log::shown(timeName) + "' has " + std::to_string(times.size()) +
                   " values but '" + log::shown(valueName) + "' has " +
                   std::to_string(input.value.size());
        }
        input.time = std::move(times);
    }
    return checkInputTimes(path, input);
}

std::optional<std::string> writeOutputMat(const std::string &path, const OutputLog &log,
                                          const std::vector<float> *inputs) {
    // A long run's series: uncompressed, written at the disk's speed.
    return writeMatFile(
        path,
        [&log, inputs](MatWriter &mat) {
            // Each write that fails ends the callback with false, so no further variable is
            // written after it. The order in the file is t, then u if asked for, then y.
            if (!mat.write("t", std::span<const double>(log.time))) return false;
            if (inputs && !mat.write("u", std::span<const float>(*inputs))) return false;
            if (log.dataTypeId != SS_SINGLE)
                return mat.write("y", std::span<const double>(log.value));
            // The log holds its values as doubles whatever the signal's type. They are narrowed
            // here so that the class of y in the file records the type, which readOutputMat takes
            // dataTypeId from.
            const std::vector<float> singles(log.value.begin(), log.value.end());
            return mat.write("y", std::span<const float>(singles));
        },
        Compression::None);
}

// Takes the samples from input.single, not input.value, so nothing is converted on the way out.
std::optional<std::string> writeStepInputMat(const std::string &path, const InputSignal &input) {
    return writeMatFile(
        path,
        [&input](MatWriter &mat) { return mat.write("u", std::span<const float>(input.single)); },
        Compression::None);
}

std::optional<std::string> readOutputMat(const std::string &path, OutputLog &log) {
    if (auto why = checkMatFile(path)) return "cannot read '" + path + "' as a MAT-file: " + *why;
    // The order matches the indexes 0 and 1 below. Other variables, such as the u that
    // writeOutputMat can add, are not asked for and do no harm.
    static const std::string kNames[] = {"t", "y"};
    const auto variables = readMatVariables(path, kNames);
    if (!variables) return "cannot open '" + path + "' as a MAT-file";
    // From here on the caller's log is overwritten, and an error return can leave it incomplete.
    log = OutputLog{};
    const std::optional<MatVariable> &t = (*variables)[0];
    const std::optional<MatVariable> &y = (*variables)[1];
    if (!t || !y) return path + ": no readable variables 't' and 'y'";
    if (auto e = numericVector(path, *t, log.time, nullptr)) return e;
    if (auto e = numericVector(path, *y, log.value, nullptr)) return e;
    // numericVector has already refused every class but double and single, so anything not Single
    // here is Double.
    log.dataTypeId = y->type == MatClass::Single ? SS_SINGLE : SS_DOUBLE;
    if (log.time.size() != log.value.size())
        return path + ": 't' has " + std::to_string(log.time.size()) + " values but 'y' has " +
               std::to_string(log.value.size());
    return std::nullopt;
}

}  // namespace qsim::tool
