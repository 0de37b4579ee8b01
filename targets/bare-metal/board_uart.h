/* Registers of the boards' UART: offsets from the UART's base and their bits. */
#ifndef QUILLET_TARGETS_BARE_METAL_BOARD_UART_H
#define QUILLET_TARGETS_BARE_METAL_BOARD_UART_H

#define UART_DATA 0x00u     /* read: the received byte; write: the byte to send */
#define UART_STATE 0x04u    /* status bits below; write 1 to an overrun bit to clear it */
#define UART_CTRL 0x08u     /* enable bits below */
#define UART_INTCLEAR 0x0cu /* read: pending interrupts; write 1 to clear */
#define UART_BAUDDIV 0x10u  /* clock divider; the UART does not run below 16 */

#define UART_STATE_TX_FULL 0x1u
#define UART_STATE_RX_FULL 0x2u
#define UART_STATE_TX_OVERRUN 0x4u
#define UART_STATE_RX_OVERRUN 0x8u

#define UART_CTRL_TX_ENABLE 0x1u
#define UART_CTRL_RX_ENABLE 0x2u
#define UART_CTRL_RX_INT_ENABLE 0x8u

#define UART_INT_TX 0x1u
#define UART_INT_RX 0x2u

#define UART_BAUDDIV_MIN 16u

#endif /* QUILLET_TARGETS_BARE_METAL_BOARD_UART_H */
