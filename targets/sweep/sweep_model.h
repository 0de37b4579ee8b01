/* The function a sweep program sweeps: the model's custom output function in the program's own
 * copy of the model code (a test build links a planted variant instead). */
#ifndef QUILLET_SWEEP_MODEL_H
#define QUILLET_SWEEP_MODEL_H

#include <stdint.h>
#include <string.h>

#include "Quillet.h"

/* The output's bit pattern for the input's bit pattern (sweep_model.c, or a test's variant). */
uint32_t sweep_output_bits(uint32_t input_bits);

/* custom_output_fcn on bit patterns. */
static inline uint32_t sweep_model_bits(uint32_t input_bits) {
    float in;
    memcpy(&in, &input_bits, sizeof in);
    const float out = custom_output_fcn(in);
    uint32_t bits;
    memcpy(&bits, &out, sizeof bits);
    return bits;
}

#endif
