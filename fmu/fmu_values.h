/* What both units share: the variables' value references, the output computed from the input,
 * and the exact carry of a single-precision value in a double (FMI 2.0 has only Real). */
#ifndef QUILLET_FMU_FMU_VALUES_H
#define QUILLET_FMU_FMU_VALUES_H

#include <stdint.h>
#include <string.h>

#include "Quillet.h"

/* As modelDescription.xml lists them. */
enum { QUILLET_VR_U = 1, QUILLET_VR_Y = 2 };

static inline uint32_t fmu_float_bits(float f) {
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

static inline float fmu_bits_float(uint32_t b) {
    float f;
    memcpy(&f, &b, sizeof f);
    return f;
}

/* Every float is a double; a NaN keeps its sign and its payload (the float's 23 fraction bits
 * become the double's top ones), so even a signalling NaN crosses unchanged. */
static inline double fmu_float_to_double(float f) {
    const uint32_t b = fmu_float_bits(f);
    if ((b & 0x7f800000u) == 0x7f800000u && (b & 0x007fffffu) != 0) {
        const uint64_t d = ((uint64_t)(b >> 31) << 63) | ((uint64_t)0x7ff << 52) |
                           ((uint64_t)(b & 0x007fffffu) << 29);
        double out;
        memcpy(&out, &d, sizeof out);
        return out;
    }
    return (double)f;
}

/* The inverse of fmu_float_to_double for every double it makes; another number is rounded to
 * the nearest float, another NaN keeps its sign and the top of its payload (and stays a NaN). */
static inline float fmu_double_to_float(double v) {
    uint64_t d;
    memcpy(&d, &v, sizeof d);
    if ((d & 0x7ff0000000000000ull) == 0x7ff0000000000000ull && (d & 0x000fffffffffffffull) != 0) {
        uint32_t fraction = (uint32_t)((d >> 29) & 0x007fffffu);
        if (fraction == 0) fraction = 0x00400000u;
        return fmu_bits_float((uint32_t)(d >> 63) << 31 | 0x7f800000u | fraction);
    }
    return (float)v;
}

#endif
