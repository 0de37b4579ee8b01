/* The program stack's high-water mark: the start-up code paints the stack with a pattern at
 * reset, and the deepest word no longer holding it marks the deepest use. The host asks for the
 * figure with a fixed semihosting command line; the firmware then writes it on the emulator's
 * standard error as it ends, and says nothing otherwise. */
#ifndef QUILLET_TARGETS_BARE_METAL_STACK_USE_H
#define QUILLET_TARGETS_BARE_METAL_STACK_USE_H

#include <stdint.h>

#include "stack_use_report.h"

/* Paints the program stack below the caller's stack pointer; called first at reset. */
void stackPaint(void);

/* The bytes of the program stack used so far at most (from its top to the deepest word
 * written). */
uint32_t stackDeepestUse(void);

/* Writes the report on standard error when the emulator's command line asks for it. */
void stackReportIfAsked(void);

#endif /* QUILLET_TARGETS_BARE_METAL_STACK_USE_H */
