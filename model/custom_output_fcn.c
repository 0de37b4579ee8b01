/* The custom output function and the block wrapper behind the model's output entry.
 *
 * On x86-64 the function has two code paths, chosen once when the code is loaded: the
 * baseline (SSE2, a multiply and an add for each float_mac) and x86-64-v3 (its AVX2 and FMA,
 * one fused multiply-add for each), both the kernel of custom_output_x86.h. Other targets compile
 * the plain C form, whose float_mac fuses where the target has a hardware FMA. All give the
 * same bits for every input; the exhaustive sweep shows it for each path.
 * Built with QUILLET_MODEL_BASELINE_ONLY, the deliverables' x86-64 copies have the baseline
 * path only (the tools' copy keeps both, to compare them with).
 * Built with QUILLET_MODEL_TOOLS (the host tools' copy, never a deliverable), the paths can be
 * named, and the environment variable QUILLET_MODEL_DISPATCH ("portable", "baseline",
 * "x86-64-v3") forces one of them, so that a sweep can hold each path against the others. */
#include "Quillet.h"
#include "custom_output_portable.h"

#if defined(QUILLET_MODEL_TOOLS)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "custom_output_paths.h"
#endif

void custom_block_outputs(const float *in, float *out) { *out = custom_output_fcn(*in); }

#if defined(__x86_64__) && defined(__GNUC__)
#define CUSTOM_OUTPUT_X86 1
#endif

#if !defined(CUSTOM_OUTPUT_X86) || defined(QUILLET_MODEL_TOOLS)
static float custom_output_plain(float input) { return custom_output_portable(input); }
#endif

#if defined(CUSTOM_OUTPUT_X86)
#include "custom_output_x86.h"

static inline __m128d mac2_mul_add(__m128d a, __m128d b, __m128d c) {
    return _mm_add_pd(a, _mm_mul_pd(b, c));
}

static inline float add_sse(float first, float second) { return custom_output_sum(first, second); }

static float custom_output_baseline(float input) {
    return custom_output_x86(input, mac2_mul_add, custom_output_x86_bitselect, add_sse);
}
#define CUSTOM_OUTPUT_DEFAULT custom_output_baseline

#if !defined(QUILLET_MODEL_BASELINE_ONLY) || defined(QUILLET_MODEL_TOOLS)
#define CUSTOM_OUTPUT_HAS_V3 1
/* Two names every compiler's __builtin_cpu_supports knows. */
static int cpu_has_avx2_fma(void) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

CUSTOM_OUTPUT_TARGET_V3 static inline __m128d mac2_fused(__m128d a, __m128d b, __m128d c) {
    return _mm_fmadd_pd(b, c, a);
}

CUSTOM_OUTPUT_TARGET_V3 static inline __m128 select_blend(__m128 mask, __m128 if_set,
                                                          __m128 if_clear) {
    return _mm_blendv_ps(if_clear, if_set, mask);
}

/* first + second in the VEX encoding, first's NaN when both are NaN. */
CUSTOM_OUTPUT_TARGET_V3 static inline float add_avx(float first, float second) {
    __asm__("vaddss %1, %0, %0" : "+x"(first) : "x"(second));
    return first;
}

CUSTOM_OUTPUT_TARGET_V3 static float custom_output_v3(float input) {
    return custom_output_x86(input, mac2_fused, select_blend, add_avx);
}
#endif
#else
#define CUSTOM_OUTPUT_DEFAULT custom_output_plain
#endif

/* Where there is more than one path (or the tools may name one), the path every call takes;
 * set before the first call (at load time) and never again. A copy with one path calls it
 * directly. */
#if defined(CUSTOM_OUTPUT_HAS_V3) || defined(QUILLET_MODEL_TOOLS)
#define CUSTOM_OUTPUT_DISPATCH 1
static float (*custom_output_path)(float) = CUSTOM_OUTPUT_DEFAULT;
#endif

#if defined(QUILLET_MODEL_TOOLS)
float (*custom_output_fcn_path(const char *name))(float) {
    if (strcmp(name, "portable") == 0) return custom_output_plain;
#if defined(CUSTOM_OUTPUT_X86)
    if (strcmp(name, "baseline") == 0) return custom_output_baseline;
#endif
#if defined(CUSTOM_OUTPUT_HAS_V3)
    if (strcmp(name, "x86-64-v3") == 0 && cpu_has_avx2_fma()) return custom_output_v3;
#endif
    return NULL;
}

const char *custom_output_fcn_path_name(void) {
    static const char *const names[] = {"x86-64-v3", "baseline", "portable"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (custom_output_fcn_path(names[i]) == custom_output_path) return names[i];
    }
    return "unknown";
}
#endif

#if defined(CUSTOM_OUTPUT_DISPATCH)
__attribute__((constructor)) static void custom_output_choose_path(void) {
#if defined(CUSTOM_OUTPUT_HAS_V3)
    if (cpu_has_avx2_fma()) custom_output_path = custom_output_v3;
#endif
#if defined(QUILLET_MODEL_TOOLS)
    const char *forced = getenv("QUILLET_MODEL_DISPATCH");
    if (forced && *forced) {
        float (*path)(float) = custom_output_fcn_path(forced);
        if (!path) {
            fprintf(stderr,
                    "QUILLET_MODEL_DISPATCH: no code path '%s' on this build and processor "
                    "(portable, baseline, x86-64-v3)\n",
                    forced);
            exit(2);
        }
        custom_output_path = path;
    }
#endif
}
#endif

/* Never inlined into its callers, so that every caller in a copy of the model uses the one
 * path chosen at load time. */
__attribute__((noinline)) float custom_output_fcn(float input) {
#if defined(CUSTOM_OUTPUT_DISPATCH)
    return custom_output_path(input);
#else
    return CUSTOM_OUTPUT_DEFAULT(input);
#endif
}
