/* An in-memory stand-in for the stream transport, linked in place of it by
 * the application's unit tests. The host's side is scripted: a queue of
 * chunks that receives hand out (a receive never crosses a chunk, as bytes
 * arrive on a socket), and a record of every byte sent. */
#ifndef QUILLET_TESTS_XIL_APP_FAKE_STREAM_H
#define QUILLET_TESTS_XIL_APP_FAKE_STREAM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a receive does once every chunk has been handed out. */
typedef enum {
    FAKE_END_PEER_LOST, /* 0 bytes, success, and the server has no peer any more */
    FAKE_END_FAIL,      /* the transport fails (-1) */
} FakeEndOfInput;

/* Back to the start: open succeeds with id 0, peer present, no chunks, no
 * limits, nothing sent, end of input = FAKE_END_PEER_LOST. */
void fakeStreamReset(void);

/* Host bytes for later receives, as one chunk. */
void fakeStreamPushChunk(const uint8_t *data, size_t size);

/* A receive that brings nothing and leaves the peer query answering
 * peerAfter (an RTIOSTREAM_PEER_ value). */
void fakeStreamPushIdle(int peerAfter);

void fakeStreamSetEndOfInput(FakeEndOfInput end);
void fakeStreamSetOpenResult(int id);
void fakeStreamSetPeer(int peer);

/* Largest count a single receive or send moves; 0 = no limit. */
void fakeStreamSetRecvLimit(size_t maxPerCall);
void fakeStreamSetSendLimit(size_t maxPerCall);

/* Send calls from number n on (0-based) fail; -1 = never. */
void fakeStreamFailSendsFrom(int n);

/* The next count sends succeed without moving a byte. */
void fakeStreamStallSends(int count);

/* Everything sent since the last reset or clear. */
const uint8_t *fakeStreamSent(size_t *size);
void fakeStreamClearSent(void);

int fakeStreamRecvCalls(void);
/* The size each receive asked for, in order (the first 4096). */
const size_t *fakeStreamRecvSizes(size_t *count);
/* Calls of the idle wait (which fails once every chunk has been handed out). */
int fakeStreamIdleWaits(void);
int fakeStreamSendCalls(void);
int fakeStreamCloseCalls(void);
int fakeStreamIsOpen(void);

/* The argument vector the last open was given. */
int fakeStreamOpenArgc(void);
void **fakeStreamOpenArgv(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_TESTS_XIL_APP_FAKE_STREAM_H */
