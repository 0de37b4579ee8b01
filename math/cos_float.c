#include "sin_cos_float_inline.h"

/* Single-precision cosine; contract in sin_cos_float_inline.h. */
float cos_float(float x, const sin_coefs_float *k) { return cos_float_inline(x, k); }
