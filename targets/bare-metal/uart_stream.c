/* The stream transport of the bare-metal targets: the four rtIOStream functions over the board's
 * serial port, and the peer queries the application makes of its transport. One connection
 * (id 0), no options, no heap. The serial line has no framing of its own: the XIL messages pass
 * as the same byte stream as over TCP. Sends poll the transmit-full bit; a receive takes the
 * bytes that are waiting, so it may move fewer bytes than asked (also none) and the caller
 * loops; the wait for data sleeps until the receive interrupt. A receive overrun means bytes
 * were lost: the stream fails from then on. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "board_uart.h"
#include "rtiostream.h"
#include "rtiostream_peer.h"
#include "uart_hw.h"

#define UART_STREAM_ID 0

static bool streamOpen = false;
static bool streamBroken = false;

static bool validStream(int streamID) {
    return streamOpen && !streamBroken && streamID == UART_STREAM_ID;
}

int rtIOStreamOpen(int argc, void *argv[]) {
    (void)argc;
    (void)argv;
    if (streamOpen) return -1;
    uartHwWrite(UART_CTRL, 0);
    uartHwWrite(UART_BAUDDIV, UART_BAUDDIV_MIN);
    uartHwWrite(UART_STATE, UART_STATE_TX_OVERRUN | UART_STATE_RX_OVERRUN);
    uartHwWrite(UART_INTCLEAR, UART_INT_TX | UART_INT_RX);
    uartHwWrite(UART_CTRL, UART_CTRL_TX_ENABLE | UART_CTRL_RX_ENABLE | UART_CTRL_RX_INT_ENABLE);
    /* Discards a stale byte; reading the data register is also what tells the emulator that the
     * UART takes input again, so bytes the host sent before the receiver was on come in. */
    (void)uartHwRead(UART_DATA);
    uartHwEnableRxInterrupt();
    streamOpen = true;
    streamBroken = false;
    return UART_STREAM_ID;
}

int rtIOStreamSend(int streamID, const void *src, size_t size, size_t *sizeSent) {
    if (sizeSent == NULL) return -1;
    *sizeSent = 0;
    if (!validStream(streamID) || (src == NULL && size > 0)) return -1;
    const uint8_t *bytes = (const uint8_t *)src;
    for (size_t i = 0; i < size; ++i) {
        while (uartHwRead(UART_STATE) & UART_STATE_TX_FULL) {
        }
        uartHwWrite(UART_DATA, bytes[i]);
        *sizeSent = i + 1;
    }
    return 0;
}

/* Moves the bytes waiting in the UART into dst; a lost byte breaks the stream. */
static int takeWaiting(uint8_t *dst, size_t size, size_t *sizeRecvd) {
    while (*sizeRecvd < size) {
        const uint32_t state = uartHwRead(UART_STATE);
        if (state & UART_STATE_RX_OVERRUN) {
            streamBroken = true;
            return -1;
        }
        if (!(state & UART_STATE_RX_FULL)) break;
        dst[(*sizeRecvd)++] = (uint8_t)(uartHwRead(UART_DATA) & 0xffu);
    }
    return 0;
}

int rtIOStreamRecv(int streamID, void *dst, size_t size, size_t *sizeRecvd) {
    if (sizeRecvd == NULL) return -1;
    *sizeRecvd = 0;
    if (!validStream(streamID) || (dst == NULL && size > 0)) return -1;
    return takeWaiting((uint8_t *)dst, size, sizeRecvd);
}

int rtIOStreamWaitForData(int streamID) {
    if (!validStream(streamID)) return -1;
    /* A lost byte is something to take too: the receive reports it. */
    while (!(uartHwRead(UART_STATE) & (UART_STATE_RX_FULL | UART_STATE_RX_OVERRUN)))
        uartHwWaitForRx();
    return 0;
}

int rtIOStreamClose(int streamID) {
    if (!streamOpen || streamID != UART_STREAM_ID) return -1;
    /* Lets the last byte leave before the transmitter is switched off. */
    while (uartHwRead(UART_STATE) & UART_STATE_TX_FULL) {
    }
    uartHwWrite(UART_CTRL, 0);
    streamOpen = false;
    streamBroken = false;
    return 0;
}

/* A serial line has one peer, there from the start: the host is never "gone" (a lost line shows
 * as a failing receive instead). */
int rtIOStreamPeerState(int streamID) {
    return streamOpen && streamID == UART_STREAM_ID ? RTIOSTREAM_PEER_CONNECTED : -1;
}
