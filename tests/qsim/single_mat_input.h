/* A MAT-file input of exact single-precision values, one sample per step, for the tests that need
 * inputs a decimal text cannot carry (NaN payloads and signs). */
#ifndef QUILLET_TESTS_QSIM_SINGLE_MAT_INPUT_H
#define QUILLET_TESTS_QSIM_SINGLE_MAT_INPUT_H

#include <gtest/gtest.h>
#include <matio.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace qsim::testing {

// path gets the variable u (single, a column) holding the floats of these bit patterns.
inline void writeSingleInputMat(const std::string &path, const std::vector<std::uint32_t> &bits) {
    std::vector<float> u;
    for (std::uint32_t b : bits) u.push_back(std::bit_cast<float>(b));
    mat_t *mat = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
    ASSERT_TRUE(mat) << path;
    size_t dims[2] = {u.size(), 1};
    matvar_t *v =
        Mat_VarCreate("u", MAT_C_SINGLE, MAT_T_SINGLE, 2, dims, u.data(), MAT_F_DONT_COPY_DATA);
    ASSERT_TRUE(v);
    EXPECT_EQ(Mat_VarWrite(mat, v, MAT_COMPRESSION_NONE), 0);
    Mat_VarFree(v);
    Mat_Close(mat);
}

}  // namespace qsim::testing

#endif
