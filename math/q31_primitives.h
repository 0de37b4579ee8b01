/* Q31 fractional arithmetic: int32_t v stands for v / 2^31 in [-1.0, 1.0).
 *
 * Each primitive has exactly one overflow rule (wrap or saturate). Products
 * round toward minus infinity (arithmetic right shift drops the low bits).
 * Wrapping arithmetic goes through uint32_t so that no signed overflow and
 * no left shift of a negative value occurs; conversions back to int32_t and
 * right shifts of negative values rely on two's complement (gcc, clang).
 * Shift counts above 31 are outside the contract.
 */
#ifndef QUILLET_MATH_Q31_PRIMITIVES_H
#define QUILLET_MATH_Q31_PRIMITIVES_H

#include <stdint.h>

#define Q31_MAX ((int32_t)0x7FFFFFFF)
#define Q31_MIN ((int32_t)(-0x7FFFFFFF - 1))

/* a + b, wrapping modulo 2^32. */
static inline int32_t q31_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

/* -a, wrapping: Q31_MIN stays Q31_MIN. */
static inline int32_t q31_neg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }

/* -a, saturating: Q31_MIN becomes Q31_MAX. */
static inline int32_t q31_neg_sat(int32_t a) { return a == Q31_MIN ? Q31_MAX : q31_neg(a); }

/* |a|, wrapping: Q31_MIN stays Q31_MIN. */
static inline int32_t q31_abs(int32_t a) { return a < 0 ? q31_neg(a) : a; }

/* a << n, wrapping: bits shifted out are lost. */
static inline int32_t q31_shl(int32_t a, uint16_t n) { return (int32_t)((uint32_t)a << n); }

/* a >> n, arithmetic (sign-filling). */
static inline int32_t q31_shr(int32_t a, uint16_t n) { return a >> n; }

/* a << n, saturating: if shifting back does not restore a, the result is
 * Q31_MAX for a >= 0 and Q31_MIN for a < 0 (sign of a spread over all bits,
 * exclusive-or 0x7FFFFFFF). */
static inline int32_t q31_shl_sat(int32_t a, uint16_t n) {
    int32_t c = q31_shl(a, n);
    if (q31_shr(c, n) == a) return c;
    return q31_shr(a, 31) ^ Q31_MAX;
}

/* (a * b) >> 31 on the exact 64-bit product, low 32 bits kept; rounds toward
 * minus infinity. -1.0 * -1.0 wraps to Q31_MIN. */
static inline int32_t q31_mul(int32_t a, int32_t b) {
    int64_t p = (int64_t)a * (int64_t)b;
    return (int32_t)(uint32_t)(uint64_t)(p >> 31);
}

/* q31_mul, except that the one wrapped result (-1.0 * -1.0) becomes Q31_MAX. */
static inline int32_t q31_mul_sat(int32_t a, int32_t b) {
    int32_t r = q31_mul(a, b);
    return r == Q31_MIN ? Q31_MAX : r;
}

/* a + b*c: q31_add(a, q31_mul(b, c)), no saturation anywhere. */
static inline int32_t q31_mac(int32_t a, int32_t b, int32_t c) {
    int32_t p = q31_mul(b, c);
    return q31_add(a, p);
}

#endif
