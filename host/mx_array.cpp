/* The array API of mex.h: creation, queries, doubles, text, struct fields and cells. */
#include <cstring>
#include <new>
#include <string>

#include "host/mx_array_impl.h"
#include "host/mx_registry.h"

using qsim::detail::attachToContainer;
using qsim::detail::destroyContained;
using qsim::detail::registerArray;
using qsim::detail::reportMisuse;

namespace {

// Builds, reads and changes mxArray values, and leaves their lifetime to the registry. Each create
// function fills a bare array and registers it last, which makes it a top-level array of the
// current call. Structs and cells share one flat vector of owned child pointers, and both store
// through setSlot, which claims the new value before it destroys the old one. Getters accept a
// null array, while a store that cannot be done is reported as misuse and changes nothing.
mxArray *newArray(mxClassID cls, size_t m, size_t n) {
    auto *a = new (std::nothrow) mxArray;
    if (!a) return nullptr;
    a->classId = cls;
    a->m = m;
    a->n = n;
    return a;
}

// Copying the struct first duplicates the child pointers; the loop then replaces each with a copy
// of its own, so source and copy share no child. Nothing is registered here: mxDuplicateArray does
// that once the whole tree exists.
mxArray *copyOf(const mxArray *src) {
    auto *a = new mxArray(*src);
    for (mxArray *&e : a->elements) {
        if (e) e = copyOf(e);
    }
    return a;
}

// Slot of (index, field) in a struct, or null when out of range.
mxArray **structSlot(const mxArray *a, size_t index, int field) {
    if (!a || a->classId != mxSTRUCT_CLASS || field < 0 ||
        static_cast<size_t>(field) >= a->fieldNames.size() || index >= a->m * a->n) {
        return nullptr;
    }
    auto *self = const_cast<mxArray *>(a);
    // All fields of one element lie side by side. With 3 fields, field 2 of element 1 is at 1 * 3
    // + 2 = 5.
    return &self->elements[index * a->fieldNames.size() + static_cast<size_t>(field)];
}

// The container takes ownership of value. A null value empties the slot and destroys what it held;
// a refused value leaves the slot as it was.
void setSlot(const mxArray *container, mxArray **slot, mxArray *value, const char *operation) {
    // An array that was its own child would send the recursive destroy into an endless descent.
    if (value == container) {
        reportMisuse(std::string(operation) + ": an array cannot hold itself; value not stored");
        return;
    }
    // Claiming has to come before destroying. Storing the child that already sits in this slot is
    // refused here because it is marked as contained; the other order would free it and then store
    // the dead pointer.
    if (value && !attachToContainer(value, operation)) return;
    destroyContained(*slot);
    *slot = value;
}

// Marks every array inside a fresh deep copy as held by its container.
void registerContents(mxArray *a) {
    for (mxArray *e : a->elements) {
        if (!e) continue;
        // Registration comes first because attachToContainer accepts only arrays the registry
        // knows.
        registerArray(e);
        attachToContainer(e, "mxDuplicateArray");
        registerContents(e);
    }
}

}  // namespace

