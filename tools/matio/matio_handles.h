// Owning handles for libmatio files and variables, and the element count of a variable: the
// one place the tools hold libmatio's objects.
#ifndef QUILLET_TOOLS_MATIO_MATIO_HANDLES_H
#define QUILLET_TOOLS_MATIO_MATIO_HANDLES_H

#include <matio.h>

#include <cstddef>
#include <memory>

namespace qsim::matio {

struct MatCloser {
    void operator()(mat_t *m) const { Mat_Close(m); }
};
struct VarFreer {
    void operator()(matvar_t *v) const { Mat_VarFree(v); }
};
using MatPtr = std::unique_ptr<mat_t, MatCloser>;
using VarPtr = std::unique_ptr<matvar_t, VarFreer>;

// A new level-5 MAT-file at path whose 116-byte header text says which tool wrote it (libmatio's
// own default text is used otherwise). Null when it cannot be created.
inline mat_t *createMatFile(const char *path) {
    return Mat_CreateVer(path, "MAT-file written by qsim, the Quillet verification toolkit",
                         MAT_FT_MAT5);
}

// Elements of a variable: the product of its dimensions.
inline std::size_t elementCount(const matvar_t *v) {
    std::size_t n = 1;
    for (int i = 0; i < v->rank; ++i) n *= v->dims[i];
    return n;
}

}  // namespace qsim::matio

#endif  // QUILLET_TOOLS_MATIO_MATIO_HANDLES_H
