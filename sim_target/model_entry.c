/* The model's output entry in Quillet_msf's model code. The block wrapper and the custom output
 * function behind it are model/'s own source (custom_output_fcn.c), compiled into this target
 * under the link names of model_names.h, so that the target computes exactly what every other
 * build of the model computes. The entry stays in its own translation unit, as in model/, so
 * that the wrapper is not expanded into it with a different instruction order (which can change
 * the sign of a NaN result). */
#include "model_output.h"

void Quillet_output(const float *in, float *out) { custom_block_outputs(in, out); }
