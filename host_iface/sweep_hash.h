/* The hash of a block of outputs in an on-target sweep, computed the same way by the target's
 * sweep program and by qsim on the host: FNV-1a over 32-bit words, one word per output bit
 * pattern in input order, starting from the FNV-1a 64-bit offset basis.
 * Each step (xor with the word, then multiply by an odd constant modulo 2^64) is a bijection of
 * the state for a fixed word, so two blocks that differ in exactly one output always hash
 * differently; other differences collide with a chance of about 2^-64. */
#ifndef QUILLET_HOST_IFACE_SWEEP_HASH_H
#define QUILLET_HOST_IFACE_SWEEP_HASH_H

#include <stdint.h>

/* Inputs per block: the sweep reports one hash per block. */
#define SWEEP_BLOCK_INPUTS 65536u

#define SWEEP_HASH_START UINT64_C(0xcbf29ce484222325)
#define SWEEP_HASH_PRIME UINT64_C(0x100000001b3)

static inline uint64_t sweep_hash_add(uint64_t hash, uint32_t output_bits) {
    return (hash ^ output_bits) * SWEEP_HASH_PRIME;
}

#endif
