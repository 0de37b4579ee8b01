/* The single system calls behind every send and receive: the bounded wait
 * for a readable socket, one send and one receive on a connection's data
 * socket (UDP framing in rtiostream_udp.c). Used by the server's peer upkeep
 * and by the rtIOStream calls, and uses neither. */
#include <limits.h>
#include <poll.h>
#include <string.h>

#include "rtiostream_internal.h"

static int timeoutMilliseconds(int timeout) {
    if (timeout == RECV_TIMEOUT_FOREVER) {
        return -1;
    }
    if (timeout == RECV_TIMEOUT_10MS) {
        return 10;
    }
    if (timeout <= 0) {
        return 0;
    }
    return timeout > INT_MAX / 1000 ? INT_MAX : timeout * 1000;
}

/* poll rather than select: the same wait, without select's limit on the
 * value of the socket handle. */
int waitReadable(int sock, const ConnectionData *record, int *ready, int timeout) {
    *ready = 0;
    if (record->protocol == PROTOCOL_UDP && record->udpData->recvPacketBuffer->length > 0) {
        *ready = 1;
        return 0;
    }
    struct pollfd watched = {.fd = sock, .events = POLLIN, .revents = 0};
    int count = poll(&watched, 1, timeoutMilliseconds(timeout));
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

int recvChunk(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd) {
    size_t n = limitChunk(size);
    if (record->protocol == PROTOCOL_TCP) {
        ssize_t received = recv(record->sock, dst, n, 0);
        if (received < 0) {
            return -1;
        }
        *sizeRecvd = (size_t)received;
        return 0;
    }
    UDPPacketBuffer *packet = record->udpData->recvPacketBuffer;
    if (packet->length == 0 && recvUDPDatagram(record) != 0) {
        return -1;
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
