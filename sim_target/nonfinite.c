/* Non-finite constants built from their bit patterns.
 *
 * The patterns go through memcpy, never through a pointer cast, so that no object is read
 * through an lvalue of another type. */
#include "nonfinite.h"

#include <stdint.h>
#include <string.h>

double infDouble;
double minusInfDouble;
double nanDouble;
float infSingle;
float minusInfSingle;
float nanSingle;

/* A double from its high and low 32-bit words, laid out little-endian (low word first). */
static double doubleFromWords(uint32_t high, uint32_t low) {
    const uint32_t words[2] = {low, high};
    double value;
    memcpy(&value, words, sizeof value);
    return value;
}

static float singleFromBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

double buildInfDouble(void) { return doubleFromWords(0x7FF00000u, 0u); }
double buildMinusInfDouble(void) { return doubleFromWords(0xFFF00000u, 0u); }
double buildNaNDouble(void) { return doubleFromWords(0xFFF80000u, 0u); }
float buildInfSingle(void) { return singleFromBits(0x7F800000u); }
float buildMinusInfSingle(void) { return singleFromBits(0xFF800000u); }
float buildNaNSingle(void) { return singleFromBits(0xFFC00000u); }

void initNonFinite(size_t realSize) {
    (void)realSize;
    nanDouble = buildNaNDouble();
    nanSingle = buildNaNSingle();
    infDouble = buildInfDouble();
    infSingle = buildInfSingle();
    minusInfDouble = buildMinusInfDouble();
    minusInfSingle = buildMinusInfSingle();
}

bool isInfDouble(double value) { return value == infDouble || value == minusInfDouble; }
bool isInfSingle(float value) { return value == infSingle || value == minusInfSingle; }
bool isNaNDouble(double value) { return value != value; }
bool isNaNSingle(float value) { return value != value; }
