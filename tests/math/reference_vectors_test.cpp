// The six routines against vectors from an independent Python implementation
// (reference/sin_cos_reference.txt): exact bits, and closeness to the true
// function within named tolerances.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "bits.h"
#include "reference_vectors.h"
#include "sin_cos.h"

namespace {

const double kFloatTolerance = 3e-6;  // the float polynomial's error on [-pi, pi]
// About 8590 steps of 2^-31, so this bound is far wider than the format's resolution.
const double kQ31Tolerance = 4e-6;    // coefficient error plus truncation
const double kQ15Tolerance = 8e-5;    // about 2.6 LSB

// Each row is checked twice: the result's bits against the reference output, and its real value
// against the true function, which would also expose a reference that is itself too far off.
TEST(ReferenceVectors, AllRoutinesBitExact) {
    std::vector<ReferenceRow> rows = load_reference_rows(QUILLET_REFERENCE_FILE);
    // Stops here because an unreadable file would otherwise leave the loop with little or nothing
    // to check.
    ASSERT_GT(rows.size(), 4000u) << "cannot read " << QUILLET_REFERENCE_FILE;
    std::map<std::string, int> checked;
    for (const ReferenceRow &r : rows) {
        SCOPED_TRACE("line " + std::to_string(r.line) + ": " + r.routine + "(" + hex32(r.input) +
                     ")");
        uint32_t got;
        double value, tolerance;
        if (r.routine == "sin_float" || r.routine == "cos_float") {
            float x = singleOf(r.input);
            float f = r.routine == "sin_float" ? sin_float(x, &SIN_COEFS_FLOAT_DEFAULT)
                                               : cos_float(x, &SIN_COEFS_FLOAT_DEFAULT);
            got = bitsOf(f);
            value = f;
            tolerance = kFloatTolerance;
        } else if (r.routine == "sin_q31" || r.routine == "cos_q31") {
            int32_t x = q31_from_bits(r.input);
            int32_t q = r.routine == "sin_q31" ? sin_q31(x, &SIN_COEFS_Q31_DEFAULT)
                                               : cos_q31(x, &SIN_COEFS_Q31_DEFAULT);
            got = static_cast<uint32_t>(q);
            // Scales the raw integer to its real value: -2^30 becomes -0.5.
            value = std::ldexp(double(q), -31);
            tolerance = kQ31Tolerance;
        } else if (r.routine == "sin_q15" || r.routine == "cos_q15") {
            int16_t x = q15_from_bits(static_cast<uint16_t>(r.input));
            int16_t q = r.routine == "sin_q15" ? sin_q15(x, &SIN_COEFS_Q15_DEFAULT)
                                               : cos_q15(x, &SIN_COEFS_Q15_DEFAULT);
            // Going through uint16_t keeps the upper half zero: -1 becomes 0x0000FFFF, where a
            // direct widening would give 0xFFFFFFFF.
            got = static_cast<uint16_t>(q);
            value = std::ldexp(double(q), -15);
            tolerance = kQ15Tolerance;
        } else {
            continue;  // rows for other binaries (the model)
        }
        EXPECT_EQ(hex32(got), hex32(r.expected));
        EXPECT_NEAR(value, r.true_value, tolerance);
        ++checked[r.routine];
    }
    // Guards against a routine being skipped unnoticed: a name that never matched a row reads as 0
    // here and fails.
    for (const char *name : {"sin_float", "cos_float", "sin_q31", "cos_q31", "sin_q15", "cos_q15"})
        EXPECT_GT(checked[name], 400) << name;
}

}  // namespace
