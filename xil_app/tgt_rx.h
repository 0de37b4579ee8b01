/* Receive side: turns the host's messages back into one continuous command
 * stream. Each message is received as its type byte, its length and its
 * payload, the payload into the static receive buffer. */
#ifndef QUILLET_XIL_APP_TGT_RX_H
#define QUILLET_XIL_APP_TGT_RX_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets the current payload. */
void tgtRxReset(void);

/* Command bytes of the current host message not read yet. */
uint32_t tgtRxUnread(void);

/* Receives the next whole host message and makes its payload the current
 * one (the type byte is not examined). False when the transport fails, the
 * host has gone, or the message announces more than XIL_BUFFER_SIZE bytes. */
bool tgtMsgReceive(void);

/* Delivers the next n bytes of the command stream into dest, receiving
 * messages as needed. 0 on success, 1 when a receive failed. */
int32_t tgtRxRead(uint8_t *dest, uint32_t n);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_XIL_APP_TGT_RX_H */
