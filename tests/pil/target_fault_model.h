/* Inputs on which the target-side fault program's model faults, one kind of fault each, and one
 * on which it answers a wrong value. */
#ifndef QUILLET_TESTS_PIL_TARGET_FAULT_MODEL_H
#define QUILLET_TESTS_PIL_TARGET_FAULT_MODEL_H

#define TARGET_FAULT_BAD_WRITE 1000.0f   /* write through a pointer to unmapped memory */
#define TARGET_FAULT_ABORT 2000.0f       /* abort() */
#define TARGET_FAULT_UNDEFINED 3000.0f   /* a permanently undefined instruction */
#define TARGET_FAULT_DIVIDE_ZERO 4000.0f /* integer division by zero (traps where the CPU does) */
#define TARGET_WRONG_LAST_BIT 5000.0f    /* the right output with its lowest bit flipped */
#define TARGET_FAULT_STACK_OVERFLOW 6000.0f /* recursion past the end of a 64 KB stack */
#define TARGET_FAULT_UNALIGNED 7000.0f      /* an unaligned access that traps (Cortex-M) */
#define TARGET_HANG 8000.0f                 /* the step never ends */
#define TARGET_DEEP_STACK 9000.0f           /* recursion 16 KB deep, well inside a 64 KB stack */

#endif /* QUILLET_TESTS_PIL_TARGET_FAULT_MODEL_H */
