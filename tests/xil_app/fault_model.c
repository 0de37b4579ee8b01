/* A stand-in for the model code in the fault-signal test program: the real
 * custom output function, except for a few inputs that make the step fault
 * in a chosen way. The shipped program carries no such hook. */
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>

#include "Quillet.h"
#include "fault_model.h"

float u;
float y;

void Quillet_initialize(void) { y = 0.0f; }

/* A real access violation: the write faults again each time the handler
 * returns, so only a one-shot handler lets the process end. */
static volatile uintptr_t badAddress = FAULT_BAD_ADDRESS;

static void writeThroughBadPointer(void) { *(volatile int *)badAddress = 1; }

void Quillet_output(const float *in, float *out) {
    float value = *in;
    if (value == FAULT_INPUT_RAISE_SEGV) {
        raise(SIGSEGV);
    } else if (value == FAULT_INPUT_ACCESS_VIOLATION) {
        writeThroughBadPointer();
    } else if (value == FAULT_INPUT_ABORT) {
        abort();
    } else if (value == FAULT_INPUT_RAISE_FPE) {
        raise(SIGFPE);
    } else if (value == FAULT_INPUT_RAISE_ILL) {
        raise(SIGILL);
    }
    *out = custom_output_fcn(value);
}
