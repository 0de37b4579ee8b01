/* The program's usage text: the transport options it is started with. */
#ifndef QUILLET_XIL_APP_TGT_USAGE_H
#define QUILLET_XIL_APP_TGT_USAGE_H

#include <stdbool.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True when the command line asks for the usage text: its only argument is
 * "--help" or "-help". */
bool tgtWantsUsage(int argc, char *argv[]);

void tgtPrintUsage(FILE *out);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_XIL_APP_TGT_USAGE_H */
