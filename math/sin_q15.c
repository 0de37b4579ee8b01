#include "q15_primitives.h"
#include "sin_cos.h"

/* sin(x*pi) for a Q15 angle x (the int16 range is one turn); result Q15.
 * The angle is doubled (wrapping) and folded to b = -u, u in [0, 1]; the
 * polynomial in u^2 runs on the wrapping q15_mac, and b*(1 + p) is formed as
 * q15_mul_sat(p, b) + b with saturation; for x > 0 the saturating negation
 * makes the result positive, so +1.0 comes out as 0x7FFF. */
int16_t sin_q15(int16_t x, const sin_coefs_q15 *k) {
    int16_t y = q15_shl(x, 1);
    int16_t b = q15_neg(q15_abs(y));
    int16_t z = q15_mul_sat(b, b);
    int16_t p = q15_mac(k->k1, k->k0, z);
    p = q15_mac(k->k2, p, z);
    p = q15_mac(k->k3, p, z);
    int16_t r = q15_add_sat(q15_mul_sat(p, b), b);
    return x > 0 ? q15_neg_sat(r) : r;
}
