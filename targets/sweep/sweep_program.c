/* Quillet_sweep: the target side of an on-target sweep. It runs a range of input bit patterns
 * through the target's own copy of the model code and writes, on standard output, one line per
 * block (blocks are the aligned runs of SWEEP_BLOCK_INPUTS bit patterns, cut to the range):
 *     Quillet_sweep hashes FIRST LAST    "<first> <count> <hash>" per block
 *     Quillet_sweep outputs FIRST LAST   "<output bits>" per input
 * and "end" after the last line, so that a reader can tell a whole answer from a cut one.
 * FIRST and LAST are bit patterns in hexadecimal (1 to 8 digits, no prefix), FIRST <= LAST;
 * every number written is hexadecimal, the count decimal. Usage errors: a message on standard
 * error and exit status 2. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "sweep_hash.h"
#include "sweep_model.h"

static const char kUsage[] =
    "usage: Quillet_sweep hashes|outputs FIRST LAST   (bit patterns in hex, FIRST <= LAST)\n";

static int usage(const char *problem, const char *value) {
    fprintf(stderr, "Quillet_sweep: %s '%s'\n%s", problem, value, kUsage);
    return 2;
}

/* 1 to 8 hexadecimal digits, nothing else. */
static int parse_bits(const char *text, uint32_t *bits) {
    size_t n = strlen(text);
    if (n == 0 || n > 8) return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = (uint32_t)(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = (uint32_t)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = (uint32_t)(c - 'A' + 10);
        else
            return 0;
        value = value << 4 | digit;
    }
    *bits = value;
    return 1;
}

/* The last bit pattern of the block that holds first, cut to last. */
static uint32_t block_end(uint32_t first, uint32_t last) {
    const uint32_t end = first | (SWEEP_BLOCK_INPUTS - 1u);
    return end < last ? end : last;
}

static void write_hashes(uint32_t first, uint32_t last) {
    for (;;) {
        const uint32_t end = block_end(first, last);
        uint64_t hash = SWEEP_HASH_START;
        for (uint32_t bits = first;; ++bits) {
            hash = sweep_hash_add(hash, sweep_output_bits(bits));
            if (bits == end) break;
        }
        /* Two halves: the C library of a small target may print no 64-bit numbers. */
        printf("%08lx %lu %08lx%08lx\n", (unsigned long)first, (unsigned long)(end - first) + 1ul,
               (unsigned long)(hash >> 32), (unsigned long)(hash & 0xffffffffu));
        fflush(stdout);
        if (end == last) break;
        first = end + 1u;
    }
}

static void write_outputs(uint32_t first, uint32_t last) {
    for (uint32_t bits = first;; ++bits) {
        printf("%08lx\n", (unsigned long)sweep_output_bits(bits));
        if (bits == last) break;
    }
}

int main(int argc, char *argv[]) {
    if (argc != 4) {
        fprintf(stderr, "Quillet_sweep: needs 3 arguments (request, FIRST, LAST), got %d\n%s",
                argc > 0 ? argc - 1 : 0, kUsage);
        return 2;
    }
    uint32_t first, last;
    if (!parse_bits(argv[2], &first)) return usage("FIRST is not a bit pattern in hex:", argv[2]);
    if (!parse_bits(argv[3], &last)) return usage("LAST is not a bit pattern in hex:", argv[3]);
    if (first > last) return usage("FIRST is above LAST:", argv[2]);
    if (strcmp(argv[1], "hashes") == 0)
        write_hashes(first, last);
    else if (strcmp(argv[1], "outputs") == 0)
        write_outputs(first, last);
    else
        return usage("unknown request", argv[1]);
    puts("end");
    return fflush(stdout) == 0 ? 0 : 1;
}
