/* The model of the scripted application: its output is its input, bit for bit, so that a test
 * knows every step's answer. */
#include <string.h>

#include "Quillet.h"

float u;
float y;

void Quillet_initialize(void) { y = 0.0f; }

void Quillet_output(const float *in, float *out) { memcpy(out, in, sizeof *out); }
