/* The polynomial shared by sin_float and cos_float (internal header). */
#ifndef QUILLET_SIN_FLOAT_POLY_H
#define QUILLET_SIN_FLOAT_POLY_H

#include "float_primitives.h"
#include "sin_cos.h"

#define SIN_FLOAT_HALF_PI 0x1.921fb6p+0f        /* 1.5707964f,   0x3FC90FDB */
#define SIN_FLOAT_PI 0x1.921fb6p+1f             /* 3.1415927f,   0x40490FDB */
#define SIN_FLOAT_HALF_PI_EXCESS 0x1.7777c2p-25f /* 4.3710205e-8f, 0x333BBBE1 */
#define SIN_FLOAT_PI_EXCESS 0x1.7777c2p-24f     /* 8.742041e-8f, 0x33BBBBE1 */
#define SIN_FLOAT_SMALL 0x1p-13f                /* 2^-13,        0x39000000 */

/* a + k2*a^3 + k1*a^5 + k0*a^7 by Horner in z = a*a; the operand order of
 * every step is fixed because it decides the roundings. */
static inline float sin_float_poly(float a, const sin_coefs_float *k)
{
    float z = float_mul(a, a);
    float p = float_mac(k->k1, z, k->k0);
    p = float_mac(k->k2, p, z);
    p = float_mul(z, p);
    return float_mac(a, a, p);
}

#endif
