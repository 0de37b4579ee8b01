/* Fault signals without an operating system: sigaction records the actions; a fault exception of
 * the processor (SIGFPE, SIGILL, SIGSEGV), raise() and abort() (SIGABRT) deliver the signal to
 * its handler, and then the program stops with exit status 128 + the signal's number. */
#ifndef QUILLET_TARGETS_BARE_METAL_FAULT_SIGNALS_H
#define QUILLET_TARGETS_BARE_METAL_FAULT_SIGNALS_H

#include <stdint.h>

/* Runs the handler recorded for signal (if any), then ends the program; does not return. */
void faultSignalDeliver(int signal) __attribute__((noreturn));

/* The signal a fault exception stands for, from the exception number (3 HardFault, 4 MemManage,
 * 5 BusFault, 6 UsageFault) and the configurable fault status register. */
int faultSignalFor(uint32_t exception, uint32_t cfsr);

#endif /* QUILLET_TARGETS_BARE_METAL_FAULT_SIGNALS_H */
