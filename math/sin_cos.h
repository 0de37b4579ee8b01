/* Sine and cosine approximations in single precision, Q31 and Q15.
 *
 * All six routines evaluate one odd polynomial of the sine on a folded
 * angle; each cosine is the sine of the angle shifted by a quarter turn.
 * The coefficients come through a const pointer to a record (which must be
 * valid); the defaults below serve the sine and the cosine alike. The
 * routines are pure: no state, no loops, no divisions, no tables.
 */
#ifndef QUILLET_MATH_SIN_COS_H
#define QUILLET_MATH_SIN_COS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* sin(a) ~ a + k2*a^3 + k1*a^5 + k0*a^7, a in radians, |a| <= pi/2. */
typedef struct sin_coefs_float {
    float k0; /* coefficient of a^7 */
    float k1; /* coefficient of a^5 */
    float k2; /* coefficient of a^3 */
} sin_coefs_float;

/* sin(pi/2*u)/2 ~ k4*u + k3*u^3 + k2*u^5 + k1*u^7 + k0*u^9, u in [0, 1];
 * each coefficient is stored at half its value (Q31). */
typedef struct sin_coefs_q31 {
    int32_t k0; /* coefficient of u^9, halved */
    int32_t k1; /* coefficient of u^7, halved */
    int32_t k2; /* coefficient of u^5, halved */
    int32_t k3; /* coefficient of u^3, halved */
    int32_t k4; /* coefficient of u, halved (about pi/4) */
} sin_coefs_q31;

/* sin(pi/2*u) ~ (k3 + 1)*u + k2*u^3 + k1*u^5 + k0*u^7, u in [0, 1] (Q15);
 * k3 holds the coefficient of u less one since pi/2 does not fit in Q15. */
typedef struct sin_coefs_q15 {
    int16_t k0; /* coefficient of u^7 */
    int16_t k1; /* coefficient of u^5 */
    int16_t k2; /* coefficient of u^3 */
    int16_t k3; /* coefficient of u, less one */
} sin_coefs_q15;

/* The fields of SIN_COEFS_FLOAT_DEFAULT, for code that folds them in at compile time. */
#define SIN_COEFS_FLOAT_DEFAULT_K0 (-0x1.83b972p-13f) /* 0xB941DCB9, -1.8488140e-4 */
#define SIN_COEFS_FLOAT_DEFAULT_K1 (0x1.105d44p-7f)   /* 0x3C082EA2,  8.3118994e-3 */
#define SIN_COEFS_FLOAT_DEFAULT_K2 (-0x1.554f8p-3f)   /* 0xBE2AA7C0, -0.16665554   */

extern const sin_coefs_float SIN_COEFS_FLOAT_DEFAULT;
extern const sin_coefs_q31 SIN_COEFS_Q31_DEFAULT;
extern const sin_coefs_q15 SIN_COEFS_Q15_DEFAULT;

/* x in radians, meant for [-pi, pi]; returns x itself for |x| < 2^-13.
 * Angles beyond pi are folded once only; NaN gives NaN. */
float sin_float(float x, const sin_coefs_float *k);

/* x in radians, meant for [-pi, pi]; evaluates the sine polynomial at
 * pi/2 - |x| with no further reduction; NaN gives NaN. */
float cos_float(float x, const sin_coefs_float *k);

/* x a Q31 angle (x / 2^31 * pi radians, one turn over the int32 range);
 * result Q31, +1.0 delivered as 0x7FFFFFFF. */
int32_t sin_q31(int32_t x, const sin_coefs_q31 *k);
int32_t cos_q31(int32_t x, const sin_coefs_q31 *k);

/* x a Q15 angle (x / 2^15 * pi radians); result Q15, +1.0 delivered as
 * 0x7FFF. */
int16_t sin_q15(int16_t x, const sin_coefs_q15 *k);
int16_t cos_q15(int16_t x, const sin_coefs_q15 *k);

#ifdef __cplusplus
}
#endif

#endif
