// Owning handles for libmatio files and variables.
#pragma once

#include <matio.h>

#include <memory>

namespace qsim::tool {

struct MatCloser {
    void operator()(mat_t *m) const { Mat_Close(m); }
};
struct VarFreer {
    void operator()(matvar_t *v) const { Mat_VarFree(v); }
};
using MatPtr = std::unique_ptr<mat_t, MatCloser>;
using VarPtr = std::unique_ptr<matvar_t, VarFreer>;

}  // namespace qsim::tool
