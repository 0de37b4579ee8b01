/* The UART stream's hardware on the board: UART0's registers, and the wait in wfi for its receive
 * interrupt. The wait masks interrupts (PRIMASK) around the check, so a byte that arrives between
 * the check and wfi still wakes it; its handler runs when the mask is lifted. */
#include "board_memory.h"
#include "board_uart.h"
#include "uart_hw.h"

uint32_t uartHwRead(uint32_t reg) { return REG32(BOARD_UART0_BASE + reg); }

void uartHwWrite(uint32_t reg, uint32_t value) { REG32(BOARD_UART0_BASE + reg) = value; }

void uartHwWaitForRx(void) {
    __asm__ volatile("cpsid i" ::: "memory");
    if (!(uartHwRead(UART_STATE) & UART_STATE_RX_FULL)) __asm__ volatile("wfi" ::: "memory");
    __asm__ volatile("cpsie i" ::: "memory");
}

void uartHwEnableRxInterrupt(void) { NVIC_ISER0 = 1u << BOARD_UART0_RX_IRQ; }

/* Only wakes the wait: the byte stays in the data register for the stream to read. */
void uartRxInterruptHandler(void) { uartHwWrite(UART_INTCLEAR, UART_INT_RX); }
