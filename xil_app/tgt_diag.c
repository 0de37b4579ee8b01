/*
 * Builds each diagnostic line on standard error from three writes: prefix, text, newline.
 */
#include "tgt_diag.h"

#include <stdarg.h>
#include <stdio.h>

void tgtDiag(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fputs("Quillet: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}