extern "C" {

mxArray *mxCreateDoubleScalar(double value) {
    mxArray *a = newArray(mxDOUBLE_CLASS, 1, 1);
    if (!a) return nullptr;
    a->real.assign(1, value);
    return registerArray(a);
}

mxArray *mxCreateDoubleMatrix(size_t m, size_t n) {
    mxArray *a = newArray(mxDOUBLE_CLASS, m, n);
    if (!a) return nullptr;
    a->real.assign(m * n, 0.0);
    return registerArray(a);
}

mxArray *mxCreateString(const char *text) {
    mxArray *a = newArray(mxCHAR_CLASS, 1, 0);
    if (!a) return nullptr;
    if (text) a->text = text;
    a->n = a->text.size();
    // Empty or null text gives a 0x0 array, not 1x0, while "abc" gives 1x3.
    if (a->n == 0) a->m = 0;
    return registerArray(a);
}

mxArray *mxCreateCellMatrix(size_t m, size_t n) {
    mxArray *a = newArray(mxCELL_CLASS, m, n);
    if (!a) return nullptr;
    a->elements.assign(m * n, nullptr);
    return registerArray(a);
}

mxArray *mxCreateStructMatrix_700(size_t m, size_t n, int fieldCount, const char **fieldNames) {
    if (fieldCount < 0 || (fieldCount > 0 && !fieldNames)) return nullptr;
    mxArray *a = newArray(mxSTRUCT_CLASS, m, n);
    if (!a) return nullptr;
    for (int i = 0; i < fieldCount; ++i) {
        // A null name becomes an empty one instead of being skipped, so field numbers still match
        // the caller's list.
        a->fieldNames.emplace_back(fieldNames[i] ? fieldNames[i] : "");
    }
    // A 2x3 struct with 4 fields gets 24 slots, all null until set.
    a->elements.assign(m * n * static_cast<size_t>(fieldCount), nullptr);
    return registerArray(a);
}

// The copy is a top-level array of the current call even if the source is held by a container, and
// it does not inherit a persistent mark.
mxArray *mxDuplicateArray(const mxArray *array) {
    if (!array) return nullptr;
    mxArray *a = copyOf(array);
    registerArray(a);
    registerContents(a);
    return a;
}

void mxDestroyArray(mxArray *array) { qsim::detail::destroyTopLevelArray(array); }

mxClassID mxGetClassID(const mxArray *a) { return a ? a->classId : mxUNKNOWN_CLASS; }
size_t mxGetM(const mxArray *a) { return a ? a->m : 0; }
size_t mxGetN(const mxArray *a) { return a ? a->n : 0; }
size_t mxGetNumberOfElements(const mxArray *a) { return a ? a->m * a->n : 0; }
bool mxIsEmpty(const mxArray *a) { return mxGetNumberOfElements(a) == 0; }
bool mxIsDouble(const mxArray *a) { return a && a->classId == mxDOUBLE_CLASS; }
bool mxIsChar(const mxArray *a) { return a && a->classId == mxCHAR_CLASS; }
bool mxIsStruct(const mxArray *a) { return a && a->classId == mxSTRUCT_CLASS; }
bool mxIsCell(const mxArray *a) { return a && a->classId == mxCELL_CLASS; }

// The pointer leads into the array's own storage: writes through it change the array, and it dies
// with the array.
double *mxGetPr(const mxArray *a) {
    if (!a || a->classId != mxDOUBLE_CLASS || a->real.empty()) return nullptr;
    return const_cast<double *>(a->real.data());
}

double mxGetScalar(const mxArray *a) {
    if (!a || mxIsEmpty(a)) return 0.0;
    if (a->classId == mxDOUBLE_CLASS) return a->real[0];
    // Without the cast, a byte above 127 would come out negative where char is signed; 0xE9 gives
    // 233.
    if (a->classId == mxCHAR_CLASS) return static_cast<unsigned char>(a->text[0]);
    return 0.0;
}

char *mxArrayToString(const mxArray *a) {
    if (!a || a->classId != mxCHAR_CLASS) return nullptr;
    // The block is zero-filled and one byte longer than the text, so the copy below needs no
    // terminator of its own. It is mx memory, released by mxFree or at the end of the call.
    auto *s = static_cast<char *>(qsim::detail::allocBlock(a->text.size() + 1, true));
    if (!s) return nullptr;
    std::memcpy(s, a->text.data(), a->text.size());
    return s;
}

int mxGetNumberOfFields(const mxArray *a) {
    return mxIsStruct(a) ? static_cast<int>(a->fieldNames.size()) : 0;
}

const char *mxGetFieldNameByNumber(const mxArray *a, int field) {
    if (!mxIsStruct(a) || field < 0 || static_cast<size_t>(field) >= a->fieldNames.size()) {
        return nullptr;
    }
    return a->fieldNames[static_cast<size_t>(field)].c_str();
}

mxArray *mxGetFieldByNumber_700(const mxArray *a, size_t index, int field) {
    mxArray **slot = structSlot(a, index, field);
    // Null means either an unset field or a bad array, index or field number; the caller cannot
    // tell them apart.
    return slot ? *slot : nullptr;
}

void mxSetFieldByNumber_700(mxArray *a, size_t index, int field, mxArray *value) {
    mxArray **slot = structSlot(a, index, field);
    if (!slot) {
        reportMisuse("mxSetFieldByNumber: no such element or field; value not stored");
        return;
    }
    setSlot(a, slot, value, "mxSetFieldByNumber");
}

mxArray *mxGetCell(const mxArray *a, size_t index) {
    if (!mxIsCell(a) || index >= a->elements.size()) return nullptr;
    return a->elements[index];
}

void mxSetCell(mxArray *a, size_t index, mxArray *value) {
    if (!mxIsCell(a) || index >= a->elements.size()) {
        reportMisuse("mxSetCell: no such cell; value not stored");
        return;
    }
    setSlot(a, &a->elements[index], value, "mxSetCell");
}

void *mxCalloc(size_t count, size_t elementSize) {
    // Dividing avoids the overflow the product could have: a wrapped size would give a block much
    // smaller than asked for. With 8-byte elements the largest count is SIZE_MAX / 8.
    if (elementSize != 0 && count > SIZE_MAX / elementSize) return nullptr;
    return qsim::detail::allocBlock(count * elementSize, true);
}
void *mxMalloc(size_t size) { return qsim::detail::allocBlock(size, false); }
void *mxRealloc(void *ptr, size_t size) { return qsim::detail::reallocBlock(ptr, size); }
void mxFree(void *ptr) { qsim::detail::freeBlock(ptr); }

void mexMakeMemoryPersistent(void *ptr) { qsim::detail::makeBlockPersistent(ptr); }
void mexMakeArrayPersistent(mxArray *array) { qsim::detail::makeArrayPersistent(array); }

}  // extern "C"
