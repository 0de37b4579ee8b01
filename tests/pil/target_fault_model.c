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
    }
    *out = custom_output_fcn(value);
    if (value == TARGET_WRONG_LAST_BIT) {
        uint32_t bits;
        memcpy(&bits, out, sizeof bits);
        bits ^= 1u;
        memcpy(out, &bits, sizeof bits);
    }
}
