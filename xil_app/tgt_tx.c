#include "tgt_tx.h"

#include <stddef.h>
#include <string.h>

#include "tgt_stream.h"
#include "xil_protocol.h"

#define TX_FLAG_OFFSET MSG_HEADER_SIZE
#define TX_DATA_OFFSET (MSG_HEADER_SIZE + 1)

static uint8_t txStorage[XIL_BUFFER_SIZE];

static uint8_t *txBuffer;   /* txStorage once bound, else null */
static uint16_t txCount;    /* response data bytes held, 0..XIL_RESPONSE_DATA_MAX */
static uint8_t *txWritePos; /* where the next data byte goes */

int32_t tgtTxReset(void) {
    txBuffer = txStorage;
    txBuffer[TX_FLAG_OFFSET] = RESP_PARTIAL;
    txCount = 0;
    txWritePos = txBuffer + TX_DATA_OFFSET;
    return 0;
}

void tgtTxRelease(void) {
    txBuffer = NULL;
    txWritePos = NULL;
    txCount = 0;
}

int32_t tgtTxAppend(const uint8_t *data, uint32_t n) {
    if (txBuffer == NULL) {
        return 3;
    }
    while (n > 0) {
        if (txCount == XIL_RESPONSE_DATA_MAX && tgtTxFlush() != 0) {
            return 3;
        }
        uint32_t room = XIL_RESPONSE_DATA_MAX - txCount;
        uint32_t k = n < room ? n : room;
        memcpy(txWritePos, data, k);
        txCount = (uint16_t)(txCount + k);
        txWritePos += k;
        data += k;
        n -= k;
    }
    return 0;
}

int32_t tgtTxFlush(void) {
    if (!tgtMsgSend(txBuffer, MSG_TYPE_APP, (uint16_t)(txCount + 1))) {
        return 3;
    }
    return tgtTxReset() == 0 ? 0 : 3;
}

int32_t tgtEndResponse(void) {
    if (txBuffer == NULL) {
        return 3;
    }
    txBuffer[TX_FLAG_OFFSET] = RESP_COMPLETE;
    return tgtTxFlush() == 0 ? 0 : 3;
}

bool tgtMsgSend(uint8_t *buffer, uint8_t type, uint16_t length) {
    if (buffer == NULL) {
        return false;
    }
    buffer[0] = type;
    buffer[1] = (uint8_t)(length & 0xFFu);
    buffer[2] = (uint8_t)(length >> 8);
    buffer[3] = 0;
    buffer[4] = 0;
    return tgtStreamSendAll(buffer, (size_t)length + MSG_HEADER_SIZE);
}

uint16_t tgtTxCount(void) { return txCount; }

const uint8_t *tgtTxBuffer(void) { return txBuffer; }
