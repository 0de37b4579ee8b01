/* The conversion chains of custom_output_batch.c's batch_poly4, with each multiply-add and
 * multiply replaced by a bit operation (one cycle, no rounding): z and p go to double and
 * back exactly where the batch entry converts them. */
#include "batch_conversion_floor.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "custom_output_x86.h"

/* Hides a value from the optimiser, which would otherwise see that float -> double -> float
 * gives the float back, or that two conversions of one value are the same, and drop the
 * conversions this code is here to measure. */
#define OPAQUE(v) __asm__ volatile("" : "+x"(v))

CUSTOM_OUTPUT_TARGET_V3 static inline __m256d to_double(__m128 v) {
    OPAQUE(v);
    __m256d d = _mm256_cvtps_pd(v);
    OPAQUE(d);
    return d;
}

CUSTOM_OUTPUT_TARGET_V3 static inline __m128 to_float(__m256d v) {
    OPAQUE(v);
    __m128 f = _mm256_cvtpd_ps(v);
    OPAQUE(f);
    return f;
}

CUSTOM_OUTPUT_TARGET_V3 static inline __m128 conversions4(__m128 a) {
    __m256d zd = to_double(a);
    __m128 p = to_float(zd);
    p = to_float(_mm256_or_pd(to_double(p), zd));
    __m256d ad = to_double(a);
    return to_float(_mm256_or_pd(ad, to_double(p)));
}

CUSTOM_OUTPUT_TARGET_V3 static void conversions_avx2(const float *in, float *out, size_t n) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(in + i);
        const __m128 low = _mm256_castps256_ps128(x), high = _mm256_extractf128_ps(x, 1);
        /* The sine's and the cosine's polynomial (their angles differ: here by a sign flip),
         * each on both halves, as the batch entry evaluates them. */
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 s = _mm_or_ps(conversions4(low), conversions4(high));
        const __m128 c =
            _mm_or_ps(conversions4(_mm_xor_ps(low, sign)), conversions4(_mm_xor_ps(high, sign)));
        _mm256_storeu_ps(out + i, _mm256_insertf128_ps(_mm256_castps128_ps256(s), c, 1));
    }
}

int batch_conversion_floor_available(void) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void batch_conversion_floor(const float *in, float *out, size_t n) { conversions_avx2(in, out, n); }
#else
int batch_conversion_floor_available(void) { return 0; }
void batch_conversion_floor(const float *in, float *out, size_t n) {
    (void)in;
    (void)out;
    (void)n;
}
#endif
