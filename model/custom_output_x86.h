/* The custom output function for x86-64, both polynomials in one register.
 *
 * The sine and the cosine end in the same polynomial, so their two reduced angles go into lanes
 * 0 and 1 of one SSE register and one sequence of instructions evaluates both: every float_mac
 * of the math library becomes one two-lane double operation between two conversions, exactly
 * as the scalar code rounds (to double for the product and sum, once to single after each
 * step). The selects are masks, not branches:
 *   - the sine's fold (|u| > pi/2) and sign (u < 0) selects depend on the sign and size of
 *     random angles, which a branch predictor cannot learn. Against glibc's 2*sinf + 2*cosf on
 *     2^20 angles (bench/math, load average 50): the plain C form, where the compiler makes
 *     both selects branches, costs 1.49x on random angles and 1.41x on ascending ones; the
 *     same with FMA cost about 1.2x and 1.0x (an experiment); this kernel with masks costs
 *     0.53x and 0.81x with FMA, 0.76x and 1.18x without. The masks win on random angles and
 *     lose nothing where the branches are predicted, so x86-64 uses them on both paths; the
 *     plain C form keeps the compiler's choice on other targets;
 *   - the small-argument select (|u| < 2^-13) is a mask too; it also zeroes the sine's angle,
 *     so that no subnormal square is ever formed (those cost about 3x an ordinary input, and a
 *     quarter of all bit patterns would form one).
 * |u| is taken by clearing the sign bit, which differs from float_abs only for -0.0 and NaN:
 * -0.0 gives the same angles as +0.0 (and the small select returns u itself), and a NaN's sign
 * is put back at the end, on both lanes, from u's sign bit (a NaN passes through every step
 * with its payload). The cosine's angle pi/2 - |u| is formed from the same |u|: for u < 0 it
 * is pi/2 - (-u), which IEEE subtraction defines as pi/2 + u, the cosine's own first step.
 * The caller supplies the multiply-add (fused where the processor has it), the select and the
 * final sum (their encodings), so that each code path is this one function compiled for its
 * processor. */
#ifndef QUILLET_MODEL_CUSTOM_OUTPUT_X86_H
#define QUILLET_MODEL_CUSTOM_OUTPUT_X86_H

#include <immintrin.h>

#include "sin_cos.h"
#include "sin_cos_float_inline.h"

/* a + b*c on two doubles, rounded once to double. */
typedef __m128d (*custom_output_mac2)(__m128d a, __m128d b, __m128d c);
/* mask ? if_set : if_clear, lane by lane (the mask lanes all ones or all zeros). */
typedef __m128 (*custom_output_select)(__m128 mask, __m128 if_set, __m128 if_clear);
/* first + second in single precision, first's NaN when both are NaN. */
typedef float (*custom_output_add)(float first, float second);

/* Always inlined: each code path is this code compiled into its own function for its processor
 * (a compiler may otherwise keep one baseline copy and call the multiply-add through its
 * pointer). */
#define CUSTOM_OUTPUT_X86_INLINE static inline __attribute__((always_inline))

/* The x86-64-v3 code (the scalar path and the batch entry) needs AVX2 and FMA, the
 * floating-point part of x86-64-v3: compiled for exactly these, and chosen where the processor
 * has both. */
#define CUSTOM_OUTPUT_TARGET_V3 __attribute__((target("avx2,fma")))

CUSTOM_OUTPUT_X86_INLINE __m128 custom_output_x86_bitselect(__m128 mask, __m128 if_set,
                                                            __m128 if_clear) {
    return _mm_or_ps(_mm_and_ps(mask, if_set), _mm_andnot_ps(mask, if_clear));
}

/* The float polynomial of the math library with its default coefficients on each lane:
 * z = a*a; p = k1 + z*k0; p = k2 + p*z; p = z*p; a + a*p, every step rounded to single. */
CUSTOM_OUTPUT_X86_INLINE __m128 custom_output_x86_poly(__m128 a, custom_output_mac2 mac) {
    const __m128d k0 = _mm_set1_pd(SIN_COEFS_FLOAT_DEFAULT_K0);
    const __m128d k1 = _mm_set1_pd(SIN_COEFS_FLOAT_DEFAULT_K1);
    const __m128d k2 = _mm_set1_pd(SIN_COEFS_FLOAT_DEFAULT_K2);
    __m128 z = _mm_mul_ps(a, a);
    __m128d zd = _mm_cvtps_pd(z);
    __m128 p = _mm_cvtpd_ps(mac(k1, zd, k0));
    p = _mm_cvtpd_ps(mac(k2, _mm_cvtps_pd(p), zd));
    p = _mm_mul_ps(z, p);
    __m128d ad = _mm_cvtps_pd(a);
    return _mm_cvtpd_ps(mac(ad, ad, _mm_cvtps_pd(p)));
}

CUSTOM_OUTPUT_X86_INLINE float custom_output_x86(float input, custom_output_mac2 mac,
                                                 custom_output_select select,
                                                 custom_output_add add) {
    const __m128 lane0 = _mm_castsi128_ps(_mm_cvtsi32_si128(-1));
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 x = _mm_set1_ps(input);
    const __m128 a = _mm_andnot_ps(sign, x);
    const __m128 small = _mm_cmplt_ps(a, _mm_set1_ps(SIN_FLOAT_SMALL));
    const __m128 folded =
        _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(SIN_FLOAT_PI), a), _mm_set1_ps(SIN_FLOAT_PI_EXCESS));
    const __m128 sin_angle =
        select(_mm_cmpgt_ps(a, _mm_set1_ps(SIN_FLOAT_HALF_PI)), folded, _mm_andnot_ps(small, a));
    const __m128 cos_angle = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(SIN_FLOAT_HALF_PI), a),
                                        _mm_set1_ps(SIN_FLOAT_HALF_PI_EXCESS));
    /* Lane 0 the sine, lane 1 the cosine. */
    __m128 r = custom_output_x86_poly(_mm_unpacklo_ps(sin_angle, cos_angle), mac);
    /* u's sign: onto the sine (the odd polynomial's sign step), and onto the cosine of a NaN. */
    const __m128 flip = _mm_and_ps(_mm_and_ps(x, sign), _mm_or_ps(lane0, _mm_cmpunord_ps(x, x)));
    r = _mm_xor_ps(r, flip);
    r = select(_mm_and_ps(small, lane0), x, r);
    r = _mm_add_ps(r, r); /* 2*s, 2*c: doubling is exact, so this is the product's bits */
    const float two_s = _mm_cvtss_f32(r);
    const float two_c = _mm_cvtss_f32(_mm_shuffle_ps(r, r, 1));
    return add(two_c, two_s);
}

#endif
