/* The model's output entry, block wrapper and custom output function, as built into
 * Quillet_msf (under the link names of model_names.h): y = 2*sin(u) + 2*cos(u) in single
 * precision on the math library's sine and cosine. The wrapper and the function are model/'s
 * source (custom_output_fcn.c), declared here for the target's callers. */
#ifndef QUILLET_SIM_TARGET_MODEL_OUTPUT_H
#define QUILLET_SIM_TARGET_MODEL_OUTPUT_H

#include "model_names.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The model's output entry for its one block; forwards both pointers to custom_block_outputs. */
void Quillet_output(const float *in, float *out);
/* *out = custom_output_fcn(*in). */
void custom_block_outputs(const float *in, float *out);
/* 2*sin_float(u) + 2*cos_float(u) with the default coefficients: sine first, each product
 * rounded to single, then the sum rounded to single; no range reduction, no fused
 * multiply-add. */
float custom_output_fcn(float u);

#ifdef __cplusplus
}
#endif

#endif
