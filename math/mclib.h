/* The whole math library: fractional primitives and sine/cosine routines. */
#ifndef QUILLET_MATH_MCLIB_H
#define QUILLET_MATH_MCLIB_H

#include "float_primitives.h"
#include "q15_primitives.h"
#include "q31_primitives.h"
#include "sin_cos.h"
#include "sin_cos_float_inline.h"

#endif
