/* The boards' stack report, the same words on both sides: the host asks for the program stack's
 * high-water mark with a fixed semihosting command line, and the firmware then writes one line
 * "<prefix>N of M bytes" on the emulator's standard error as it ends. Header only. */
#ifndef QUILLET_HOST_IFACE_STACK_USE_REPORT_H
#define QUILLET_HOST_IFACE_STACK_USE_REPORT_H

#define STACK_USE_REQUEST "Quillet --report-stack-use"
#define STACK_USE_REPORT_PREFIX "Quillet: stack high-water mark: "

#endif /* QUILLET_HOST_IFACE_STACK_USE_REPORT_H */
