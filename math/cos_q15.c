#include "q15_primitives.h"
#include "sin_cos.h"

/* cos(x*pi) for a Q15 angle x; result Q15. The sine of x + 0x4000 (a quarter
 * turn added with wrapping to 16 bits). */
int16_t cos_q15(int16_t x, const sin_coefs_q15 *k) { return sin_q15(q15_add(x, 0x4000), k); }
