#include "tgt_rx.h"

#include <stddef.h>
#include <string.h>

#include "tgt_diag.h"
#include "tgt_stream.h"
#include "xil_protocol.h"

/* The payload of the host message last received. */
static uint8_t rxBuffer[XIL_BUFFER_SIZE];

static const uint8_t *rxReadPos; /* next byte of the current payload */
static uint16_t rxRemaining;     /* bytes of the current payload not yet consumed */

void tgtRxReset(void) {
    rxReadPos = rxBuffer;
    rxRemaining = 0;
}

uint32_t tgtRxUnread(void) { return rxRemaining; }

/* Receives exactly size bytes, calling the transport as often as it takes. */
static bool receiveBlock(uint8_t *dst, size_t size) {
    while (size > 0) {
        size_t received = 0;
        if (!tgtStreamRecvSome(dst, size, &received)) {
            return false;
        }
        dst += received;
        size -= received;
    }
    return true;
}

/* The type byte, the length, then the payload: nothing of the next message
 * is read before this one is used up. */
bool tgtMsgReceive(void) {
    rxRemaining = 0;
    uint8_t type;
    uint8_t lengthBytes[4];
    if (!receiveBlock(&type, sizeof type) || !receiveBlock(lengthBytes, sizeof lengthBytes)) {
        return false;
    }
    uint32_t length = xilGetU32(lengthBytes);
    if (length > XIL_BUFFER_SIZE) {
        tgtDiag("a host message announces %u payload bytes, more than the %d-byte receive buffer",
                (unsigned)length, XIL_BUFFER_SIZE);
        return false;
    }
    if (!receiveBlock(rxBuffer, length)) {
        return false;
    }
    rxReadPos = rxBuffer;
    rxRemaining = (uint16_t)length;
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
