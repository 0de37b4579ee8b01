#include "sin_float_poly.h"

/* cos(x), x in radians, meant for [-pi, pi]; single precision.
 * The sine polynomial at pi/2 - |x|, formed as (x + pi/2) - 4.3710205e-8 for
 * x < 0 and (pi/2 - x) - 4.3710205e-8 otherwise, each step rounded. No
 * small-argument shortcut and no sign step; NaN gives NaN. */
float cos_float(float x, const sin_coefs_float *k)
{
    float neg = float_add(x, SIN_FLOAT_HALF_PI);
    float pos = float_sub(SIN_FLOAT_HALF_PI, x);
    float a = float_sub(x < 0.0f ? neg : pos, SIN_FLOAT_HALF_PI_EXCESS);
    return sin_float_poly(a, k);
}
