// A minimal array API for the unit tests: double matrices, char rows, struct and cell arrays.
// Memory is plain heap memory; arrays live until destroyed.
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex.h"

// Backs the array functions of mex.h with one tagged record: kind tells whether the content is
// numbers in real, characters in text, or child arrays in slots. A struct or cell array owns the
// children in its slots, so destroying the parent destroys the whole tree, duplicating it copies
// the tree, and a setter destroys the child it replaces. A child therefore belongs to one slot and
// must not be destroyed on its own. Readers given a null array or the wrong kind answer null or
// zero, while the two setters and mexErrMsgTxt throw.
struct mxArray_tag {
    mxClassID kind = mxDOUBLE_CLASS;
    size_t m = 0, n = 0;
    std::vector<double> real;
    std::string text;
    std::vector<std::string> fieldNames;
    std::vector<mxArray *> slots;  // struct: element-major, fields per element; cell: elements
};

extern "C" {

void *mxCalloc(size_t count, size_t size) {
    // Zero counts and sizes are raised to 1, because calloc may answer a zero-byte request with
    // null, which callers would take for a failed allocation.
    return std::calloc(count ? count : 1, size ? size : 1);
}
void *mxMalloc(size_t size) { return std::malloc(size ? size : 1); }
void *mxRealloc(void *p, size_t size) { return std::realloc(p, size); }
void mxFree(void *p) { std::free(p); }

mxArray *mxCreateDoubleMatrix(size_t m, size_t n) {
    auto *a = new mxArray;
    a->m = m;
    a->n = n;
    a->real.assign(m * n, 0.0);
    return a;
}
mxArray *mxCreateDoubleScalar(double v) {
    mxArray *a = mxCreateDoubleMatrix(1, 1);
    a->real[0] = v;
    return a;
}
mxArray *mxCreateString(const char *t) {
    auto *a = new mxArray;
    a->kind = mxCHAR_CLASS;
    a->text = t;
    a->m = 1;
    // The terminator is not counted: "Quillet" becomes a 1x7 array, and "" becomes 1x0, which
    // mxIsEmpty reports as empty.
    a->n = a->text.size();
    return a;
}
mxArray *mxCreateCellMatrix(size_t m, size_t n) {
    auto *a = new mxArray;
    a->kind = mxCELL_CLASS;
    a->m = m;
    a->n = n;
    a->slots.assign(m * n, nullptr);
    return a;
}
mxArray *mxCreateStructMatrix_700(size_t m, size_t n, int fieldCount, const char **names) {
    auto *a = new mxArray;
    a->kind = mxSTRUCT_CLASS;
    a->m = m;
    a->n = n;
    for (int i = 0; i < fieldCount; ++i) a->fieldNames.emplace_back(names[i]);
    // One null slot per element and field: a 1x1 struct with 4 fields gets 4 slots, and reading an
    // unset field gives null.
    a->slots.assign(m * n * fieldCount, nullptr);
    return a;
}
mxArray *mxDuplicateArray(const mxArray *a) {
    if (a == nullptr) return nullptr;
    auto *copy = new mxArray(*a);
    // The copy constructor copied only the child pointers. Each must be replaced by its own
    // duplicate, or both parents would destroy the same children.
    for (auto &slot : copy->slots) slot = mxDuplicateArray(slot);
    return copy;
}
void mxDestroyArray(mxArray *a) {
    if (a == nullptr) return;
    for (mxArray *slot : a->slots) mxDestroyArray(slot);
    delete a;
}

mxClassID mxGetClassID(const mxArray *a) { return a ? a->kind : mxDOUBLE_CLASS; }
size_t mxGetM(const mxArray *a) { return a ? a->m : 0; }
size_t mxGetN(const mxArray *a) { return a ? a->n : 0; }
size_t mxGetNumberOfElements(const mxArray *a) { return a ? a->m * a->n : 0; }
bool mxIsEmpty(const mxArray *a) { return mxGetNumberOfElements(a) == 0; }
bool mxIsDouble(const mxArray *a) { return a && a->kind == mxDOUBLE_CLASS; }
bool mxIsChar(const mxArray *a) { return a && a->kind == mxCHAR_CLASS; }
bool mxIsStruct(const mxArray *a) { return a && a->kind == mxSTRUCT_CLASS; }
bool mxIsCell(const mxArray *a) { return a && a->kind == mxCELL_CLASS; }
double *mxGetPr(const mxArray *a) {
    return mxIsDouble(a) ? const_cast<double *>(a->real.data()) : nullptr;
}
double mxGetScalar(const mxArray *a) {
    return mxIsDouble(a) && !a->real.empty() ? a->real[0] : 0.0;
}
char *mxArrayToString(const mxArray *a) {
    if (!mxIsChar(a)) return nullptr;
    // The extra byte is already zero from mxCalloc and ends the string, since memcpy copies the
    // characters alone. The caller frees the result with mxFree.
    char *t = static_cast<char *>(mxCalloc(a->text.size() + 1, 1));
    std::memcpy(t, a->text.c_str(), a->text.size());
    return t;
}

int mxGetNumberOfFields(const mxArray *a) {
    return mxIsStruct(a) ? static_cast<int>(a->fieldNames.size()) : 0;
}
const char *mxGetFieldNameByNumber(const mxArray *a, int i) {
    return i >= 0 && i < mxGetNumberOfFields(a) ? a->fieldNames[i].c_str() : nullptr;
}
static mxArray **fieldSlot(const mxArray *a, size_t index, int field) {
    if (!mxIsStruct(a) || field < 0 || field >= mxGetNumberOfFields(a) || index >= a->m * a->n)
        return nullptr;
    // All fields of one element lie together: with 4 fields, field 2 of element 1 is slot 1 * 4 +
    // 2 = 6.
    return const_cast<mxArray **>(&a->slots[index * a->fieldNames.size() + field]);
}
mxArray *mxGetFieldByNumber_700(const mxArray *a, size_t index, int field) {
    mxArray **slot = fieldSlot(a, index, field);
    return slot ? *slot : nullptr;
}
void mxSetFieldByNumber_700(mxArray *a, size_t index, int field, mxArray *value) {
    mxArray **slot = fieldSlot(a, index, field);
    if (slot == nullptr) throw std::logic_error("mxSetFieldByNumber_700: no such field");
    // The slot owns its old child, so that is destroyed before value takes its place and passes to
    // the struct.
    mxDestroyArray(*slot);
    *slot = value;
}
mxArray *mxGetCell(const mxArray *a, size_t i) {
    return mxIsCell(a) && i < a->slots.size() ? a->slots[i] : nullptr;
}
void mxSetCell(mxArray *a, size_t i, mxArray *value) {
    if (!mxIsCell(a) || i >= a->slots.size()) throw std::logic_error("mxSetCell: no such cell");
    mxDestroyArray(a->slots[i]);
    a->slots[i] = value;
}

void mexMakeMemoryPersistent(void *) {}
void mexMakeArrayPersistent(mxArray *) {}
int mexPrintf(const char *, ...) { return 0; }
void mexWarnMsgTxt(const char *) {}
// Throwing keeps the rule that this call does not return to the code that raised the error.
void mexErrMsgTxt(const char *message) { throw std::runtime_error(message); }

}  // extern "C"
