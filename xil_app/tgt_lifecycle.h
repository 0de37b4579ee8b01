/* Program lifecycle: start-up, one turn of the run loop, shutdown, and the
 * report of a fault signal to the host. */
#ifndef QUILLET_XIL_APP_TGT_LIFECYCLE_H
#define QUILLET_XIL_APP_TGT_LIFECYCLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of tgtRunOnce. */
#define TGT_RUN_GO_ON 0
#define TGT_RUN_FATAL 1
#define TGT_RUN_SHUTDOWN 2

/* 1 until a fatal error in the command machine; never set again. */
extern int32_t tgtRunningFlag;

/* Set when the host sends the shutdown command. */
extern int32_t tgtShutdownRequestedFlag;

/* Opens the stream with the whole argument vector, binds the buffers and
 * installs the fault-signal handler. 0 when ready, 1 when not. */
int32_t tgtStartup(int argc, char *argv[]);

/* Turns the command machine once: TGT_RUN_GO_ON, TGT_RUN_FATAL or
 * TGT_RUN_SHUTDOWN. */
int32_t tgtRunOnce(void);

/* Releases the buffers and closes the stream; always 0. */
int32_t tgtShutdown(void);

/* Handler of SIGFPE, SIGILL, SIGABRT and SIGSEGV: ends the response in
 * progress with a RESP_SIGNAL item and closes the stream. */
void tgtOnFaultSignal(int32_t signal);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_XIL_APP_TGT_LIFECYCLE_H */
