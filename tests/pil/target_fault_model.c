/* A stand-in for the model code in the target-side fault program: the real custom output
 * function, except for the inputs of target_fault_model.h, which make the step fault or (one of
 * them) give a value one bit off. The build
 * names an address that is unmapped on the target (TARGET_FAULT_BAD_ADDRESS). The shipped
 * program carries no such hook. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "Quillet.h"
#include "target_fault_model.h"

#ifndef TARGET_FAULT_BAD_ADDRESS
#define TARGET_FAULT_BAD_ADDRESS 16u /* inside the never-mapped first page of a Linux process */
#endif

float u;
float y;

void Quillet_initialize(void) { y = 0.0f; }

static volatile uintptr_t badAddress = TARGET_FAULT_BAD_ADDRESS;
static volatile int dividend = 1; /* volatile: the compiler can turn 1 / x into a compare */
static volatile int zero = 0;
static volatile int quotient;

static void undefinedInstruction(void) {
#if defined(__aarch64__)
    __asm__ volatile(".inst 0x00000000"); /* udf #0 */
#elif defined(__arm__)
    __asm__ volatile("udf #0");
#elif defined(__riscv)
    __asm__ volatile("unimp");
#elif defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("ud2");
#else
    __builtin_trap();
#endif
}

/* Each level keeps 1 KB on the stack; 100 levels are past the end of the boards' 64 KB. */
static int recurse(int depth) {
    volatile unsigned char frame[1024];
    frame[0] = (unsigned char)depth;
    return depth == 0 ? frame[0] : recurse(depth - 1) + frame[0];
}

static volatile int recursionDepth = 100;
static volatile int deepDepth = 16;
static volatile int hanging = 1;
static volatile int overflowed;

/* A word load at an odd address: a multi-word load traps on any Cortex-M when unaligned. */
static void unalignedAccess(void) {
#if defined(__ARM_ARCH_7M__) || defined(__ARM_ARCH_7EM__)
    static uint32_t words[3];
    uintptr_t odd = (uintptr_t)words + 1;
    __asm__ volatile("ldrd r2, r3, [%0]" ::"r"(odd) : "r2", "r3", "memory");
#endif
}

void Quillet_output(const float *in, float *out) {
    float value = *in;
    if (value == TARGET_FAULT_BAD_WRITE) {
        *(volatile int *)badAddress = 1;
    } else if (value == TARGET_FAULT_ABORT) {
        abort();
    } else if (value == TARGET_FAULT_UNDEFINED) {
        undefinedInstruction();
    } else if (value == TARGET_FAULT_DIVIDE_ZERO) {
        quotient = dividend / zero;
    } else if (value == TARGET_FAULT_STACK_OVERFLOW) {
        overflowed = recurse(recursionDepth);
    } else if (value == TARGET_DEEP_STACK) {
        overflowed = recurse(deepDepth);
    } else if (value == TARGET_FAULT_UNALIGNED) {
        unalignedAccess();
    } else if (value == TARGET_HANG) {
        while (hanging) {
        }
    }
    *out = custom_output_fcn(value);
    if (value == TARGET_WRONG_LAST_BIT) {
        uint32_t bits;
        memcpy(&bits, out, sizeof bits);
        bits ^= 1u;
        memcpy(out, &bits, sizeof bits);
    }
}
