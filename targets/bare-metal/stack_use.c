#include "stack_use.h"

#include "semihosting.h"

extern uint32_t __stack_top[], __stack_bottom[];

/* Not a value code leaves on the stack by chance as often as 0 or small numbers are. */
#define STACK_PAINT 0xc5a3e71bu

void stackPaint(void) {
    uint32_t *sp;
    __asm__ volatile("mov %0, sp" : "=r"(sp));
    /* A leaf loop on registers only: nothing of it lies below sp while it paints. */
    for (volatile uint32_t *word = __stack_bottom; word < sp; ++word) *word = STACK_PAINT;
}

uint32_t stackDeepestUse(void) {
    const uint32_t *word = __stack_bottom;
    while (word < __stack_top && *word == STACK_PAINT) ++word;
    return (uint32_t)((uintptr_t)__stack_top - (uintptr_t)word);
}

static int sameText(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

/* Appends value in decimal at *end. */
static void appendDecimal(char **end, uint32_t value) {
    char digits[10];
    int n = 0;
    do digits[n++] = (char)('0' + value % 10u);
    while ((value /= 10u) != 0);
    while (n > 0) *(*end)++ = digits[--n];
}

static void appendText(char **end, const char *text) {
    while (*text != '\0') *(*end)++ = *text++;
}

void stackReportIfAsked(void) {
    char line[64];
    if (semihostCommandLine(line, sizeof line) != 0 || !sameText(line, STACK_USE_REQUEST)) return;
    char report[96];
    char *end = report;
    appendText(&end, STACK_USE_REPORT_PREFIX);
    appendDecimal(&end, stackDeepestUse());
    appendText(&end, " of ");
    appendDecimal(&end, (uint32_t)((uintptr_t)__stack_top - (uintptr_t)__stack_bottom));
    appendText(&end, " bytes\n");
    semihostWriteError(report, (size_t)(end - report));
}
