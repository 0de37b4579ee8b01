/* The UART stream's access to its hardware: register reads and writes and the wait for the
 * receive interrupt. On the board these touch the UART's registers and sleep in wfi; the host's
 * unit tests link a simulated UART instead. */
#ifndef QUILLET_TARGETS_BARE_METAL_UART_HW_H
#define QUILLET_TARGETS_BARE_METAL_UART_HW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the 32-bit register at offset reg (board_uart.h). */
uint32_t uartHwRead(uint32_t reg);

/* Writes value to the register at offset reg. */
void uartHwWrite(uint32_t reg, uint32_t value);

/* Sleeps until the UART's receive interrupt (or any other) has fired; returns at once when a byte
 * is waiting already. */
void uartHwWaitForRx(void);

/* Enables the UART's receive interrupt in the interrupt controller. */
void uartHwEnableRxInterrupt(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_TARGETS_BARE_METAL_UART_HW_H */
