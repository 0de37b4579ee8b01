#include "sin_cos.h"

/* Float coefficients as hex literals (sin_cos.h), so that each field holds exactly the bit
 * pattern noted beside it. */
const sin_coefs_float SIN_COEFS_FLOAT_DEFAULT = {
    .k0 = SIN_COEFS_FLOAT_DEFAULT_K0,
    .k1 = SIN_COEFS_FLOAT_DEFAULT_K1,
    .k2 = SIN_COEFS_FLOAT_DEFAULT_K2,
};

/* Half the coefficients of sin(pi/2*u) in Q31. */
const sin_coefs_q31 SIN_COEFS_Q31_DEFAULT = {
    .k0 = 188656,     /* 0x0002E0F0 */
    .k1 = -5026995,   /* 0xFFB34B4D */
    .k2 = 85557806,   /* 0x0519822E */
    .k3 = -693608168, /* 0xD6A86118 */
    .k4 = 1686634013, /* 0x6487FE1D, about pi/4 */
};

/* Coefficients of sin(pi/2*u) in Q15, the one of u less one. */
const sin_coefs_q15 SIN_COEFS_Q15_DEFAULT = {
    .k0 = -142,   /* 0xFF72 */
    .k1 = 2604,   /* 0x0A2C */
    .k2 = -21165, /* 0xAD53 */
    .k3 = 18704,  /* 0x4910 */
};
