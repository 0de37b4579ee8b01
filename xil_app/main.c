/* The Quillet XIL application: serves the model to its host over the stream
 * transport until the host shuts it down (exit status 0) or a fatal error
 * ends it (exit status 1). Every option on the command line is the
 * transport's. */
#include "tgt_lifecycle.h"

int main(int argc, char *argv[]) {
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
