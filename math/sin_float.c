#include "sin_float_poly.h"

/* sin(x), x in radians, meant for [-pi, pi]; single precision.
 * |x| < 2^-13 returns x bit for bit (zeros keep their sign). Above pi/2 the
 * magnitude is folded once to (pi - |x|) - 8.742041e-8, each step rounded.
 * The polynomial is odd, so the sign is restored at the end. NaN matches no
 * comparison and comes through the polynomial as NaN.
 * Written as selects rather than branches: the results are the same and the
 * routine does not pay for mispredicted branches on random angles. */
float sin_float(float x, const sin_coefs_float *k)
{
    float a = float_abs(x);
    float folded = float_sub(float_sub(SIN_FLOAT_PI, a), SIN_FLOAT_PI_EXCESS);
    float r = sin_float_poly(a > SIN_FLOAT_HALF_PI ? folded : a, k);
    r = x < 0.0f ? float_neg(r) : r;
    return a < SIN_FLOAT_SMALL ? x : r;
}
