/* Where the planted sweep model (planted_sweep_model.c) differs from the model. */
#ifndef QUILLET_PLANTED_INPUTS_H
#define QUILLET_PLANTED_INPUTS_H

#define PLANTED_VALUE_INPUT 0x3f800000u /* 1.0f: the last bit of the output flipped */
#define PLANTED_NAN_INPUT 0x7fc01234u   /* a quiet NaN: the output NaN's sign flipped */
/* A stretch of 23.5 blocks, from the middle of one (values 2.0 to 2.375), whose outputs all have
 * their last bit flipped: more adjacent differing blocks than one narrowing run takes. */
#define PLANTED_RUN_FIRST 0x40008000u
#define PLANTED_RUN_LAST 0x4017ffffu

#endif
