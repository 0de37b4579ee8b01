/* Sim-state MAT-files through libmatio. */
#include "matio_handles.h"
#include "state_file.h"

#include <matio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "atomic_file.h"
#include "host/sim_state.h"
#include "mat_file_check.h"

namespace qsim::tool {
using qsim::matio::createMatFile;
using qsim::matio::elementCount;
using qsim::matio::MatPtr;
using qsim::matio::VarPtr;

namespace {

// A state file holds a few hundred bytes; anything far larger is no state file.
constexpr size_t kMaxStateFileBytes = size_t(1) << 20;

// A field value for the file: a double matrix, or the empty matrix for anything else.
matvar_t *fieldVar(const char *name, const mxArray *value) {
    size_t empty[2] = {0, 0};
    if (value && mxIsDouble(value) && !mxIsEmpty(value)) {
        size_t dims[2] = {mxGetM(value), mxGetN(value)};
        return Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, mxGetPr(value), 0);
    }
    return Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, empty, nullptr, 0);
}

// A field read from the file as an array: doubles stay doubles, text becomes a string, the
// rest the empty matrix (which the structure check then refuses where a number belongs).
mxArray *fieldArray(const matvar_t *v) {
    if (!v) return nullptr;
    const size_t n = elementCount(v);
    if (v->class_type == MAT_C_DOUBLE && v->data_type == MAT_T_DOUBLE && v->rank == 2 &&
        !v->isComplex) {
        if (n == 0) return nullptr;
        if (!v->data || v->nbytes / sizeof(double) < n) return nullptr;
        mxArray *a = mxCreateDoubleMatrix(v->dims[0], v->dims[1]);
        std::memcpy(mxGetPr(a), v->data, n * sizeof(double));
        return a;
    }
    if (v->class_type == MAT_C_CHAR) return mxCreateString("");
    return mxCreateCellMatrix(0, 0);
}

// The text of a 1xN char variable stored one byte per character, if it is one.
std::optional<std::string> charRow(const matvar_t *v) {
    if (!v || v->class_type != MAT_C_CHAR || !v->data || v->rank != 2 || v->dims[0] != 1)
        return std::nullopt;
    if (v->data_type != MAT_T_UINT8 && v->data_type != MAT_T_UTF8 && v->data_type != MAT_T_INT8)
        return std::nullopt;
    if (v->nbytes < v->dims[1]) return std::nullopt;
    return std::string(static_cast<const char *>(v->data), v->dims[1]);
}

// The checksum a file carries; nullopt when it has none, an error text when it is malformed.
std::optional<std::string> fileChecksum(mat_t *mat, const std::string &path,
                                        std::optional<SimStateChecksum> &checksum) {
    checksum.reset();
    VarPtr v(Mat_VarRead(mat, "simStateChecksum"));
    if (!v) return std::nullopt;
    if (v->class_type != MAT_C_UINT32 || v->data_type != MAT_T_UINT32 || v->isComplex ||
        elementCount(v.get()) != 4 || !v->data || v->nbytes < sizeof(SimStateChecksum)) {
        return path + ": 'simStateChecksum' is not four uint32 words";
    }
    SimStateChecksum words{};
    std::memcpy(words.data(), v->data, sizeof words);
    checksum = words;
    return std::nullopt;
}

std::optional<std::string> writeStateVariables(const std::filesystem::path &file,
                                               const mxArray *state, const std::string &sfcnName,
                                               const std::optional<SimStateChecksum> &checksum) {
    MatPtr mat(createMatFile(file.c_str()));
    if (!mat) return std::string("cannot create the MAT-file");
    const char *names[5];
    for (int i = 0; i < 5; ++i) names[i] = kSimStateFields[i];
    size_t one[2] = {1, 1};
    VarPtr s(Mat_VarCreateStruct("simState", 2, one, names, 5));
    if (!s) return std::string("cannot build the sim-state variable");
    for (int i = 0; i < 5; ++i) {
        Mat_VarSetStructFieldByIndex(s.get(), static_cast<size_t>(i), 0,
                                     fieldVar(names[i], mxGetFieldByNumber_700(state, 0, i)));
    }
    size_t nameDims[2] = {1, sfcnName.size()};
    std::vector<char> text(sfcnName.begin(), sfcnName.end());
    VarPtr who(Mat_VarCreate("sfunction", MAT_C_CHAR, MAT_T_UINT8, 2, nameDims, text.data(),
                             MAT_F_DONT_COPY_DATA));
    if (Mat_VarWrite(mat.get(), s.get(), MAT_COMPRESSION_NONE) != 0 || !who ||
        Mat_VarWrite(mat.get(), who.get(), MAT_COMPRESSION_NONE) != 0) {
        return std::string("cannot write the variables");
    }
    if (checksum) {
        SimStateChecksum words = *checksum;
        size_t dims[2] = {1, words.size()};
        VarPtr sum(Mat_VarCreate("simStateChecksum", MAT_C_UINT32, MAT_T_UINT32, 2, dims,
                                 words.data(), MAT_F_DONT_COPY_DATA));
        if (!sum || Mat_VarWrite(mat.get(), sum.get(), MAT_COMPRESSION_NONE) != 0)
            return std::string("cannot write the variable 'simStateChecksum'");
    }
    return std::nullopt;
}

}  // namespace

