/* The few semihosting calls the firmware makes of the emulator: the program's exit status, text
 * on the emulator's standard output and error, and the command line the emulator was given. */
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

#endif /* QUILLET_TARGETS_BARE_METAL_SEMIHOSTING_H */
