/* The Quillet XIL application: serves the model to its host over the stream
 * transport until the host shuts it down (exit status 0) or a fatal error
 * ends it (exit status 1). Every option on the command line is the
 * transport's (Quillet --help lists them). */
#include <stdio.h>

#include "tgt_lifecycle.h"
#include "tgt_usage.h"

int main(int argc, char *argv[]) {
    if (tgtWantsUsage(argc, argv)) {
        tgtPrintUsage(stdout);
        return 0;
    }
    int32_t result = tgtStartup(argc, argv);
    if (result != 0) {
        return (int)result;
    }
    do {
        result = tgtRunOnce();
    } while (result == TGT_RUN_GO_ON);
    if (result == TGT_RUN_SHUTDOWN) {
        return (int)tgtShutdown();
    }
    return 1;
}
