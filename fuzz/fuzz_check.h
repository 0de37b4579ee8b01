/* Checks inside fuzz harnesses: a broken invariant prints what failed and aborts, which
 * libFuzzer records as a crash (and the replay driver as a failed test). */
#ifndef QUILLET_FUZZ_FUZZ_CHECK_H
#define QUILLET_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                             \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                 \
            std::fputc('\n', stderr);                                                          \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

#endif
