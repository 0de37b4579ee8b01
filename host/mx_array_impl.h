/* The host's representation of an mxArray. Internal to the host library. */
#ifndef QUILLET_HOST_MX_ARRAY_IMPL_H
#define QUILLET_HOST_MX_ARRAY_IMPL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mex.h"

struct mxArray_tag {
    mxClassID classId = mxDOUBLE_CLASS;
    size_t m = 0;
    size_t n = 0;
    std::vector<double> real;             // double matrix: m*n values, column-major
    std::string text;                     // char row: the characters
    std::vector<std::string> fieldNames;  // struct: names by field number
    std::vector<mxArray *> elements;      // struct: m*n*fields (element-major); cell: m*n
};

#endif