std::string checksumText(const SimStateChecksum &checksum) {
    std::string text;
    for (uint32_t word : checksum) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s0x%08x", text.empty() ? "" : " ", word);
        text += buf;
    }
    return text;
}

std::optional<std::string> writeStateFile(const std::string &path, const mxArray *state,
                                          const std::string &sfcnName,
                                          const std::optional<SimStateChecksum> &checksum) {
    if (auto why = checkSimState(state)) return "cannot save the sim-state: " + *why;
    return qsim::files::writeFileAtomically(
        path, [&](const std::filesystem::path &file) -> std::optional<std::string> {
            if (auto e = writeStateVariables(file, state, sfcnName, checksum)) return e;
            // The MAT-file library reports no failure of its buffered writes or of the close
            // (a full disk), so the file is read back before the state counts as saved.
            ArrayPtr back;
            if (readStateFile(file.string(), sfcnName, checksum, back) ||
                simStateTNext(back.get()) != simStateTNext(state) ||
                simStateTNextTid(back.get()) != simStateTNextTid(state)) {
                return std::string("it does not read back as written (is the disk full?)");
            }
            return std::nullopt;
        });
}

std::optional<std::string> readStateFile(const std::string &path, const std::string &sfcnName,
                                         const std::optional<SimStateChecksum> &checksum,
                                         ArrayPtr &state) {
    if (auto why = checkMatFile(path, kMaxStateFileBytes)) {
        return "cannot open state file '" + path + "' as a MAT-file: " + *why;
    }
    MatPtr mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    if (!mat)
        return "cannot open state file '" + path +
               "' as a MAT-file (missing, damaged or truncated?)";
    VarPtr s(Mat_VarRead(mat.get(), "simState"));
    if (!s) {
        return path + ": no readable variable 'simState' (not a qsim sim-state file, or truncated)";
    }
    VarPtr who(Mat_VarRead(mat.get(), "sfunction"));
    if (auto saver = charRow(who.get()); saver && *saver != sfcnName) {
        return path + ": the sim-state was saved by S-function '" + *saver + "', not by '" +
               sfcnName + "'";
    }
    std::optional<SimStateChecksum> saved;
    if (auto e = fileChecksum(mat.get(), path, saved)) return e;
    if (saved != checksum) {
        auto text = [](const std::optional<SimStateChecksum> &c) {
            return c ? checksumText(*c) : std::string("none");
        };
        return path + ": the sim-state was saved by a block with sim-state checksum " +
               text(saved) + ", but '" + sfcnName + "' registers " + text(checksum) +
               " (another build of the block?)";
    }
    if (s->class_type != MAT_C_STRUCT) return path + ": 'simState' is not a struct";
    if (elementCount(s.get()) != 1) return path + ": 'simState' is not a 1x1 struct";
    const unsigned nfields = Mat_VarGetNumberOfFields(s.get());
    if (nfields != 5) {
        return path + ": 'simState' has " + std::to_string(nfields) + " fields; a sim-state has 5";
    }
    char *const *fieldNames = Mat_VarGetStructFieldnames(s.get());
    std::vector<const char *> names;
    for (unsigned i = 0; i < nfields; ++i)
        names.push_back(fieldNames && fieldNames[i] ? fieldNames[i] : "");
    ArrayPtr result(mxCreateStructMatrix_700(1, 1, static_cast<int>(nfields), names.data()));
    for (unsigned i = 0; i < nfields; ++i) {
        const matvar_t *f = Mat_VarGetStructFieldByIndex(s.get(), i, 0);
        mxSetFieldByNumber_700(result.get(), 0, static_cast<int>(i), fieldArray(f));
    }
    if (auto why = checkSimState(result.get())) {
        return path +
               ": not a sim-state of the expected form (damaged, truncated or foreign file?): " +
               *why;
    }
    state = std::move(result);
    return std::nullopt;
}

}  // namespace qsim::tool
