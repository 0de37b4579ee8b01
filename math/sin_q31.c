#include "q31_primitives.h"
#include "sin_cos.h"

/* sin(x*pi) for a Q31 angle x (the int32 range is one turn); result Q31.
 * The angle is doubled (quarter turns, wrapping) and folded to b = -u with
 * u in [0, 1]; the polynomial in u^2 runs on truncating, non-saturating
 * multiply-accumulates, is multiplied by b (truncating) and doubled with
 * saturation, giving -|sin|; for x > 0 the saturating negation makes it
 * positive, so +1.0 comes out as 0x7FFFFFFF. Integer arithmetic only. */
int32_t sin_q31(int32_t x, const sin_coefs_q31 *k) {
    int32_t y = q31_shl(x, 1);
    int32_t b = q31_neg(q31_abs(y));
    int32_t z = q31_mul_sat(b, b);
    int32_t p = q31_mac(k->k1, k->k0, z);
    p = q31_mac(k->k2, p, z);
    p = q31_mac(k->k3, p, z);
    p = q31_mac(k->k4, p, z);
    int32_t r = q31_shl_sat(q31_mul(p, b), 1);
    return x > 0 ? q31_neg_sat(r) : r;
}
