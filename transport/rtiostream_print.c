/* The transport's lines on standard output (the verbose trace, refused peers):
 * each one flushed as it is made, so that it is there after a crash or kill
 * and in order with the lines on standard error, and never waited for: when
 * the output (a pipe nobody drains) cannot take it now, the line is dropped
 * instead of stalling the session. */
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include "rtiostream_internal.h"

void transportPrint(const char *format, ...) {
    char line[TCPIP_PRINT_LINE_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    /* Writable now: a pipe has room for a line of this size (below PIPE_BUF). */
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) {
        return;
    }
    fputs(line, stdout);
    fflush(stdout);
}
