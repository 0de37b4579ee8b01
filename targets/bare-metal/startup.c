/* Start-up of the programs on the bare-metal boards: the vector table, the reset handler (the
 * program on its own stack with a no-access guard below it, FPU on, .data copied, .bss cleared,
 * fault exceptions enabled, main with the program's arguments, the stack's high-water mark when
 * the host asks for it, exit status through semihosting)
 * and the exception handlers, which run on a small stack of their own so that a stack overflow
 * can still be answered. A fault exception is answered like a fault signal of the program on
 * Linux: the handler the application installed sends the signal item, then the program stops. */
#include <signal.h>
#include <stdint.h>

#include "board_arguments.h"
#include "board_memory.h"
#include "fault_signals.h"
#include "semihosting.h"
#include "stack_use.h"

extern uint32_t __data_load[], __data_start[], __data_end[], __bss_start[], __bss_end[];
extern uint32_t __stack_top[], __stack_bottom[], __stack_guard[], __handler_stack_top[];

int main(int argc, char *argv[]);
void uartRxInterruptHandler(void);
void resetEntry(void) __attribute__((naked, noreturn));
void resetHandler(void) __attribute__((noreturn));
void faultEntry(const uint32_t *frame);
void faultVector(void);
static void unexpectedException(void);

#define EXTERNAL_INTERRUPTS 32

typedef void (*Vector)(void);

__attribute__((section(".vectors"),
               used)) static const Vector vectorTable[16 + EXTERNAL_INTERRUPTS] = {
    [0] = (Vector)(uintptr_t)__handler_stack_top, /* the main stack: exception handlers */
    [1] = resetEntry,
    [2] = unexpectedException,  /* NMI */
    [3] = faultVector,          /* HardFault */
    [4] = faultVector,          /* MemManage */
    [5] = faultVector,          /* BusFault */
    [6] = faultVector,          /* UsageFault */
    [11] = unexpectedException, /* SVCall */
    [12] = unexpectedException, /* DebugMonitor */
    [14] = unexpectedException, /* PendSV */
    [15] = unexpectedException, /* SysTick */
    [16 + BOARD_UART0_RX_IRQ] = uartRxInterruptHandler,
};

/* Before anything else, so that code built for the FPU may run. */
static inline void enableFpu(void) {
#if defined(__ARM_FP)
    SCB_CPACR |= SCB_CPACR_FPU_FULL;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
#endif
}

/* Thread mode (the program) on the process stack from here on; handlers keep the main stack. */
void resetEntry(void) {
    __asm__ volatile(
        "ldr r0, =__stack_top\n\t"
        "msr psp, r0\n\t"
        "movs r0, #2\n\t"
        "msr control, r0\n\t"
        "isb\n\t"
        "b resetHandler\n\t");
}

/* The MPU's region 0 makes the guard below the stack no-access, with the default memory map
 * everywhere else; a push past the stack's end then faults instead of overwriting .bss. Boards
 * whose processor has no MPU (no regions) run unguarded. */
static void guardStack(void) {
    if (MPU_TYPE_DREGION(MPU_TYPE) == 0) return;
    uint32_t log2Size = 0;
    while ((1u << log2Size) < (uint32_t)((uintptr_t)__stack_bottom - (uintptr_t)__stack_guard))
        ++log2Size;
    MPU_RNR = 0;
    MPU_RBAR = (uint32_t)(uintptr_t)__stack_guard;
    MPU_RASR = MPU_RASR_NO_ACCESS(log2Size);
    MPU_CTRL = MPU_CTRL_ENABLE_WITH_DEFAULT_MAP;
    __asm__ volatile("dsb\n\tisb" ::: "memory");
}

void resetHandler(void) {
    stackPaint();
    guardStack();
    enableFpu();
    for (uint32_t *src = __data_load, *dst = __data_start; dst < __data_end;) *dst++ = *src++;
    for (uint32_t *dst = __bss_start; dst < __bss_end;) *dst++ = 0;
    /* Faults get their own handlers instead of all ending as HardFault, and an integer division
     * by zero traps (as it does on the host) instead of giving 0. */
    SCB_SHCSR |= SCB_SHCSR_FAULTS_ENABLE;
    SCB_CCR |= SCB_CCR_DIV_0_TRP;
    char **argv;
    const int argc = boardArguments(&argv);
    const int status = main(argc, argv);
    stackReportIfAsked();
    semihostExit(status);
}

/* Hands the stacked exception frame (main or process stack) to faultEntry. */
__attribute__((naked)) void faultVector(void) {
    __asm__ volatile(
        "tst lr, #4\n\t"
        "ite eq\n\t"
        "mrseq r0, msp\n\t"
        "mrsne r0, psp\n\t"
        "b faultEntry\n\t");
}

static void writeText(const char *text) {
    uint32_t n = 0;
    while (text[n] != '\0') ++n;
    semihostWriteError(text, n);
}

static void writeHex(uint32_t value) {
    char digits[11] = "0x";
    for (int i = 0; i < 8; ++i) digits[2 + i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xfu];
    digits[10] = '\0';
    writeText(digits);
}

static uint32_t activeException(void) { return SCB_ICSR & 0x1ffu; }

/* A push into the guard: while stacking for an exception, or an access inside it. */
static int stackOverflowed(uint32_t cfsr) {
    if (cfsr & CFSR_MSTKERR) return 1;
    if (!(cfsr & CFSR_MMARVALID)) return 0;
    const uint32_t address = SCB_MMFAR;
    return address >= (uint32_t)(uintptr_t)__stack_guard &&
           address < (uint32_t)(uintptr_t)__stack_bottom;
}

void faultEntry(const uint32_t *frame) {
    static const char *const names[] = {"",          "",         "NMI",       "HardFault",
                                        "MemManage", "BusFault", "UsageFault"};
    const uint32_t exception = activeException();
    const uint32_t cfsr = SCB_CFSR;
    if (stackOverflowed(cfsr)) {
        /* The exception frame lies in the guard or was never written: not read. */
        writeText("Quillet: stack overflow: the stack of ");
        writeHex((uint32_t)((uintptr_t)__stack_top - (uintptr_t)__stack_bottom));
        writeText(" bytes grew into its guard at ");
        writeHex((uint32_t)(uintptr_t)__stack_guard);
        writeText(" (CFSR ");
        writeHex(cfsr);
        writeText("), answered as a fault signal\n");
        faultSignalDeliver(SIGSEGV);
    }
    const int signal = faultSignalFor(exception, cfsr);
    writeText("Quillet: ");
    writeText(exception < 7 ? names[exception] : "fault");
    if (cfsr & CFSR_UNALIGNED) writeText(" (unaligned access)");
    writeText(" at pc ");
    writeHex(frame[6]);
    writeText(" (CFSR ");
    writeHex(cfsr);
    writeText(", HFSR ");
    writeHex(SCB_HFSR);
    writeText(", BFAR ");
    writeHex(SCB_BFAR);
    writeText("), answered as a fault signal\n");
    faultSignalDeliver(signal);
}

static void unexpectedException(void) {
    writeText("Quillet: unexpected exception ");
    writeHex(activeException());
    writeText("\n");
    semihostExit(1);
}
