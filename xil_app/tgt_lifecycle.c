#define _POSIX_C_SOURCE 200809L

#include "tgt_lifecycle.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "tgt_command.h"
#include "tgt_diag.h"
#include "tgt_report.h"
#include "tgt_rx.h"
#include "tgt_stream.h"
#include "tgt_tx.h"
#include "xil_protocol.h"

int32_t tgtRunningFlag = 1;
int32_t tgtShutdownRequestedFlag = 0;

static const int faultSignals[] = {SIGFPE, SIGILL, SIGABRT, SIGSEGV};

static void onFaultSignal(int signal) { tgtOnFaultSignal(signal); }

/* One-shot: the handler reverts to the default action on entry, so a fault
 * that strikes again when the handler returns ends the process instead of
 * reporting it over and over. */
static int installFaultHandlers(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onFaultSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof faultSignals / sizeof faultSignals[0]; ++i) {
        if (sigaction(faultSignals[i], &action, NULL) != 0) {
            tgtDiag("sigaction(%d): %s", faultSignals[i], strerror(errno));
            return 1;
        }
    }
    return 0;
}

/* A host that closes its end of standard output (the trace goes there) must
 * not end the program: the write fails and the program goes on. */
static int ignoreBrokenPipes(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPIPE, &action, NULL) != 0) {
        tgtDiag("sigaction(SIGPIPE): %s", strerror(errno));
        return 1;
    }
    return 0;
}

int32_t tgtStartup(int argc, char *argv[]) {
    tgtRunningFlag = 1;
    tgtShutdownRequestedFlag = 0;
    tgtCommandReset();
    tgtRxReset();

    if (ignoreBrokenPipes() != 0) {
        return 1;
    }
    if (tgtStreamOpen(argc, argv) == -1) {
        tgtDiag("the stream to the host could not be opened (Quillet --help lists the options)");
        return 1;
    }
    if (tgtTxReset() != 0 || tgtAssumpBufferReset() != 0) {
        return 1;
    }
    if (installFaultHandlers() != 0) {
        return 1;
    }
    return 0;
}

int32_t tgtRunOnce(void) {
    tgtCommandStep();
    if (!tgtRunningFlag) {
        /* The responses to the commands before the fatal one still go out. */
        (void)tgtTxSendWaiting();
        return TGT_RUN_FATAL;
    }
    if (tgtShutdownRequestedFlag) {
        return TGT_RUN_SHUTDOWN;
    }
    return TGT_RUN_GO_ON;
}

int32_t tgtShutdown(void) {
    (void)tgtTxSendWaiting();
    tgtTxRelease();
    tgtAssumpBufferRelease();
    (void)tgtStreamClose();
    return 0;
}

static uint8_t signalCode(int32_t signal) {
    switch (signal) {
        case SIGFPE:
            return SIGNAL_CODE_FPE;
        case SIGILL:
            return SIGNAL_CODE_ILL;
        case SIGABRT:
            return SIGNAL_CODE_ABRT;
        case SIGSEGV:
            return SIGNAL_CODE_SEGV;
        default:
            return SIGNAL_CODE_OTHER;
    }
}

/* Best effort: the item goes after whatever the response in progress holds,
 * so the host reads the fault as the last item of the response it awaits. */
void tgtOnFaultSignal(int32_t signal) {
    fflush(stderr);
    const uint8_t item[] = {RESP_SIGNAL, signalCode(signal)};
    (void)tgtTxAppend(item, sizeof item);
    (void)tgtEndResponse();
    (void)tgtShutdown();
}
