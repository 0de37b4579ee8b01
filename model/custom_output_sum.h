/* The last step of the custom output function, 2c + 2s, with a fixed NaN rule: when both
 * operands are NaN the result is the first one's (quieted). Addition commutes for numbers but
 * not for two different NaNs, and the compiler is free to swap the operands of a plain '+':
 * at u = -inf the sine is +NaN and the cosine -NaN, so without this rule two copies of the model
 * could give different bits. The instruction is written out so that every copy and every code
 * path takes the cosine's NaN (the order the model has always had). */
#ifndef QUILLET_MODEL_CUSTOM_OUTPUT_SUM_H
#define QUILLET_MODEL_CUSTOM_OUTPUT_SUM_H

/* first + second, first's NaN when both are NaN (legacy SSE encoding). */
static inline float custom_output_sum(float first, float second) {
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__("addss %1, %0" : "+x"(first) : "x"(second));
    return first;
#elif defined(__aarch64__) && defined(__GNUC__)
    float r;
    __asm__("fadd %s0, %s1, %s2" : "=w"(r) : "w"(first), "w"(second));
    return r;
#else
    return first + second;
#endif
}

#endif
