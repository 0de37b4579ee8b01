/* Inputs on which the fault-signal test program's model faults. */
#ifndef QUILLET_TESTS_XIL_APP_FAULT_MODEL_H
#define QUILLET_TESTS_XIL_APP_FAULT_MODEL_H

#define FAULT_INPUT_RAISE_SEGV 1000.0f       /* raise(SIGSEGV), then carry on */
#define FAULT_INPUT_ACCESS_VIOLATION 2000.0f /* write to an unmapped address */
#define FAULT_INPUT_ABORT 3000.0f            /* abort() */
#define FAULT_INPUT_RAISE_FPE 4000.0f        /* raise(SIGFPE), then carry on */
#define FAULT_INPUT_RAISE_ILL 5000.0f        /* raise(SIGILL), then carry on */

/* Inside the never-mapped first page. */
#define FAULT_BAD_ADDRESS 16

#endif /* QUILLET_TESTS_XIL_APP_FAULT_MODEL_H */
