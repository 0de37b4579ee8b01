#include "semihosting.h"

#include <stdint.h>

#define SYS_OPEN 0x01
#define SYS_WRITE 0x05
#define SYS_READ 0x06
#define SYS_GET_CMDLINE 0x15
#define SYS_EXIT 0x18
#define SYS_EXIT_EXTENDED 0x20
#define ADP_STOPPED_APPLICATION_EXIT 0x20026
#define OPEN_MODE_READ 0   /* ":tt" opened for reading is standard input */
#define OPEN_MODE_WRITE 4  /* ":tt" opened for writing is standard output */
#define OPEN_MODE_APPEND 8 /* ":tt" opened for appending is standard error */

static int semihostCall(int operation, void *argument) {
    register int r0 __asm__("r0") = operation;
    register void *r1 __asm__("r1") = argument;
    /* The memory clobber makes the compiler store the argument block before the breakpoint, as the
       host reads it through r1. */
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

void semihostExit(int status) {
    /* The extended call carries the status; the plain one only "ended normally" or not. */
    uint32_t block[2] = {ADP_STOPPED_APPLICATION_EXIT, (uint32_t)status};
    semihostCall(SYS_EXIT_EXTENDED, block);
    semihostCall(SYS_EXIT, (void *)(uintptr_t)(status == 0 ? ADP_STOPPED_APPLICATION_EXIT : 0));
    for (;;) {
    }
}

/* Writes to the console stream that ":tt" opened with the mode is, opening it on first use. */
static size_t writeConsole(int *handle, uint32_t mode, const void *data, size_t size) {
    if (*handle < 0) {
        uint32_t open[3] = {(uint32_t)(uintptr_t) ":tt", mode, 3};
        *handle = semihostCall(SYS_OPEN, open);
        if (*handle < 0) return 0;
    }
    uint32_t write[3] = {(uint32_t)*handle, (uint32_t)(uintptr_t)data, (uint32_t)size};
    const int notWritten = semihostCall(SYS_WRITE, write);
    return notWritten < 0 || (size_t)notWritten > size ? 0 : size - (size_t)notWritten;
}

size_t semihostWriteError(const void *data, size_t size) {
    static int handle = -1;
    return writeConsole(&handle, OPEN_MODE_APPEND, data, size);
}

size_t semihostWriteOutput(const void *data, size_t size) {
    static int handle = -1;
    return writeConsole(&handle, OPEN_MODE_WRITE, data, size);
}

int semihostCommandLine(char *buffer, size_t size) {
    uint32_t block[2] = {(uint32_t)(uintptr_t)buffer, (uint32_t)size};
    if (size == 0 || semihostCall(SYS_GET_CMDLINE, block) != 0) return -1;
    /* The emulator answers the length without the NUL; a full buffer has no room for it. */
    if (block[1] >= size) return -1;
    buffer[block[1]] = '\0';
    return 0;
}

int semihostOpenInput(void) {
    uint32_t open[3] = {(uint32_t)(uintptr_t) ":tt", OPEN_MODE_READ, 3};
    return semihostCall(SYS_OPEN, open);
}

/* Both calls answer the bytes they did not move, or -1 (or, from a faulty host, more than were
 * asked for: taken as an error too). */
static long movedBytes(int notMoved, size_t size) {
    return notMoved < 0 || (size_t)notMoved > size ? -1 : (long)(size - (size_t)notMoved);
}

long semihostRead(int handle, void *data, size_t size) {
    uint32_t block[3] = {(uint32_t)handle, (uint32_t)(uintptr_t)data, (uint32_t)size};
    return movedBytes(semihostCall(SYS_READ, block), size);
}

long semihostWrite(int handle, const void *data, size_t size) {
    uint32_t block[3] = {(uint32_t)handle, (uint32_t)(uintptr_t)data, (uint32_t)size};
    return movedBytes(semihostCall(SYS_WRITE, block), size);
}
