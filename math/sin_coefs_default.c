#include "sin_cos.h"

/* Float coefficients as hex literals, so that each field holds exactly the
 * bit pattern noted beside it. */
const sin_coefs_float SIN_COEFS_FLOAT_DEFAULT = {
    .k0 = -0x1.83b972p-13f, /* 0xB941DCB9, -1.8488140e-4 */
    .k1 = 0x1.105d44p-7f,   /* 0x3C082EA2,  8.3118994e-3 */
    .k2 = -0x1.554f8p-3f,   /* 0xBE2AA7C0, -0.16665554   */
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
