/* The float<->double conversions of the batch entry alone, for the benchmark: what the rounding
 * of every float_mac through double costs before any arithmetic. */
#ifndef QUILLET_BENCH_MATH_BATCH_CONVERSION_FLOOR_H
#define QUILLET_BENCH_MATH_BATCH_CONVERSION_FLOOR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether this processor can run batch_conversion_floor (AVX2 and FMA, as the batch entry). */
int batch_conversion_floor_available(void);

/* For each eight inputs, the 28 conversions custom_output_fcn_batch makes (two polynomials of
 * two four-lane halves, seven conversions each, in the same dependent chains), joined by bit
 * operations instead of the multiply-adds; out gets a value that depends on every step. */
void batch_conversion_floor(const float *in, float *out, size_t n);

#ifdef __cplusplus
}
#endif

#endif
