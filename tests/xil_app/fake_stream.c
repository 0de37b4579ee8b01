/*
 * Plays the host's side of a stream from static arrays and counters: the push functions queue
 * input, the rtIOStream functions consume it and record what is sent, and the getters report what
 * happened. A test calls fakeStreamReset before anything else, because the zeroed statics are not
 * the starting state: a failSendsFrom of 0 fails every send. The setters only store values that
 * later stream calls read, so the script can be extended between calls. Stream calls other than
 * open return -1 unless the stream is open and the id equals openResult.
 */
#include "fake_stream.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtiostream.h"
#include "rtiostream_peer.h"

#define FAKE_INPUT_BYTES (1u << 20)
#define FAKE_MAX_CHUNKS 4096
#define FAKE_SENT_BYTES (1u << 20)
#define FAKE_MAX_RECV_SIZES 4096

typedef struct {
    size_t offset; /* into inputBytes */
    size_t size;   /* 0: an idle receive */
    int peerAfter; /* idle receives: the peer state they leave */
} Chunk;

static uint8_t inputBytes[FAKE_INPUT_BYTES];
static size_t inputUsed;
static Chunk chunks[FAKE_MAX_CHUNKS];
static size_t chunkCount;
static size_t chunkIndex;    /* the chunk receives take from now */
static size_t chunkConsumed; /* bytes of it already handed out */

static uint8_t sentBytes[FAKE_SENT_BYTES];
static size_t sentUsed;

static FakeEndOfInput endOfInput;
static int openResult;
static int isOpen;
static int peer;
static size_t recvLimit;
static size_t sendLimit;
static int failSendsFrom;
static int stalledSends;
static int recvCalls;
static int sendCalls;
static int closeCalls;
static int openArgc;
static void **openArgv;
static int emptyRecvsInARow;
static int idleWaits;
static size_t recvSizes[FAKE_MAX_RECV_SIZES];
static size_t recvSizeCount;

/* An application that keeps receiving this long without getting a byte
 * would turn forever; stop the test instead of hanging. */
#define FAKE_MAX_EMPTY_RECVS 10000

/* Does not return, and the callers rely on that: their bounds checks have no other exit before the
   copy. */
static void fail(const char *what) {
    fprintf(stderr, "fake stream: %s\n", what);
    abort();
}

void fakeStreamReset(void) {
    inputUsed = 0;
    chunkCount = 0;
    chunkIndex = 0;
    chunkConsumed = 0;
    sentUsed = 0;
    endOfInput = FAKE_END_PEER_LOST;
    openResult = 0;
    isOpen = 0;
    peer = 1;
    recvLimit = 0;
    sendLimit = 0;
    failSendsFrom = -1;
    stalledSends = 0;
    recvCalls = 0;
    sendCalls = 0;
    closeCalls = 0;
    openArgc = 0;
    openArgv = NULL;
    emptyRecvsInARow = 0;
    idleWaits = 0;
    recvSizeCount = 0;
}

static void pushChunk(const uint8_t *data, size_t size, int peerAfter) {
    /* Subtracting from the capacity cannot wrap, since inputUsed never exceeds it; inputUsed +
       size could for a huge size. */
    if (chunkCount == FAKE_MAX_CHUNKS || FAKE_INPUT_BYTES - inputUsed < size) {
        fail("too much scripted input");
    }
    /* Idle chunks pass NULL, which memcpy must not get even for zero bytes. */
    if (size > 0) {
        memcpy(inputBytes + inputUsed, data, size);
    }
    /* The offset is stored before inputUsed moves on: pushes of 3 and then 5 bytes get offsets 0
       and 3. */
    chunks[chunkCount++] = (Chunk){inputUsed, size, peerAfter};
    inputUsed += size;
}

void fakeStreamPushChunk(const uint8_t *data, size_t size) {
    /* receive() takes size 0 as the mark of an idle chunk, so empty data would silently become
       one. */
    if (size == 0) {
        fail("a data chunk needs at least one byte; use fakeStreamPushIdle");
    }
    pushChunk(data, size, 1);
}

void fakeStreamPushIdle(int peerAfter) { pushChunk(NULL, 0, peerAfter); }

void fakeStreamSetEndOfInput(FakeEndOfInput end) { endOfInput = end; }

void fakeStreamSetOpenResult(int id) { openResult = id; }

void fakeStreamSetPeer(int value) { peer = value; }

void fakeStreamSetRecvLimit(size_t maxPerCall) { recvLimit = maxPerCall; }

void fakeStreamSetSendLimit(size_t maxPerCall) { sendLimit = maxPerCall; }

void fakeStreamFailSendsFrom(int n) { failSendsFrom = n; }

void fakeStreamStallSends(int count) { stalledSends = count; }

