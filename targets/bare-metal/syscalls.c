/* The C library's system calls on the board: standard output and error go to the emulator's
 * standard output and error through semihosting; kill() delivers the fault signals; there is no
 * heap, no file and no input. */
#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>

#include "fault_signals.h"
#include "semihosting.h"

int _write(int fd, const void *data, size_t size) {
    if (fd == 1) return (int)semihostWriteOutput(data, size);
    if (fd == 2) return (int)semihostWriteError(data, size);
    errno = EBADF;
    return -1;
}

int _read(int fd, void *data, size_t size) {
    (void)fd;
    (void)data;
    (void)size;
    errno = EBADF;
    return -1;
}

int _close(int fd) {
    (void)fd;
    errno = EBADF;
    return -1;
}

int _fstat(int fd, struct stat *st) {
    (void)fd;
    st->st_mode = S_IFCHR;
    return 0;
}

int _isatty(int fd) { return fd >= 0 && fd <= 2; }

int _lseek(int fd, int offset, int whence) {
    (void)fd;
    (void)offset;
    (void)whence;
    errno = ESPIPE;
    return -1;
}

void *_sbrk(ptrdiff_t increment) {
    (void)increment;
    errno = ENOMEM;
    return (void *)-1;
}

int _getpid(void) { return 1; }

int _kill(int pid, int signal) {
    if (pid != 1) {
        errno = ESRCH;
        return -1;
    }
    faultSignalDeliver(signal);
}

void _exit(int status) { semihostExit(status); }
