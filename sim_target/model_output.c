/* The model algorithm of Quillet_msf's own model code. Built with -ffp-contract=off so that
 * the two products and the sum are rounded separately, as in every other build of the model. */
#include "model_output.h"

#include "sin_cos.h"

float custom_output_fcn(float u) {
    const float s = sin_float(u, &SIN_COEFS_FLOAT_DEFAULT);
    const float c = cos_float(u, &SIN_COEFS_FLOAT_DEFAULT);
    const float twiceSine = 2.0f * s;
    const float twiceCosine = 2.0f * c;
    return twiceSine + twiceCosine;
}

void custom_block_outputs(const float *in, float *out) { *out = custom_output_fcn(*in); }

void Quillet_output(const float *in, float *out) { custom_block_outputs(in, out); }
