/* Sim-state MAT-files through libmatio. */
#include "matio_handles.h"
#include "state_file.h"

#include <matio.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/sim_state.h"

namespace qsim::tool {
using quillet::analysis::MatPtr;
using quillet::analysis::VarPtr;

namespace {

// A field value for the file: a double matrix, or the empty matrix for anything else.
matvar_t *fieldVar(const char *name, const mxArray *value) {
    // Stores a sim-state, a structure of five fields, in a MAT-file and reads it back.
    // writeStateFile checks the structure, writes it beside the name of the S-function that saved
    // it, then reads the file again to confirm it. readStateFile refuses a state of another
    // S-function, rebuilds the structure from the fields it finds and puts it through the same
    // checkSimState before handing it over. Both report trouble as text and return nullopt on
    // success.
    size_t empty[2] = {0, 0};
    if (value && mxIsDouble(value) && !mxIsEmpty(value)) {
        size_t dims[2] = {mxGetM(value), mxGetN(value)};
        // Without the no-copy flag the library copies the numbers, so the variable does not depend
        // on the lifetime of value.
        return Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, dims, mxGetPr(value), 0);
    }
    return Mat_VarCreate(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 2, empty, nullptr, 0);
}

// A field read from the file as an array: doubles stay doubles, text becomes a string, the
// rest the empty matrix (which the structure check then refuses where a number belongs).
mxArray *fieldArray(const matvar_t *v) {
    if (!v) return nullptr;
    const size_t n = quillet::analysis::elementCount(v);
    if (v->class_type == MAT_C_DOUBLE && v->data_type == MAT_T_DOUBLE && v->rank == 2 &&
        !v->isComplex) {
        // fieldVar stores an absent field as a 0x0 matrix, so an empty one is turned back into an
        // absent field here.
        if (n == 0) return nullptr;
        if (!v->data) return nullptr;
        mxArray *a = mxCreateDoubleMatrix(v->dims[0], v->dims[1]);
        // The rank was checked above, so a 2x3 field has 6 elements and 48 bytes are copied; both
        // sides store columns first, so no reordering is needed.
        std::memcpy(mxGetPr(a), v->data, n * sizeof(double));
        return a;
    }
    if (v->class_type == MAT_C_CHAR) return mxCreateString("");
    return mxCreateCellMatrix(0, 0);
}

}  // namespace

static std::optional<std::string> writeStateVariables(const std::string &path, const mxArray *state,
                                                      const std::string &sfcnName);

std::optional<std::string> writeStateFile(const std::string &path, const mxArray *state,
                                          const std::string &sfcnName) {
    // Checked before the file is created, so an unusable state does not cost an existing file its
    // contents.
    if (auto why = checkSimState(state)) return "cannot save the sim-state: " + *why;
    if (auto e = writeStateVariables(path, state, sfcnName)) return e;
    // The MAT-file library reports no failure of its buffered writes or of the close (a full
    // disk), so the file is read back before the state counts as saved.
    ArrayPtr back;
    // The writer's handle is closed by the time it returns, so this reads the finished file. The
    // next time and its task are compared by value; the other fields only have to pass the
    // structure check. A failed read ends the condition before back is used.
    if (readStateFile(path, sfcnName, back) || simStateTNext(back.get()) != simStateTNext(state) ||
        simStateTNextTid(back.get()) != simStateTNextTid(state)) {
        return "cannot write state file '" + path +
               "': it does not read back as written (is the disk full?)";
    }
    return std::nullopt;
}

static std::optional<std::string> writeStateVariables(const std::string &path, const mxArray *state,
                                                      const std::string &sfcnName) {
    MatPtr mat(Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5));
    if (!mat) return "cannot create state file '" + path + "'";
    const char *names[5];
    for (int i = 0; i < 5; ++i) names[i] = kSimStateFields[i];
    size_t one[2] = {1, 1};
    VarPtr s(Mat_VarCreateStruct("simState", 2, one, names, 5));
    if (!s) return "cannot build the sim-state for '" + path + "'";
    for (int i = 0; i < 5; ++i) {
        // Field i of the state is stored under name i, so the state must keep its fields in the
        // order of kSimStateFields. The struct takes over each new variable and frees it along
        // with itself.
        Mat_VarSetStructFieldByIndex(s.get(), static_cast<size_t>(i), 0,
                                     fieldVar(names[i], mxGetFieldByNumber_700(state, 0, i)));
    }
    size_t nameDims[2] = {1, sfcnName.size()};
    std::vector<char> text(sfcnName.begin(), sfcnName.end());
    // The variable borrows the characters instead of copying them; text is declared first and so
    // outlives it.
    VarPtr who(Mat_VarCreate("sfunction", MAT_C_CHAR, MAT_T_UINT8, 2, nameDims, text.data(),
                             MAT_F_DONT_COPY_DATA));
    if (Mat_VarWrite(mat.get(), s.get(), MAT_COMPRESSION_NONE) != 0 || !who ||
        Mat_VarWrite(mat.get(), who.get(), MAT_COMPRESSION_NONE) != 0) {
        return "cannot write state file '" + path + "'";
    }
    return std::nullopt;
}

std::optional<std::string> readStateFile(const std::string &path, const std::string &sfcnName,
                                         ArrayPtr &state) {
    MatPtr mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    if (!mat)
        return "cannot open state file '" + path +
               "' as a MAT-file (missing, damaged or truncated?)";
    VarPtr s(Mat_VarRead(mat.get(), "simState"));
    if (!s) {
        return path + ": no readable variable 'simState' (not a qsim sim-state file, or truncated)";
    }
    VarPtr who(Mat_VarRead(mat.get(), "sfunction"));
    // The name is compared only when stored as one row of single-byte characters. Otherwise the
    // comparison is passed over and the structure check decides.
    if (who && who->class_type == MAT_C_CHAR && who->data && who->rank == 2 && who->dims[0] == 1) {
        std::string saver(static_cast<const char *>(who->data), who->dims[1]);
        if (who->data_type == MAT_T_UINT8 || who->data_type == MAT_T_UTF8 ||
            who->data_type == MAT_T_INT8) {
            if (saver != sfcnName) {
                return path + ": the sim-state was saved by S-function '" + saver + "', not by '" +
                       sfcnName + "'";
            }
        }
    }
    if (s->class_type != MAT_C_STRUCT) return path + ": 'simState' is not a struct";
    size_t elements = 1;
    // The product has to be exactly 1: a 2x1 struct gives 2 and an empty one 0, and both are
    // refused before element 0 is read.
    for (int i = 0; i < s->rank; ++i) elements *= s->dims[i];
    if (elements != 1) return path + ": 'simState' is not a 1x1 struct";
    unsigned nfields = Mat_VarGetNumberOfFields(s.get());
    char *const *fieldNames = Mat_VarGetStructFieldnames(s.get());
    std::vector<const char *> names;
    for (unsigned i = 0; i < nfields; ++i)
        names.push_back(fieldNames && fieldNames[i] ? fieldNames[i] : "");
    // Built with the file's own field names, so checkSimState judges what the file really holds.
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
    // Handed over only after all checks, so a refused file leaves the caller's state untouched.
    state = std::move(result);
    return std::nullopt;
}

}  // namespace qsim::tool
