/* The batch entry of the custom output function (host tools only): the x86-64 kernel of
 * custom_output_x86.h (its comment says why each step gives the same bits) widened to eight
 * inputs, each float_mac one fused multiply-add on four doubles between the same conversions,
 * the selects as masks; what is left over and every processor without AVX2 and FMA go through
 * custom_output_fcn one input at a time. */
#include <string.h>

#include "Quillet.h"
#include "custom_output_paths.h"

static int batch_uses_avx2(void);

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "custom_output_x86.h"

/* The float polynomial on four lanes held as doubles: the single-precision steps (z = a*a,
 * p = z*p) in single precision, each float_mac fused in double and rounded to single. */
CUSTOM_OUTPUT_TARGET_V3 static inline __m128 batch_poly4(__m128 a) {
    const __m256d k0 = _mm256_set1_pd(SIN_COEFS_FLOAT_DEFAULT_K0);
    const __m256d k1 = _mm256_set1_pd(SIN_COEFS_FLOAT_DEFAULT_K1);
    const __m256d k2 = _mm256_set1_pd(SIN_COEFS_FLOAT_DEFAULT_K2);
    __m128 z = _mm_mul_ps(a, a);
    __m256d zd = _mm256_cvtps_pd(z);
    __m128 p = _mm256_cvtpd_ps(_mm256_fmadd_pd(zd, k0, k1));
    p = _mm256_cvtpd_ps(_mm256_fmadd_pd(_mm256_cvtps_pd(p), zd, k2));
    p = _mm_mul_ps(z, p);
    __m256d ad = _mm256_cvtps_pd(a);
    return _mm256_cvtpd_ps(_mm256_fmadd_pd(ad, _mm256_cvtps_pd(p), ad));
}

CUSTOM_OUTPUT_TARGET_V3 static inline __m256 batch_poly8(__m256 a) {
    __m128 low = batch_poly4(_mm256_castps256_ps128(a));
    __m128 high = batch_poly4(_mm256_extractf128_ps(a, 1));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

CUSTOM_OUTPUT_TARGET_V3 static void batch_avx2(const float *in, float *out, size_t n) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(in + i);
        const __m256 a = _mm256_andnot_ps(sign, x);
        const __m256 small = _mm256_cmp_ps(a, _mm256_set1_ps(SIN_FLOAT_SMALL), _CMP_LT_OQ);
        const __m256 folded = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(SIN_FLOAT_PI), a),
                                            _mm256_set1_ps(SIN_FLOAT_PI_EXCESS));
        const __m256 fold = _mm256_cmp_ps(a, _mm256_set1_ps(SIN_FLOAT_HALF_PI), _CMP_GT_OQ);
        const __m256 sin_angle = _mm256_blendv_ps(_mm256_andnot_ps(small, a), folded, fold);
        const __m256 cos_angle = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(SIN_FLOAT_HALF_PI), a),
                                               _mm256_set1_ps(SIN_FLOAT_HALF_PI_EXCESS));
        const __m256 u_sign = _mm256_and_ps(x, sign);
        __m256 s = _mm256_xor_ps(batch_poly8(sin_angle), u_sign);
        s = _mm256_blendv_ps(s, x, small);
        __m256 c = batch_poly8(cos_angle);
        c = _mm256_xor_ps(c, _mm256_and_ps(u_sign, _mm256_cmp_ps(x, x, _CMP_UNORD_Q)));
        s = _mm256_add_ps(s, s);
        c = _mm256_add_ps(c, c);
        /* 2c + 2s, the cosine's NaN when both are NaN, as in the scalar function. */
        __asm__("vaddps %1, %0, %0" : "+x"(c) : "x"(s));
        _mm256_storeu_ps(out + i, c);
    }
    for (; i < n; ++i) out[i] = custom_output_fcn(in[i]);
}

/* Whether the scalar function runs the x86-64-v3 path, looked up once (the path is chosen
 * at load time and fixed). */
static int batch_uses_avx2(void) {
    static int known; /* 0 not yet looked up, 1 yes, 2 no */
    int state = __atomic_load_n(&known, __ATOMIC_RELAXED);
    if (state == 0) {
        state = strcmp(custom_output_fcn_path_name(), "x86-64-v3") == 0 ? 1 : 2;
        __atomic_store_n(&known, state, __ATOMIC_RELAXED);
    }
    return state == 1;
}
#else
static int batch_uses_avx2(void) { return 0; }
#endif

void custom_output_fcn_batch(const float *in, float *out, size_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (batch_uses_avx2()) {
        batch_avx2(in, out, n);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i) out[i] = custom_output_fcn(in[i]);
}

const char *custom_output_fcn_batch_path_name(void) {
    return batch_uses_avx2() ? "avx2" : custom_output_fcn_path_name();
}
