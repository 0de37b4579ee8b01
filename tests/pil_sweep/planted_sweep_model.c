/* A test-only sweep model: the model's output everywhere but at planted inputs, where the
 * target "computes" something else: at PLANTED_VALUE_INPUT (1.0f) the last bit of the output is
 * flipped (a difference in value), at PLANTED_NAN_INPUT (a quiet NaN, whose output is a NaN) the
 * output's sign is flipped (a NaN-only difference), and over PLANTED_RUN_FIRST..PLANTED_RUN_LAST
 * the last bit of every output is flipped. */
#include "planted_inputs.h"
#include "sweep_model.h"

uint32_t sweep_output_bits(uint32_t input_bits) {
    uint32_t bits = sweep_model_bits(input_bits);
    if (input_bits == PLANTED_VALUE_INPUT) bits ^= 1u;
    if (input_bits >= PLANTED_RUN_FIRST && input_bits <= PLANTED_RUN_LAST) bits ^= 1u;
    if (input_bits == PLANTED_NAN_INPUT) bits ^= 0x80000000u;
    return bits;
}
