/* The few semihosting calls the firmware makes of the emulator: the program's exit status and
 * text on the emulator's standard error. */
#ifndef QUILLET_TARGETS_BARE_METAL_SEMIHOSTING_H
#define QUILLET_TARGETS_BARE_METAL_SEMIHOSTING_H

#include <stddef.h>

/* Ends the emulation with the given exit status; does not return. */
void semihostExit(int status) __attribute__((noreturn));

/* Writes size bytes to the emulator's standard error; answers the bytes written. */
size_t semihostWriteError(const void *data, size_t size);

#endif /* QUILLET_TARGETS_BARE_METAL_SEMIHOSTING_H */
