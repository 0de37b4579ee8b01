/* The few semihosting calls the firmware makes of the emulator: the program's exit status, text
 * on the emulator's standard output and error, the command line the emulator was given, and
 * reads and writes of the emulator's standard input (the XIL stream's channel). */
#ifndef QUILLET_TARGETS_BARE_METAL_SEMIHOSTING_H
#define QUILLET_TARGETS_BARE_METAL_SEMIHOSTING_H

#include <stddef.h>

/* Ends the emulation with the given exit status; does not return. */
void semihostExit(int status) __attribute__((noreturn));

/* Writes size bytes to the emulator's standard error; answers the bytes written. */
size_t semihostWriteError(const void *data, size_t size);

/* The same on the emulator's standard output. */
size_t semihostWriteOutput(const void *data, size_t size);

/* The emulator's command line for the program (its semihosting arguments), with a terminating
 * NUL, in buffer; 0 on success, -1 when the emulator has none or it does not fit. */
int semihostCommandLine(char *buffer, size_t size);

/* Opens the emulator's standard input (":tt" for reading); the handle, or -1. */
int semihostOpenInput(void);

/* Reads at most size bytes from handle into data, waiting in the emulator until at least one is
 * there; answers the bytes read (0 at the end of the input), or -1 on an error. */
long semihostRead(int handle, void *data, size_t size);

/* Writes size bytes from data to handle; answers the bytes written, or -1 on an error. */
long semihostWrite(int handle, const void *data, size_t size);

#endif /* QUILLET_TARGETS_BARE_METAL_SEMIHOSTING_H */
