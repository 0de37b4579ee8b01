#include "tgt_tx.h"

#include <stddef.h>
#include <string.h>

#include "tgt_stream.h"
#include "xil_protocol.h"

#define TX_FLAG_OFFSET MSG_HEADER_SIZE
#define TX_DATA_OFFSET (MSG_HEADER_SIZE + 1)

/* Each message is built in place in an XIL_BUFFER_SIZE window. Finished
 * responses may wait at the front (tgtEndResponseDeferred), with the
 * response in progress right behind them; there is always room for one
 * whole message behind the last one waiting. */
#define TX_STORAGE_SIZE (2 * XIL_BUFFER_SIZE)

static uint8_t txStorage[TX_STORAGE_SIZE];

static size_t txWaiting;    /* bytes of finished messages at the front, not yet sent */
static uint8_t *txBuffer;   /* the message in progress, behind them; null when unbound */
static uint16_t txCount;    /* response data bytes held, 0..XIL_RESPONSE_DATA_MAX */
static uint8_t *txWritePos; /* where the next data byte goes */

static void beginMessage(void) {
    txBuffer = txStorage + txWaiting;
    txBuffer[TX_FLAG_OFFSET] = RESP_PARTIAL;
    txCount = 0;
    txWritePos = txBuffer + TX_DATA_OFFSET;
}

int32_t tgtTxReset(void) {
    txWaiting = 0;
    beginMessage();
    return 0;
}

void tgtTxRelease(void) {
    txWaiting = 0;
    txBuffer = NULL;
    txWritePos = NULL;
    txCount = 0;
}

static void writeHeader(uint8_t *buffer, uint8_t type, uint16_t length) {
    buffer[0] = type;
    xilPutU32(buffer + 1, length);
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

/* The responses waiting go out in the same send, in front of this one. */
int32_t tgtTxFlush(void) {
    if (txBuffer == NULL) {
        return 3;
    }
    const uint16_t length = (uint16_t)(txCount + 1);
    writeHeader(txBuffer, MSG_TYPE_APP, length);
    if (!tgtStreamSendAll(txStorage, txWaiting + MSG_HEADER_SIZE + length)) {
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

int32_t tgtEndResponseDeferred(void) {
    if (txBuffer == NULL) {
        return 3;
    }
    const uint16_t length = (uint16_t)(txCount + 1);
    const size_t end = txWaiting + MSG_HEADER_SIZE + length;
    if (end + XIL_BUFFER_SIZE > TX_STORAGE_SIZE) {
        return tgtEndResponse();
    }
    txBuffer[TX_FLAG_OFFSET] = RESP_COMPLETE;
    writeHeader(txBuffer, MSG_TYPE_APP, length);
    txWaiting = end;
    beginMessage();
    return 0;
}

bool tgtTxSendWaiting(void) {
    if (txWaiting == 0 || txBuffer == NULL) {
        return true;
    }
    if (!tgtStreamSendAll(txStorage, txWaiting)) {
        return false;
    }
    /* The response in progress (flag and data so far) moves to the front. */
    const size_t inProgress = TX_DATA_OFFSET + txCount;
    memmove(txStorage, txBuffer, inProgress);
    txWaiting = 0;
    txBuffer = txStorage;
    txWritePos = txBuffer + inProgress;
    return true;
}

bool tgtMsgSend(uint8_t *buffer, uint8_t type, uint16_t length) {
    if (buffer == NULL || !tgtTxSendWaiting()) {
        return false;
    }
    writeHeader(buffer, type, length);
    return tgtStreamSendAll(buffer, (size_t)length + MSG_HEADER_SIZE);
}

uint16_t tgtTxCount(void) { return txCount; }

const uint8_t *tgtTxBuffer(void) { return txBuffer; }
