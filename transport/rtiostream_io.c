/* rtIOStreamSend, rtIOStreamRecv and rtIOStreamClose on an open connection:
 * a server's wait for its peer, the bounded wait for data, one send or
 * receive (rtiostream_chunk.c), and the release of the sockets at close. */
#include <stdio.h>

#include "rtiostream_internal.h"

RTIOSTREAM_EXPORT int rtIOStreamSend(int streamID, const void *src, size_t size, size_t *sizeSent) {
    ConnectionData *record = findOpenConnection(streamID);
    if (sizeSent != NULL) {
        *sizeSent = 0;
    }
    if (record == NULL || sizeSent == NULL || (src == NULL && size > 0)) {
        return -1;
    }
    enterConnectionCall(record);
    int result = 0;
    if (record->isServer && record->sock == TCPIP_INVALID_SOCKET) {
        initialUDPServerRecvfrom(record);
    }
    if (record->sock != TCPIP_INVALID_SOCKET) {
        result = sendChunk(record, src, size, sizeSent);
    }
    if (leaveConnectionCall(record)) {
        *sizeSent = 0;
        result = -1;
    }
    if (record->verbose) {
        transportPrint("rtIOStreamSend (connection id %d): size = %lu, sizeSent = %lu\n", streamID,
                       (unsigned long)(uint32_t)size, (unsigned long)(uint32_t)*sizeSent);
    }
    return result;
}

/* The socket itself bounds the wait (set up at open): no separate wait. */
static int recvAsClient(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd) {
    int timedOut = 0;
    int result = recvChunkWaiting(record, dst, size, sizeRecvd, &timedOut);
    /* Nothing came, not for lack of time: the server has closed its side.
     * The socket stays open; the peer query tells this from "no data yet". */
    if (result == 0 && *sizeRecvd == 0 && !timedOut && size > 0 &&
        record->protocol == PROTOCOL_TCP) {
        record->isPeerClosed = 1;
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
    enterConnectionCall(record);
    int result = record->isServer ? recvAsServer(record, dst, size, sizeRecvd)
                                  : recvAsClient(record, dst, size, sizeRecvd);
    if (leaveConnectionCall(record)) {
        *sizeRecvd = 0;
        result = -1;
    }
    if (record->verbose) {
        transportPrint("rtIOStreamRecv (connection id %d): size = %lu, sizeRecvd = %lu\n", streamID,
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
        transportPrint("rtIOStreamClose (connection id %d)\n", streamID);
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
        returnCallerSocket(&record->sock, &record->caller, record->protocol);
    }
    /* Called from a signal handler in the middle of a send or receive on this
     * connection: that call still uses the record and releases it when it
     * returns; the sockets are closed already, so it fails. */
    if (record->callsInProgress > 0) {
        record->isClosePending = 1;
    } else {
        releaseConnection(record);
    }
    return result;
}
