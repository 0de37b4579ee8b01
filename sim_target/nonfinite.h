/* IEEE 754 infinities and NaNs of the model code, in double and single precision.
 *
 * The six constants are zero until initNonFinite first runs and fixed afterwards. */
#ifndef QUILLET_SIM_TARGET_NONFINITE_H
#define QUILLET_SIM_TARGET_NONFINITE_H

#include <stdbool.h>
#include <stddef.h>

#include "model_names.h"

#ifdef __cplusplus
extern "C" {
#endif

extern double infDouble;      /* 0x7FF0000000000000 */
extern double minusInfDouble; /* 0xFFF0000000000000 */
extern double nanDouble;      /* 0xFFF8000000000000, quiet NaN with the sign bit set */
extern float infSingle;       /* 0x7F800000 */
extern float minusInfSingle;  /* 0xFF800000 */
extern float nanSingle;       /* 0xFFC00000, quiet NaN with the sign bit set */

/* Sets the six constants. realSize is the size of the model's real type in bytes; the values
 * do not depend on it. */
void initNonFinite(size_t realSize);

double buildInfDouble(void);
double buildMinusInfDouble(void);
double buildNaNDouble(void);
float buildInfSingle(void);
float buildMinusInfSingle(void);
float buildNaNSingle(void);

/* True when value equals infDouble or minusInfDouble (ordered comparisons: NaN gives false). */
bool isInfDouble(double value);
bool isInfSingle(float value);
/* True when value does not compare equal to itself. */
bool isNaNDouble(double value);
bool isNaNSingle(float value);

#ifdef __cplusplus
}
#endif

#endif
