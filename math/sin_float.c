#include "sin_cos_float_inline.h"

/* Single-precision sine; contract in sin_cos_float_inline.h. */
float sin_float(float x, const sin_coefs_float *k) { return sin_float_inline(x, k); }
