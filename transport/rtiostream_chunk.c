/* The single system calls behind every send and receive: the bounded wait
 * for a readable socket, one send and one receive on a connection's data
 * socket (UDP framing in rtiostream_udp.c). Used by the server's peer upkeep
 * and by the rtIOStream calls, and uses neither. */
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "rtiostream_internal.h"

int64_t recvTimeoutMilliseconds(int timeout) {
    if (timeout == RECV_TIMEOUT_FOREVER) {
        return -1;
    }
    if (timeout == RECV_TIMEOUT_10MS) {
        return 10;
    }
    if (timeout <= 0) {
        return 0;
    }
    return (int64_t)timeout * 1000;
}

int64_t monotonicMilliseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* poll rather than select: the same wait, without select's limit on the
 * value of the socket handle. poll skips a negative handle and would sleep
 * out the whole time, so a socket that a close from a signal handler took
 * away fails at once. */
int waitReadable(int sock, const ConnectionData *record, int *ready, int64_t milliseconds) {
    *ready = 0;
    if (sock == TCPIP_INVALID_SOCKET) {
        errno = EBADF;
        return -1;
    }
    if (record->protocol == PROTOCOL_UDP && record->udpData->recvPacketBuffer->length > 0) {
        *ready = 1;
        return 0;
    }
    if (record->protocol == PROTOCOL_TCP && record->isServer &&
        record->serverData->readAhead.end > record->serverData->readAhead.begin) {
        *ready = 1;
        return 0;
    }
    struct pollfd watched = {.fd = sock, .events = POLLIN, .revents = 0};
    int count = poll(&watched, 1, milliseconds > INT_MAX ? INT_MAX : (int)milliseconds);
    if (count < 0 || (count == 1 && (watched.revents & POLLNVAL))) {
        return -1;
    }
    *ready = count == 1;
    return 0;
}

static size_t limitChunk(size_t size) { return size < TCPIP_MAX_CHUNK ? size : TCPIP_MAX_CHUNK; }

int sendChunk(ConnectionData *record, const void *src, size_t size, size_t *sizeSent) {
    if (record->protocol == PROTOCOL_UDP) {
        return sendUDPDatagram(record, src, size, sizeSent);
    }
    /* MSG_NOSIGNAL: a peer that has gone makes send fail instead of raising SIGPIPE. */
    ssize_t sent = send(record->sock, src, limitChunk(size), MSG_NOSIGNAL);
    if (sent < 0) {
        return -1;
    }
    *sizeSent = (size_t)sent;
    return 0;
}

static int nothingCameInTime(void) { return errno == EAGAIN || errno == EWOULDBLOCK; }

/* One receive with the given flags. A receive whose wait the socket itself
 * bounds (SO_RCVTIMEO, MSG_DONTWAIT) and that ran out of time moves 0 bytes
 * and sets *timedOut. */
static int receiveInto(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd, int flags,
                       int *timedOut) {
    size_t n = limitChunk(size);
    if (record->protocol == PROTOCOL_TCP) {
        ssize_t received = recv(record->sock, dst, n, flags);
        if (received < 0) {
            if (timedOut != NULL && nothingCameInTime()) {
                *timedOut = 1;
                *sizeRecvd = 0;
                return 0;
            }
            return -1;
        }
        *sizeRecvd = (size_t)received;
        return 0;
    }
    UDPPacketBuffer *packet = record->udpData->recvPacketBuffer;
    if (packet->length == 0) {
        int got = recvUDPDatagram(record, flags);
        if (got < 0) {
            return -1;
        }
        if (got == UDP_NOTHING_CAME && timedOut != NULL) {
            *timedOut = 1;
        }
    }
    size_t count = n < (size_t)packet->length ? n : (size_t)packet->length;
    if (count > 0) {
        memcpy(dst, packet->cursor, count);
        packet->cursor += count;
        packet->length -= (int32_t)count;
    }
    *sizeRecvd = count;
    return 0;
}

int recvChunk(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd) {
    return receiveInto(record, dst, size, sizeRecvd, 0, NULL);
}

int recvChunkWaiting(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd,
                     int *timedOut) {
    *timedOut = 0;
    const int timeout = record->blockingRecvTimeout;
    if (timeout == RECV_TIMEOUT_POLL) {
        return receiveInto(record, dst, size, sizeRecvd, MSG_DONTWAIT, timedOut);
    }
    const int64_t start = timeout == RECV_TIMEOUT_FOREVER ? 0 : monotonicMilliseconds();
    int result = receiveInto(record, dst, size, sizeRecvd, 0, timedOut);
    if (result == 0 || errno != EINTR || timeout == RECV_TIMEOUT_FOREVER) {
        return result;
    }
    /* A receive with a socket time limit is not restarted after any signal,
     * not even one without a handler, where a wait restarts by itself: wait
     * out the rest of the limit as a wait does, then receive what came. */
    const int64_t left = recvTimeoutMilliseconds(timeout) - (monotonicMilliseconds() - start);
    int ready = 0;
    if (waitReadable(record->sock, record, &ready, left > 0 ? left : 0) != 0) {
        return -1;
    }
    if (!ready) {
        *timedOut = 1;
        *sizeRecvd = 0;
        return 0;
    }
    return receiveInto(record, dst, size, sizeRecvd, MSG_DONTWAIT, timedOut);
}

int setReceiveWait(int sock, int timeout) {
    const int64_t milliseconds = recvTimeoutMilliseconds(timeout);
    /* Without a limit, or when polling (MSG_DONTWAIT), the socket needs none. */
    if (milliseconds <= 0) {
        return 0;
    }
    struct timeval limit = {.tv_sec = (time_t)(milliseconds / 1000),
                            .tv_usec = (suseconds_t)(milliseconds % 1000 * 1000)};
    if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
        printf("setsocketopt() SO_RCVTIMEO call failed.\n");
        return -1;
    }
    return 0;
}
