/* Sending, receiving and closing on an open connection: the bounded wait for
 * data and the single send or receive call behind each rtIOStreamSend and
 * rtIOStreamRecv, and the release of the sockets at close. */
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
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

RTIOSTREAM_EXPORT int rtIOStreamSend(int streamID, const void *src, size_t size, size_t *sizeSent) {
    ConnectionData *record = findOpenConnection(streamID);
    if (sizeSent != NULL) {
        *sizeSent = 0;
    }
    if (record == NULL || sizeSent == NULL || (src == NULL && size > 0)) {
        return -1;
    }
    int result = 0;
    if (record->isServer && record->sock == TCPIP_INVALID_SOCKET) {
        initialUDPServerRecvfrom(record);
    }
    if (record->sock != TCPIP_INVALID_SOCKET) {
        result = sendChunk(record, src, size, sizeSent);
    }
    if (record->verbose) {
        printf("rtIOStreamSend (connection id %d): size = %lu, sizeSent = %lu\n", streamID,
               (unsigned long)(uint32_t)size, (unsigned long)(uint32_t)*sizeSent);
    }
    return result;
}

RTIOSTREAM_EXPORT int rtIOStreamRecv(int streamID, void *dst, size_t size, size_t *sizeRecvd) {
    ConnectionData *record = findOpenConnection(streamID);
    if (sizeRecvd != NULL) {
        *sizeRecvd = 0;
    }
    if (record == NULL || sizeRecvd == NULL || (dst == NULL && size > 0)) {
        return -1;
    }
    int result = 0;
    if (record->isServer) {
        result = recvAsServer(record, dst, size, sizeRecvd);
    } else {
        int ready = 1;
        if (record->blockingRecvTimeout != RECV_TIMEOUT_FOREVER) {
            result = waitReadable(record->sock, record, &ready, record->blockingRecvTimeout);
        }
        if (result == 0 && ready) {
            result = recvChunk(record, dst, size, sizeRecvd);
        }
    }
    if (record->verbose) {
        printf("rtIOStreamRecv (connection id %d): size = %lu, sizeRecvd = %lu\n", streamID,
               (unsigned long)(uint32_t)size, (unsigned long)(uint32_t)*sizeRecvd);
    }
    return result;
}

RTIOSTREAM_EXPORT int rtIOStreamClose(int streamID) {
    ConnectionData *record = findOpenConnection(streamID);
    if (record == NULL) {
        return -1;
    }
    if (record->verbose) {
        printf("rtIOStreamClose (connection id %d)\n", streamID);
    }
    int result = 0;
    if (record->isServer) {
        ServerData *server = record->serverData;
        if (record->protocol == PROTOCOL_TCP) {
            if (record->sock != TCPIP_INVALID_SOCKET) {
                result = drainBeforeClose(record);
            }
            closeSocket(&record->sock);
            closeSocket(&server->listenSock);
        } else {
            /* The data socket, when there is one, is the bound socket itself. */
            closeSocket(&server->listenSock);
            record->sock = TCPIP_INVALID_SOCKET;
        }
    } else {
        closeSocket(&record->sock);
    }
    releaseConnection(record);
    return result;
}
