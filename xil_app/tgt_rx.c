#include "tgt_rx.h"

#include <stddef.h>
#include <string.h>

#include "tgt_diag.h"
#include "tgt_stream.h"
#include "xil_protocol.h"

/* The stream bytes of host messages land here: each receive asks for as
 * much as there is room for, so one call usually brings a whole message
 * (header and payload) and sometimes several. */
static uint8_t rxBuffer[XIL_BUFFER_SIZE];

static const uint8_t *rxReadPos; /* next byte of the current payload */
static uint16_t rxRemaining;     /* bytes of the current payload not yet consumed */
static uint32_t rxNextMsg;       /* offset of the byte after the current payload */
static uint32_t rxFill;          /* offset of the byte after the last one received */

void tgtRxReset(void) {
    rxReadPos = rxBuffer;
    rxRemaining = 0;
    rxNextMsg = 0;
    rxFill = 0;
}

/* One receive into the free space behind the bytes already held. */
static bool receiveMore(void) {
    size_t received = 0;
    if (!tgtStreamRecvSome(rxBuffer + rxFill, XIL_BUFFER_SIZE - rxFill, &received)) {
        return false;
    }
    rxFill += (uint32_t)received;
    return true;
}

/* Moves the bytes from offset from up to rxFill to the front of the buffer. */
static void moveToFront(uint32_t from) {
    uint32_t kept = rxFill - from;
    if (kept > 0 && from > 0) {
        memmove(rxBuffer, rxBuffer + from, kept);
    }
    rxFill = kept;
}

static uint32_t readLength(const uint8_t *bytes) {
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
           (uint32_t)bytes[3] << 24;
}

bool tgtMsgReceive(void) {
    rxRemaining = 0;
    if (rxNextMsg == rxFill) {
        rxNextMsg = 0;
        rxFill = 0;
    }

    uint32_t header = rxNextMsg;
    if (XIL_BUFFER_SIZE - header < MSG_HEADER_SIZE) {
        moveToFront(header);
        header = 0;
    }
    while (rxFill - header < MSG_HEADER_SIZE) {
        if (!receiveMore()) {
            return false;
        }
    }

    uint32_t length = readLength(rxBuffer + header + 1);
    if (length > XIL_BUFFER_SIZE) {
        tgtDiag("a host message announces %u payload bytes, more than the %d-byte receive buffer",
                (unsigned)length, XIL_BUFFER_SIZE);
        return false;
    }

    /* The header is done with; a payload that does not fit behind it moves
     * to the front, where any payload up to XIL_BUFFER_SIZE fits. */
    uint32_t payload = header + MSG_HEADER_SIZE;
    if (XIL_BUFFER_SIZE - payload < length) {
        moveToFront(payload);
        payload = 0;
    }
    while (rxFill - payload < length) {
        if (!receiveMore()) {
            return false;
        }
    }

    rxReadPos = rxBuffer + payload;
    rxRemaining = (uint16_t)length;
    rxNextMsg = payload + length;
    return true;
}

int32_t tgtRxRead(uint8_t *dest, uint32_t n) {
    uint32_t offset = 0;
    while (n > 0) {
        if (rxRemaining > 0) {
            uint32_t k = rxRemaining < n ? rxRemaining : n;
            memcpy(dest + offset, rxReadPos, k);
            rxReadPos += k;
            rxRemaining = (uint16_t)(rxRemaining - k);
            n -= k;
            if (n == 0) {
                return 0;
            }
            offset += k;
        }
        if (!tgtMsgReceive()) {
            return 1;
        }
    }
    return 0;
}
