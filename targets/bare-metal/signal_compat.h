/* Included ahead of every source of the bare-metal build: the C library declares sigaction but
 * not the one-shot flag the application asks for; fault_signals.c gives both their meaning. */
#ifndef QUILLET_TARGETS_BARE_METAL_SIGNAL_COMPAT_H
#define QUILLET_TARGETS_BARE_METAL_SIGNAL_COMPAT_H

#ifndef SA_RESETHAND
#define SA_RESETHAND 0x80000000
#endif

#endif /* QUILLET_TARGETS_BARE_METAL_SIGNAL_COMPAT_H */
