/* The custom output function in plain C on the math library's inline sine and cosine, for any
 * target: the reference form, and the only one where no processor-specific path exists. */
#ifndef QUILLET_MODEL_CUSTOM_OUTPUT_PORTABLE_H
#define QUILLET_MODEL_CUSTOM_OUTPUT_PORTABLE_H

#include "custom_output_sum.h"
#include "sin_cos_float_inline.h"

/* Single precision throughout (compiled without contraction): the sine is evaluated before the
 * cosine, 2*s and 2*c are each rounded (exact short of overflow), then their sum is rounded. */
static inline float custom_output_portable(float input) {
    float s = sin_float_inline(input, &SIN_COEFS_FLOAT_DEFAULT);
    float c = cos_float_inline(input, &SIN_COEFS_FLOAT_DEFAULT);
    float two_s = 2.0f * s;
    float two_c = 2.0f * c;
    return custom_output_sum(two_c, two_s);
}

#endif
