/* The float<->double conversions of the custom output function alone, for the benchmark: what
 * the rounding of every float_mac through double costs before any arithmetic, in the batch
 * entry (throughput) and on the scalar x86-64-v3 path's dependent chain (latency). */
#ifndef QUILLET_BENCH_MATH_CONVERSION_FLOOR_H
#define QUILLET_BENCH_MATH_CONVERSION_FLOOR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether this processor can run these (AVX2 and FMA, as the x86-64-v3 path). */
int conversion_floor_available(void);

/* For each eight inputs, the 28 conversions custom_output_fcn_batch makes (two polynomials of
 * two four-lane halves, seven conversions each, in the same dependent chains), joined by bit
 * operations instead of the multiply-adds; out gets a value that depends on every step. */
void batch_conversion_floor(const float *in, float *out, size_t n);

/* The six conversions on the scalar path's longest dependent chain (to double, the
 * multiply-add, back to single, for each of its three float_macs), one after the other and
 * joined by bit operations; a value that depends on u and on every step. */
float chained_conversion_floor(float u);

#ifdef __cplusplus
}
#endif

#endif
