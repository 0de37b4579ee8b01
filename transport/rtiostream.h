/* Stream transport: a byte stream over TCP/IP or UDP/IP, as server or client.
 *
 * rtIOStreamOpen takes its settings from an argument vector (the options it
 * recognises are replaced by null pointers) and returns a connection id 0..49,
 * or -1. Send and receive may move fewer bytes than asked, including none,
 * while returning 0; callers loop. Every call returns 0 or -1. */
#ifndef QUILLET_TRANSPORT_RTIOSTREAM_H
#define QUILLET_TRANSPORT_RTIOSTREAM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int rtIOStreamOpen(int argc, void *argv[]);
int rtIOStreamSend(int streamID, const void *src, size_t size, size_t *sizeSent);
int rtIOStreamRecv(int streamID, void *dst, size_t size, size_t *sizeRecvd);
int rtIOStreamClose(int streamID);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_TRANSPORT_RTIOSTREAM_H */