const uint8_t *fakeStreamSent(size_t *size) {
    *size = sentUsed;
    return sentBytes;
}

/* Later sends overwrite the buffer from its start; sendCalls runs on, so fakeStreamFailSendsFrom
   still counts from the reset. */
void fakeStreamClearSent(void) { sentUsed = 0; }

int fakeStreamRecvCalls(void) { return recvCalls; }

int fakeStreamIdleWaits(void) { return idleWaits; }

const size_t *fakeStreamRecvSizes(size_t *count) {
    *count = recvSizeCount;
    return recvSizes;
}

int fakeStreamSendCalls(void) { return sendCalls; }

int fakeStreamCloseCalls(void) { return closeCalls; }

int fakeStreamIsOpen(void) { return isOpen; }

int fakeStreamOpenArgc(void) { return openArgc; }

void **fakeStreamOpenArgv(void) { return openArgv; }

/* With limit 4, 10 gives 4 and 3 stays 3; with limit 0, 10 stays 10. */
static size_t limited(size_t size, size_t limit) {
    return limit != 0 && size > limit ? limit : size;
}

int rtIOStreamOpen(int argc, void *argv[]) {
    openArgc = argc;
    /* Keeps the caller's pointer, not a copy, so it is usable only while that array lives. */
    openArgv = argv;
    isOpen = openResult != -1;
    return openResult;
}

int rtIOStreamSend(int streamID, const void *src, size_t size, size_t *sizeSent) {
    *sizeSent = 0;
    /* Counted before any check, so failed and stalled sends use up numbers too: with failSendsFrom
       2, calls 0 and 1 can succeed and call 2 fails. */
    int call = sendCalls++;
    if (!isOpen || streamID != openResult || (failSendsFrom >= 0 && call >= failSendsFrom)) {
        return -1;
    }
    if (stalledSends > 0) {
        stalledSends--;
        return 0;
    }
    size_t n = limited(size, sendLimit);
    if (FAKE_SENT_BYTES - sentUsed < n) {
        fail("too much sent");
    }
    memcpy(sentBytes + sentUsed, src, n);
    sentUsed += n;
    *sizeSent = n;
    return 0;
}

/* Writes *sizeRecvd only when data is handed out; the caller must have zeroed it. */
static int receive(int streamID, void *dst, size_t size, size_t *sizeRecvd) {
    if (!isOpen || streamID != openResult) {
        return -1;
    }
    /* Nothing advances here, so each further receive ends the same way until a chunk is pushed. */
    if (chunkIndex == chunkCount) {
        if (endOfInput == FAKE_END_FAIL) {
            return -1;
        }
        peer = 0;
        return 0;
    }
    Chunk *chunk = &chunks[chunkIndex];
    if (chunk->size == 0) {
        peer = chunk->peerAfter;
        chunkIndex++;
        return 0;
    }
    size_t left = chunk->size - chunkConsumed;
    /* A 10-byte chunk read with size 8 and recvLimit 4 comes out as 4, 4 and 2 bytes. */
    size_t n = limited(size < left ? size : left, recvLimit);
    memcpy(dst, inputBytes + chunk->offset + chunkConsumed, n);
    chunkConsumed += n;
    if (chunkConsumed == chunk->size) {
        chunkIndex++;
        chunkConsumed = 0;
    }
    *sizeRecvd = n;
    return 0;
}

int rtIOStreamRecv(int streamID, void *dst, size_t size, size_t *sizeRecvd) {
    *sizeRecvd = 0;
    recvCalls++;
    if (recvSizeCount < FAKE_MAX_RECV_SIZES) {
        recvSizes[recvSizeCount++] = size;
    }
    int result = receive(streamID, dst, size, sizeRecvd);
    /* Failed receives count as empty too; any byte received restarts the count. */
    emptyRecvsInARow = *sizeRecvd > 0 ? 0 : emptyRecvsInARow + 1;
    if (emptyRecvsInARow > FAKE_MAX_EMPTY_RECVS) {
        fail("the application keeps receiving without getting anything");
    }
    return result;
}

int rtIOStreamClose(int streamID) {
    closeCalls++;
    if (!isOpen || streamID != openResult) {
        return -1;
    }
    isOpen = 0;
    return 0;
}

int rtIOStreamPeerState(int streamID) {
    if (!isOpen || streamID != openResult) {
        return -1;
    }
    return peer;
}

/* Returns at once. With the script used up nothing would ever come: a real
 * transport would sleep for ever, the fake fails the wait instead. */
int rtIOStreamWaitForData(int streamID) {
    idleWaits++;
    /* A queued idle chunk also lets the wait succeed, and the next receive then consumes it. */
    return isOpen && streamID == openResult && chunkIndex < chunkCount ? 0 : -1;
}
