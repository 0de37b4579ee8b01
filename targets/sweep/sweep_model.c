/*
 * Gives the sweep program a linkable entry to the inline wrapper.
 */
#include "sweep_model.h"

uint32_t sweep_output_bits(uint32_t input_bits) { return sweep_model_bits(input_bits); }
