#include "Quillet.h"
#include "sin_cos_float_inline.h"

void custom_block_outputs(const float *in, float *out) { *out = custom_output_fcn(*in); }

/* Single precision throughout (this file is compiled without contraction):
 * the sine is evaluated before the cosine, 2*s and 2*c are each rounded
 * (exact short of overflow), then their sum is rounded. sin_float and
 * cos_float are expanded in place so that the two polynomials overlap.
 * Never inlined into its callers: when both operands of the final sum are NaN, which NaN comes
 * out depends on the operand order the compiler picks, and one out-of-line body compiled from
 * this source with the same flags gives every copy of the model the same order. */
__attribute__((noinline)) float custom_output_fcn(float u) {
    float s = sin_float_inline(u, &SIN_COEFS_FLOAT_DEFAULT);
    float c = cos_float_inline(u, &SIN_COEFS_FLOAT_DEFAULT);
    float two_s = 2.0f * s;
    float two_c = 2.0f * c;
    return two_s + two_c;
}
