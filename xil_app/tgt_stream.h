/* The application's one stream connection to its host: open and close, and
 * the two ways bytes move over it (a whole block out, whatever has arrived
 * in). Both directions end in failure once the host has gone: a transport
 * error, or a host that has left after the session started (the host never
 * reconnects, so waiting for another would leave the program orphaned). A
 * peer that leaves before sending a byte is not the host; a server waits for
 * the next one. */
#ifndef QUILLET_XIL_APP_TGT_STREAM_H
#define QUILLET_XIL_APP_TGT_STREAM_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Hands the whole argument vector to the transport; keeps the connection id.
 * Returns the id, or -1 when the transport could not open the stream. */
int32_t tgtStreamOpen(int argc, char *argv[]);

/* Closes the stream; returns what the transport reported (0: closed). */
int32_t tgtStreamClose(void);

/* The connection id kept at open (-1 before a successful open). */
int32_t tgtStreamID(void);

/* Sends all size bytes, calling the transport as often as it takes.
 * False when the transport fails or the host has gone. */
bool tgtStreamSendAll(const uint8_t *data, size_t size);

/* One receive of up to capacity bytes; *received may be 0 when nothing came
 * in time, after which it sleeps until the stream has something to receive.
 * False when the transport fails or the host has gone. */
bool tgtStreamRecvSome(uint8_t *dst, size_t capacity, size_t *received);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_XIL_APP_TGT_STREAM_H */
