/* Q15 fractional arithmetic: int16_t v stands for v / 2^15 in [-1.0, 1.0).
 *
 * Each primitive has exactly one overflow rule (wrap or saturate). Products
 * are formed exactly in 32 bits and round toward minus infinity. Wrapping
 * goes through unsigned types; narrowing to int16_t keeps the low 16 bits
 * (two's complement, as gcc and clang define it).
 * Shift counts above 31 are outside the contract.
 */
#ifndef QUILLET_MATH_Q15_PRIMITIVES_H
#define QUILLET_MATH_Q15_PRIMITIVES_H

#include <stdint.h>

#include "q31_primitives.h"

#define Q15_MAX ((int16_t)0x7FFF)
#define Q15_MIN ((int16_t)(-0x7FFF - 1))

/* Low 16 bits of a 32-bit value, as int16_t. */
static inline int16_t q15_low16(int32_t v) { return (int16_t)(uint16_t)(uint32_t)v; }

/* a + b, wrapping to 16 bits. */
static inline int16_t q15_add(int16_t a, int16_t b) { return q15_low16((int32_t)a + (int32_t)b); }

/* a + b formed in 32 bits, clamped to [Q15_MIN, Q15_MAX]. */
static inline int16_t q15_add_sat(int16_t a, int16_t b) {
    int32_t s = q31_add(a, b);
    if (s > Q15_MAX) s = Q15_MAX;
    if (s < Q15_MIN) s = Q15_MIN;
    return (int16_t)s;
}

/* -a, wrapping: Q15_MIN stays Q15_MIN. */
static inline int16_t q15_neg(int16_t a) { return q15_low16(-(int32_t)a); }

/* -a, saturating: Q15_MIN becomes Q15_MAX. */
static inline int16_t q15_neg_sat(int16_t a) { return a == Q15_MIN ? Q15_MAX : q15_neg(a); }

/* |a|, wrapping: Q15_MIN stays Q15_MIN. */
static inline int16_t q15_abs(int16_t a) { return a < 0 ? q15_neg(a) : a; }

/* a << n in 32 bits, low 16 bits kept. */
static inline int16_t q15_shl(int16_t a, uint16_t n) {
    return q15_low16((int32_t)((uint32_t)(int32_t)a << n));
}

/* (a * b) >> 15 on the exact 32-bit product, low 16 bits kept; rounds toward
 * minus infinity. -1.0 * -1.0 wraps to Q15_MIN. */
static inline int16_t q15_mul(int16_t a, int16_t b) {
    int32_t p = (int32_t)a * (int32_t)b;
    return q15_low16(p >> 15);
}

/* q15_mul, except that the one wrapped result (-1.0 * -1.0) becomes Q15_MAX. */
static inline int16_t q15_mul_sat(int16_t a, int16_t b) {
    int16_t r = q15_mul(a, b);
    return r == Q15_MIN ? Q15_MAX : r;
}

/* The Q31 form of the Q15 product: a * b doubled, wrapping
 * (-1.0 * -1.0 gives Q31_MIN). */
static inline int32_t q15_mul_q31(int16_t a, int16_t b) {
    int32_t p = (int32_t)a * (int32_t)b;
    return (int32_t)((uint32_t)p << 1);
}

/* Q15 to Q31: a << 16, exact. */
static inline int32_t q15_to_q31(int16_t a) { return (int32_t)((uint32_t)(int32_t)a << 16); }

/* Q31 to Q15: the high half, a >> 16 arithmetic (rounds toward minus
 * infinity). */
static inline int16_t q31_to_q15(int32_t a) { return (int16_t)(a >> 16); }

/* a + floor(b*c / 2^15), wrapping to 16 bits: the full product is kept in a
 * 32-bit intermediate and the low half dropped once, at the end. */
static inline int16_t q15_mac(int16_t a, int16_t b, int16_t c) {
    int32_t p = q15_mul_q31(b, c);
    int32_t q = q15_to_q31(a);
    return q31_to_q15(q31_add(q, p));
}

#endif
