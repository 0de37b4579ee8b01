/* Stand-in declarations of the stream transport's interface, used only
 * until the transport folder is part of the build. */
#ifndef RTIOSTREAM_H
#define RTIOSTREAM_H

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

#endif
