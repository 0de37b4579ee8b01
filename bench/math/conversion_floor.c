/* The conversion chains of custom_output_batch.c's batch_poly4 and of the scalar x86-64-v3
 * path's polynomial (custom_output_x86.h), with each multiply-add and multiply replaced by a
 * bit operation (one cycle, no rounding): values go to double and back exactly where those
 * convert them. */
#include "conversion_floor.h"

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

/* The scalar path's chain: three float_macs' round trips through double, six conversions. */
CUSTOM_OUTPUT_TARGET_V3 static float conversions_chain(float u) {
    __m128 v = _mm_set_ss(u);
    for (int mac = 0; mac < 3; ++mac) {
        OPAQUE(v);
        __m128d d = _mm_cvtps_pd(v);
        OPAQUE(d);
        v = _mm_cvtpd_ps(_mm_or_pd(d, _mm_castps_pd(v)));
    }
    return _mm_cvtss_f32(v);
}

int conversion_floor_available(void) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void batch_conversion_floor(const float *in, float *out, size_t n) { conversions_avx2(in, out, n); }

float chained_conversion_floor(float u) { return conversions_chain(u); }
#else
int conversion_floor_available(void) { return 0; }
void batch_conversion_floor(const float *in, float *out, size_t n) {
    (void)in;
    (void)out;
    (void)n;
}
float chained_conversion_floor(float u) { return u; }
#endif
