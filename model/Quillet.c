#include "Quillet.h"

/* The model has no states and no parameters: initialising clears the
 * output only. */
void Quillet_initialize(void) { y = 0.0f; }

void Quillet_output(const float *in, float *out) { custom_block_outputs(in, out); }
