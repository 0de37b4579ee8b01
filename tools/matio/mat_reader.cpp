/*
 * Reads named variables from a MAT-file and copies each into a record that outlives the library's
 * objects. For each name, readMatVariables loads the variable, has record() copy it, then frees
 * it. record() classifies the variable first, and that class picks the one container that is
 * filled. Struct fields go through record() again, one level deep.
 */
#include "mat_reader.h"

#include <cstring>

#include "matio_handles.h"

namespace qsim::matio {

namespace {

// A numeric class is given only when the stored type matches, since copyData copies raw bytes
// without converting; text encodings are checked in copyText.
MatClass classOf(const matvar_t *v) {
    switch (v->class_type) {
        case MAT_C_DOUBLE:
            return v->data_type == MAT_T_DOUBLE ? MatClass::Double : MatClass::Other;
        case MAT_C_SINGLE:
            return v->data_type == MAT_T_SINGLE ? MatClass::Single : MatClass::Other;
        case MAT_C_UINT32:
            return v->data_type == MAT_T_UINT32 ? MatClass::Uint32 : MatClass::Other;
        case MAT_C_CHAR:
            return MatClass::Char;
        case MAT_C_STRUCT:
            return MatClass::Struct;
        default:
            return MatClass::Other;
    }
}

// The elements of v copied into values when its data holds all of them.
template <typename T>
bool copyData(const matvar_t *v, std::size_t count, std::vector<T> &values) {
    // Dividing avoids overflow in count * sizeof(T): 24 bytes hold 3 doubles, so a count of 4 is
    // refused. Null data fails even for zero elements.
    if (!v->data || v->nbytes / sizeof(T) < count) return false;
    values.resize(count);
    if (count > 0) std::memcpy(values.data(), v->data, count * sizeof(T));
    return true;
}

// Text stored one byte per character; other character encodings are not read.
bool copyText(const matvar_t *v, std::size_t count, std::string &text) {
    if (v->data_type != MAT_T_UINT8 && v->data_type != MAT_T_UTF8 && v->data_type != MAT_T_INT8)
        return false;
    if (!v->data || v->nbytes < count) return false;
    text.assign(static_cast<const char *>(v->data), count);
    return true;
}

// The result owns copies; v and its fields still belong to the caller's handle.
MatVariable record(matvar_t *v, bool withFields) {
    MatVariable out;
    out.name = v->name ? v->name : "";
    out.type = classOf(v);
    out.complex = v->isComplex != 0;
    for (int i = 0; i < v->rank; ++i) out.dims.push_back(v->dims[i]);
    const std::size_t count = elementCount(v);
    // libmatio keeps complex data as separate real and imaginary arrays, so v->data is not a plain
    // element array.
    if (!out.complex) {
        switch (out.type) {
            case MatClass::Double:
                out.hasData = copyData(v, count, out.doubles);
                break;
            case MatClass::Single:
                out.hasData = copyData(v, count, out.singles);
                break;
            case MatClass::Uint32:
                out.hasData = copyData(v, count, out.words);
                break;
            case MatClass::Char:
                out.hasData = copyText(v, count, out.text);
                break;
            default:
                break;
        }
    }
    if (out.type != MatClass::Struct || !withFields || count == 0) return out;
    const unsigned nfields = Mat_VarGetNumberOfFields(v);
    char *const *names = Mat_VarGetStructFieldnames(v);
    for (unsigned i = 0; i < nfields; ++i) {
        out.fieldNames.push_back(names && names[i] ? names[i] : "");
        matvar_t *field = Mat_VarGetStructFieldByIndex(v, i, 0);
        if (field) {
            out.fields.push_back(record(field, false));
        } else {
            // The placeholder keeps fields[i] matched with fieldNames[i].
            MatVariable absent;
            absent.type = MatClass::Absent;
            out.fields.push_back(std::move(absent));
        }
    }
    return out;
}

}  // namespace

// Without dimensions the product is 1, so an Absent record also reports one element; check the
// type first.
std::size_t MatVariable::elements() const {
    std::size_t n = 1;
    for (std::size_t d : dims) n *= d;
    return n;
}

std::optional<std::vector<std::optional<MatVariable>>> readMatVariables(
    const std::filesystem::path &path, std::span<const std::string> names) {
    MatPtr mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
    if (!mat) return std::nullopt;
    std::vector<std::optional<MatVariable>> variables;
    for (const std::string &name : names) {
        VarPtr v(Mat_VarRead(mat.get(), name.c_str()));
        if (v) {
            variables.push_back(record(v.get(), true));
        } else {
            // The empty entry keeps results parallel to names.
            variables.push_back(std::nullopt);
        }
    }
    return variables;
}

}  // namespace qsim::matio
