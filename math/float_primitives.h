/* Single-precision primitives (IEEE 754 binary32, round to nearest even).
 *
 * Each operation rounds exactly once to single precision. This code must be
 * compiled without floating-point contraction (-ffp-contract=off) and
 * without fast-math, so that no fused multiply-add or reassociation changes
 * a rounding.
 */
#ifndef QUILLET_MATH_FLOAT_PRIMITIVES_H
#define QUILLET_MATH_FLOAT_PRIMITIVES_H

/* a + b, rounded to single precision. */
static inline float float_add(float a, float b) { return a + b; }

/* a - b, rounded to single precision. */
static inline float float_sub(float a, float b) { return a - b; }

/* a * b, rounded to single precision. */
static inline float float_mul(float a, float b) { return a * b; }

/* a + b*c: operands widened to double, product and sum formed in double
 * (the product of two floats is exact there), the sum rounded once to
 * single precision.
 * Because the product is exact in double (48 significant bits, exponent far
 * inside double's range), one double fused multiply-add rounds the same sum
 * once and gives the same bits; it is used where the target has one in
 * hardware (__FP_FAST_FMA), never as a software routine. A single-precision
 * fused multiply-add would differ and is not used. */
static inline float float_mac(float a, float b, float c) {
#if defined(__FP_FAST_FMA)
    return (float)__builtin_fma((double)b, (double)c, (double)a);
#else
    return (float)((double)a + (double)b * (double)c);
#endif
}

/* a with its sign bit flipped, for every input including zeros and NaN. */
static inline float float_neg(float a) { return -a; }

/* a with its sign flipped if a < 0 (ordered comparison); otherwise a
 * unchanged, so -0.0 and NaN keep their bits. */
static inline float float_abs(float a) { return a < 0.0f ? float_neg(a) : a; }

#endif
