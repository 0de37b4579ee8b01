#include "q31_primitives.h"
#include "sin_cos.h"

/* cos(x*pi) for a Q31 angle x; result Q31. The sine of x + 0x40000000
 * (a quarter turn added with wrapping), so cos_q31(x) == sin_q31(x + pi/2)
 * bit for bit. */
int32_t cos_q31(int32_t x, const sin_coefs_q31 *k) { return sin_q31(q31_add(x, 0x40000000), k); }
