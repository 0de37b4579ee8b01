/* sin_float and cos_float as inline functions, for callers that evaluate
 * both on one angle and want the two polynomials to overlap in the
 * pipeline (the custom output function). sin_float.c and cos_float.c are
 * these same functions out of line; there is one implementation. */
#ifndef QUILLET_MATH_SIN_COS_FLOAT_INLINE_H
#define QUILLET_MATH_SIN_COS_FLOAT_INLINE_H

#include "float_primitives.h"
#include "sin_cos.h"

#define SIN_FLOAT_HALF_PI 0x1.921fb6p+0f         /* 1.5707964f,    0x3FC90FDB */
#define SIN_FLOAT_PI 0x1.921fb6p+1f              /* 3.1415927f,    0x40490FDB */
#define SIN_FLOAT_HALF_PI_EXCESS 0x1.7777c2p-25f /* 4.3710205e-8f, 0x333BBBE1 */
#define SIN_FLOAT_PI_EXCESS 0x1.7777c2p-24f      /* 8.742041e-8f,  0x33BBBBE1 */
#define SIN_FLOAT_SMALL 0x1p-13f                 /* 2^-13,         0x39000000 */

/* a + k2*a^3 + k1*a^5 + k0*a^7 by Horner in z = a*a; the operand order of
 * every step is fixed because it decides the roundings. */
static inline float sin_float_poly(float a, const sin_coefs_float *k) {
    float z = float_mul(a, a);
    float p = float_mac(k->k1, z, k->k0);
    p = float_mac(k->k2, p, z);
    p = float_mul(z, p);
    return float_mac(a, a, p);
}

/* sin(x), x in radians, meant for [-pi, pi]; single precision.
 * |x| < 2^-13 returns x bit for bit (zeros keep their sign). Above pi/2 the
 * magnitude is folded once to (pi - |x|) - 8.742041e-8, each step rounded.
 * The polynomial is odd, so the sign is restored at the end. NaN matches no
 * comparison and comes through the polynomial as NaN.
 * Written as selects rather than early returns: the results are the same
 * and there is less to mispredict on random angles. */
static inline float sin_float_inline(float x, const sin_coefs_float *k) {
    float a = float_abs(x);
    float folded = float_sub(float_sub(SIN_FLOAT_PI, a), SIN_FLOAT_PI_EXCESS);
    float r = sin_float_poly(a > SIN_FLOAT_HALF_PI ? folded : a, k);
    r = x < 0.0f ? float_neg(r) : r;
    return a < SIN_FLOAT_SMALL ? x : r;
}

/* cos(x), x in radians, meant for [-pi, pi]; single precision.
 * The sine polynomial at pi/2 - |x|, formed as (x + pi/2) - 4.3710205e-8 for
 * x < 0 and (pi/2 - x) - 4.3710205e-8 otherwise, each step rounded. No
 * small-argument shortcut and no sign step; NaN gives NaN. */
static inline float cos_float_inline(float x, const sin_coefs_float *k) {
    float neg = float_add(x, SIN_FLOAT_HALF_PI);
    float pos = float_sub(SIN_FLOAT_HALF_PI, x);
    float a = float_sub(x < 0.0f ? neg : pos, SIN_FLOAT_HALF_PI_EXCESS);
    return sin_float_poly(a, k);
}

#endif
