#include "fault_signals.h"

#include <errno.h>
#include <signal.h>
#include <stddef.h>

#include "board_memory.h"
#include "semihosting.h"
#include "signal_compat.h"

/* The action recorded for each signal number. Only the fault signals are ever delivered; the
 * others (SIGPIPE, say) are recorded and never come, as there is no operating system to send
 * them. */
#define SIGNAL_LIMIT 32
static struct sigaction actions[SIGNAL_LIMIT];

static struct sigaction *actionFor(int signal) {
    return signal > 0 && signal < SIGNAL_LIMIT ? &actions[signal] : NULL;
}

int sigaction(int signal, const struct sigaction *act, struct sigaction *old) {
    struct sigaction *slot = actionFor(signal);
    if (slot == NULL) {
        errno = EINVAL;
        return -1;
    }
    if (old != NULL) *old = *slot;
    if (act != NULL) *slot = *act;
    return 0;
}

void faultSignalDeliver(int signal) {
    struct sigaction *slot = actionFor(signal);
    if (slot != NULL) {
        _sig_func_ptr handler = slot->sa_handler;
        if (slot->sa_flags & SA_RESETHAND) slot->sa_handler = SIG_DFL;
        if (handler != SIG_DFL && handler != SIG_IGN) handler(signal);
    }
    semihostExit(128 + signal);
}

int faultSignalFor(uint32_t exception, uint32_t cfsr) {
    /* A hard fault that was escalated keeps the cause in the status register. */
    if (exception == 6 || (exception == 3 && (cfsr & CFSR_USAGE_FAULTS))) {
        if (cfsr & CFSR_DIVBYZERO) return SIGFPE;
        /* A memory access the processor refused, as the bus and MPU faults are. */
        if (cfsr & CFSR_UNALIGNED) return SIGSEGV;
        return SIGILL;
    }
    return SIGSEGV;
}
