/* Sim-state MAT-files, read and written through tools/matio's plain records. */
#include "state_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "atomic_file.h"
#include "host/sim_state.h"
#include "mat_file_check.h"
#include "mat_reader.h"
#include "mat_writer.h"

namespace qsim::tool {
using qsim::matio::MatClass;
using qsim::matio::MatMatrix;
using qsim::matio::MatMatrixStruct;
using qsim::matio::MatVariable;

namespace {

// A state file holds a few hundred bytes; anything far larger is no state file.
constexpr size_t kMaxStateFileBytes = size_t(1) << 20;

// A field value for the file: a double matrix, or the empty matrix for anything else.
MatMatrix fieldMatrix(const mxArray *value) {
    MatMatrix matrix;
    if (value && mxIsDouble(value) && !mxIsEmpty(value)) {
        matrix.rows = mxGetM(value);
        matrix.cols = mxGetN(value);
        const double *pr = mxGetPr(value);
        matrix.values.assign(pr, pr + matrix.rows * matrix.cols);
    }
    return matrix;
}

// A field read from the file as an array: doubles stay doubles, text becomes a string, the
// rest the empty matrix (which the structure check then refuses where a number belongs).
mxArray *fieldArray(const MatVariable &v) {
    if (v.type == MatClass::Absent) return nullptr;
    if (v.type == MatClass::Double && v.dims.size() == 2 && !v.complex) {
        if (v.elements() == 0 || !v.hasData) return nullptr;
        mxArray *a = mxCreateDoubleMatrix(v.dims[0], v.dims[1]);
        std::copy(v.doubles.begin(), v.doubles.end(), mxGetPr(a));
        return a;
    }
    if (v.type == MatClass::Char) return mxCreateString("");
    return mxCreateCellMatrix(0, 0);
}

// The text of a 1xN char variable stored one byte per character, if it is one.
std::optional<std::string> charRow(const std::optional<MatVariable> &v) {
    if (!v || v->type != MatClass::Char || !v->hasData || v->dims.size() != 2 || v->dims[0] != 1)
        return std::nullopt;
    return v->text;
}

// The checksum a file carries; nullopt when it has none, an error text when it is malformed.
std::optional<std::string> fileChecksum(const std::optional<MatVariable> &v,
                                        const std::string &path,
                                        std::optional<SimStateChecksum> &checksum) {
    checksum.reset();
    if (!v) return std::nullopt;
    if (v->type != MatClass::Uint32 || v->complex || v->elements() != 4 || !v->hasData) {
        return path + ": 'simStateChecksum' is not four uint32 words";
    }
    SimStateChecksum words{};
    std::copy(v->words.begin(), v->words.end(), words.begin());
    checksum = words;
    return std::nullopt;
}

// The variables of a state file; the writer's messages name what failed.
bool writeStateVariables(qsim::matio::MatWriter &mat, const mxArray *state,
                         const std::string &sfcnName,
                         const std::optional<SimStateChecksum> &checksum) {
    MatMatrixStruct fields;
    for (int i = 0; i < 5; ++i) {
        fields.fields.emplace_back(kSimStateFields[i]);
        fields.values.push_back(fieldMatrix(mxGetFieldByNumber_700(state, 0, i)));
    }
    if (!mat.write("simState", fields) || !mat.writeText("sfunction", sfcnName)) return false;
    return !checksum || mat.writeRow("simStateChecksum", *checksum);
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
            qsim::matio::MatWriter mat(file, qsim::matio::Compression::None);
            if (!writeStateVariables(mat, state, sfcnName, checksum)) return mat.error();
            if (auto e = mat.close()) return e;
            // Read back as a state as well: the same times as the state saved.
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
    static const std::string kNames[] = {"simState", "sfunction", "simStateChecksum"};
    const auto variables = qsim::matio::readMatVariables(path, kNames);
    if (!variables)
        return "cannot open state file '" + path +
               "' as a MAT-file (missing, damaged or truncated?)";
    const std::optional<MatVariable> &s = (*variables)[0];
    if (!s) {
        return path + ": no readable variable 'simState' (not a qsim sim-state file, or truncated)";
    }
    if (auto saver = charRow((*variables)[1]); saver && *saver != sfcnName) {
        return path + ": the sim-state was saved by S-function '" + *saver + "', not by '" +
               sfcnName + "'";
    }
    std::optional<SimStateChecksum> saved;
    if (auto e = fileChecksum((*variables)[2], path, saved)) return e;
    if (saved != checksum) {
        auto text = [](const std::optional<SimStateChecksum> &c) {
            return c ? checksumText(*c) : std::string("none");
        };
        return path + ": the sim-state was saved by a block with sim-state checksum " +
               text(saved) + ", but '" + sfcnName + "' registers " + text(checksum) +
               " (another build of the block?)";
    }
    if (s->type != MatClass::Struct) return path + ": 'simState' is not a struct";
    if (s->elements() != 1) return path + ": 'simState' is not a 1x1 struct";
    const size_t nfields = s->fieldNames.size();
    if (nfields != 5) {
        return path + ": 'simState' has " + std::to_string(nfields) + " fields; a sim-state has 5";
    }
    std::vector<const char *> names;
    for (const std::string &name : s->fieldNames) names.push_back(name.c_str());
    ArrayPtr result(mxCreateStructMatrix_700(1, 1, static_cast<int>(nfields), names.data()));
    for (size_t i = 0; i < nfields; ++i)
        mxSetFieldByNumber_700(result.get(), 0, static_cast<int>(i), fieldArray(s->fields[i]));
    if (auto why = checkSimState(result.get())) {
        return path +
               ": not a sim-state of the expected form (damaged, truncated or foreign file?): " +
               *why;
    }
    state = std::move(result);
    return std::nullopt;
}

}  // namespace qsim::tool
