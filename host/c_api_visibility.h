/* Included first in every source of the host library (a forced include): the C functions the
 * plug-ins call resolve from this library at dlopen time, so their declarations carry default
 * visibility while everything else in the library stays hidden unless marked QSIM_API. */
#ifndef QUILLET_HOST_C_API_VISIBILITY_H
#define QUILLET_HOST_C_API_VISIBILITY_H

#pragma GCC visibility push(default)
#include "mex.h"
#include "slmr.h"
#pragma GCC visibility pop

#endif
