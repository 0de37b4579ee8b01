/* Transmit side: the static transmit buffer in which each response is built
 * in place, and the framing of every message the application sends. A
 * finished response may wait in the buffer while the host's current message
 * still holds commands, so that their responses leave in one send. */
#ifndef QUILLET_XIL_APP_TGT_TX_H
#define QUILLET_XIL_APP_TGT_TX_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Binds the transmit buffer; response flag 0, data count 0. 0, or 1 if the
 * buffer cannot be bound. */
int32_t tgtTxReset(void);

/* Appends n bytes of response data, sending full buffers on the way as
 * RESP_PARTIAL messages. 0, or 3 when such a send failed. */
int32_t tgtTxAppend(const uint8_t *data, uint32_t n);

/* Sends the buffer as one MSG_TYPE_APP message, behind the responses still
 * waiting, in one block, and resets it. 0, or 3 on failure, in which case the
 * buffer keeps its flag and data (and what was waiting). */
int32_t tgtTxFlush(void);

/* Sets the response flag to RESP_COMPLETE and flushes. 0, or 3 on failure. */
int32_t tgtEndResponse(void);

/* Ends the response like tgtEndResponse but leaves the finished message
 * waiting in the buffer, to go out with the next send; sends at once when no
 * room for another whole message would be left behind it. 0, or 3. */
int32_t tgtEndResponseDeferred(void);

/* Sends the responses waiting, if any; the response in progress stays.
 * False when the send failed. */
bool tgtTxSendWaiting(void);

/* Writes the 5-byte header (type, little-endian length) into buffer[0..4]
 * and sends header and the length payload bytes after it as one block,
 * after the responses waiting. False if buffer is missing or a send failed. */
bool tgtMsgSend(uint8_t *buffer, uint8_t type, uint16_t length);

/* Unbinds the transmit buffer (it is static: nothing to free); what was
 * waiting is dropped. */
void tgtTxRelease(void);

/* Bytes of response data held now (for tests and the fault report). */
uint16_t tgtTxCount(void);

/* The bound buffer (header space, flag, data), or null when unbound. */
const uint8_t *tgtTxBuffer(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_XIL_APP_TGT_TX_H */
