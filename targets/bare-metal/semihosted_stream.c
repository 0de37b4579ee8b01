/* The stream transport of the bare-metal targets on the emulator: the four rtIOStream functions
 * over the processor's debug channel, and the peer queries the application makes of its
 * transport. The channel is the emulator's standard input, a connected socket the host set up,
 * read and written with semihosting calls: one call moves a whole message, where the board's
 * one-byte UART took one hand-off between the emulator's threads per byte. The XIL messages pass
 * as the same byte stream as over TCP. One connection (id 0), no options, no heap.
 *
 * A receive serves what an earlier read brought in first; only when that is used up does it read
 * again, taking whatever the host has sent so far (at least one byte: the read waits in the
 * emulator until there is one). So the application's three receives of a command (type, length,
 * payload) cost one read. The end of the input means the host has gone: the receive then brings
 * nothing and the peer shows as lost. A failed read or write breaks the stream. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "rtiostream.h"
#include "rtiostream_peer.h"
#include "semihosting.h"

#define SEMIHOSTED_STREAM_ID 0
#define READ_AHEAD_SIZE 512

static int channel = -1; /* the semihosting handle, opened once and kept */
static bool streamOpen = false;
static bool streamBroken = false;
static bool hostGone = false;

static uint8_t readAhead[READ_AHEAD_SIZE];
static size_t readAheadPos = 0; /* next byte not yet handed out */
static size_t readAheadEnd = 0; /* end of the bytes read */

static bool validStream(int streamID) {
    return streamOpen && !streamBroken && streamID == SEMIHOSTED_STREAM_ID;
}

int rtIOStreamOpen(int argc, void *argv[]) {
    (void)argc;
    (void)argv;
    if (streamOpen) return -1;
    if (channel < 0) channel = semihostOpenInput();
    if (channel < 0) return -1;
    streamOpen = true;
    streamBroken = false;
    hostGone = false;
    readAheadPos = readAheadEnd = 0;
    return SEMIHOSTED_STREAM_ID;
}

int rtIOStreamSend(int streamID, const void *src, size_t size, size_t *sizeSent) {
    if (sizeSent == NULL) return -1;
    *sizeSent = 0;
    if (!validStream(streamID) || (src == NULL && size > 0)) return -1;
    const uint8_t *bytes = (const uint8_t *)src;
    while (*sizeSent < size) {
        const long n = semihostWrite(channel, bytes + *sizeSent, size - *sizeSent);
        /* A write that moves nothing would be tried for ever: as broken as a failed one. */
        if (n <= 0) {
            streamBroken = true;
            return -1;
        }
        *sizeSent += (size_t)n;
    }
    return 0;
}

/* Reads what the host has sent into dst (at most size bytes): 0 with the count, or -1 once the
 * stream broke. The end of the input leaves the count at 0 and marks the host gone. */
static int readChannel(uint8_t *dst, size_t size, size_t *count) {
    *count = 0;
    if (hostGone) return 0;
    const long n = semihostRead(channel, dst, size);
    if (n < 0) {
        streamBroken = true;
        return -1;
    }
    if (n == 0) hostGone = true;
    *count = (size_t)n;
    return 0;
}

int rtIOStreamRecv(int streamID, void *dst, size_t size, size_t *sizeRecvd) {
    if (sizeRecvd == NULL) return -1;
    *sizeRecvd = 0;
    if (!validStream(streamID) || (dst == NULL && size > 0)) return -1;
    if (size == 0) return 0;
    if (readAheadPos == readAheadEnd) {
        /* A request as large as the buffer goes straight into the caller's memory. */
        if (size >= READ_AHEAD_SIZE) return readChannel((uint8_t *)dst, size, sizeRecvd);
        readAheadPos = readAheadEnd = 0;
        if (readChannel(readAhead, READ_AHEAD_SIZE, &readAheadEnd) != 0) return -1;
    }
    const size_t waiting = readAheadEnd - readAheadPos;
    const size_t n = waiting < size ? waiting : size;
    memcpy(dst, readAhead + readAheadPos, n);
    readAheadPos += n;
    *sizeRecvd = n;
    return 0;
}

/* The receive waits in the emulator itself; a receive that brought nothing means the host has
 * gone, which the peer state tells. */
int rtIOStreamWaitForData(int streamID) { return validStream(streamID) ? 0 : -1; }

int rtIOStreamClose(int streamID) {
    if (!streamOpen || streamID != SEMIHOSTED_STREAM_ID) return -1;
    streamOpen = false;
    streamBroken = false;
    readAheadPos = readAheadEnd = 0;
    return 0;
}

/* The host is there from the start; once its end of the channel has closed it never comes
 * back. */
int rtIOStreamPeerState(int streamID) {
    if (!streamOpen || streamID != SEMIHOSTED_STREAM_ID) return -1;
    return hostGone ? RTIOSTREAM_PEER_LOST : RTIOSTREAM_PEER_CONNECTED;
}
