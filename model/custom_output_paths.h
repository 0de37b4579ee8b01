/* For host tools and tests only (the copy of the model code built with QUILLET_MODEL_TOOLS):
 * the code paths of the custom output function by name, and a batch entry. The deliverables
 * have neither; their port is one value wide. */
#ifndef QUILLET_MODEL_CUSTOM_OUTPUT_PATHS_H
#define QUILLET_MODEL_CUSTOM_OUTPUT_PATHS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The function of one code path: "portable" (plain C), "baseline" (x86-64 SSE2),
 * "x86-64-v3" (AVX2 and FMA); NULL when this build or this processor has no such path. */
float (*custom_output_fcn_path(const char *name))(float);

/* The name of the path custom_output_fcn takes. */
const char *custom_output_fcn_path_name(void);

/* out[i] = custom_output_fcn(in[i]) for i < n, bit for bit: eight inputs at a time on AVX2
 * with FMA, the rest (and everything on other processors, or when QUILLET_MODEL_DISPATCH
 * names another path) through custom_output_fcn. in and out may be the same array. */
void custom_output_fcn_batch(const float *in, float *out, size_t n);

/* The name of the path custom_output_fcn_batch takes: "avx2" or the scalar path's name. */
const char *custom_output_fcn_batch_path_name(void);

#ifdef __cplusplus
}
#endif

#endif
