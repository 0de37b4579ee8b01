/* The server's peer: waiting for a client (accept for TCP, the first
 * datagram for UDP), receiving with the upkeep of the peer, and the drain of
 * a TCP peer before close. */
#include <errno.h>
#include <stdio.h>
#include <time.h>

#include "rtiostream_internal.h"
#include "rtiostream_peer.h"

/* Forgets the current peer; the next send or receive waits for a new one.
 * A UDP server's data socket is its bound socket, so that goes too, and so
 * do the bytes still buffered from the lost peer. */
static void dropServerPeer(ConnectionData *record) {
    closeSocket(&record->sock);
    if (record->protocol == PROTOCOL_UDP) {
        record->serverData->listenSock = TCPIP_INVALID_SOCKET;
        rewindUDPPacketBuffer(record->udpData->recvPacketBuffer);
    }
}

static void acceptTCPPeer(ConnectionData *record) {
    ServerData *server = record->serverData;
    int sock = accept(server->listenSock, NULL, NULL);
    if (sock < 0) {
        printf("accept() for comm socket failed.\n");
        closeSocket(&server->listenSock);
        return;
    }
    record->sock = sock;
    server->peersTaken++;
}

static void takeFirstUDPDatagram(ConnectionData *record) {
    ServerData *server = record->serverData;
    struct sockaddr_in from;
    socklen_t fromLen;
    record->udpData->isFirstRecvPacket = 1;
    if (recvDatagramFrom(record, &from, &fromLen) != 0) {
        closeSocket(&server->listenSock);
        rewindUDPPacketBuffer(record->udpData->recvPacketBuffer);
        printf("initialUDPServerRecvfrom() failed.\n");
        return;
    }
    /* From now on the bound socket talks to this sender only. */
    if (connect(server->listenSock, (struct sockaddr *)&from, fromLen) != 0) {
        closeSocket(&server->listenSock);
        rewindUDPPacketBuffer(record->udpData->recvPacketBuffer);
        printf("Server connect() failed.\n");
        return;
    }
    record->sock = server->listenSock;
    server->peersTaken++;
}

void initialUDPServerRecvfrom(ConnectionData *record) {
    ServerData *server = record->serverData;
    if (server->listenSock == TCPIP_INVALID_SOCKET) {
        server->listenSock =
            openServerSocket(server->port, server->serverInfoFile, record->protocol,
                             record->udpSendBufSize, record->udpRecvBufSize);
        if (server->listenSock == TCPIP_INVALID_SOCKET) {
            return;
        }
    }
    int ready = 0;
    if (waitReadable(server->listenSock, record, &ready, record->blockingRecvTimeout) != 0 ||
        !ready) {
        return;
    }
    if (record->protocol == PROTOCOL_TCP) {
        acceptTCPPeer(record);
    } else {
        takeFirstUDPDatagram(record);
    }
}

int recvAsServer(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd) {
    *sizeRecvd = 0;
    int result = 0;
    if (record->sock == TCPIP_INVALID_SOCKET) {
        initialUDPServerRecvfrom(record);
        if (record->sock == TCPIP_INVALID_SOCKET) {
            return 0;
        }
    }
    int ready = 1;
    if (record->blockingRecvTimeout != RECV_TIMEOUT_FOREVER) {
        result = waitReadable(record->sock, record, &ready, record->blockingRecvTimeout);
    }
    if (result == 0 && ready && size > 0) {
        result = recvChunk(record, dst, size, sizeRecvd);
        if (*sizeRecvd == 0) {
            /* Readable but nothing came: the peer has closed, reset or failed. */
            if (result != 0 && record->protocol == PROTOCOL_TCP && errno == ECONNRESET) {
                result = 0;
            }
            dropServerPeer(record);
        }
    }
    if (result != 0 && record->sock != TCPIP_INVALID_SOCKET) {
        dropServerPeer(record);
    }
    return result;
}

static double monotonicSeconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* Reads and discards what the peer still sends until it closes its side or
 * keeps quiet for the drain timeout. A peer that never stops sending is
 * given up after the same time, so that close always ends. */
int drainBeforeClose(ConnectionData *record) {
    int savedTimeout = record->blockingRecvTimeout;
    record->blockingRecvTimeout = TCPIP_DRAIN_TIMEOUT_SECS;
    double deadline = monotonicSeconds() + TCPIP_DRAIN_TIMEOUT_SECS;
    unsigned char scratch[TCPIP_DRAIN_CHUNK];
    size_t count = 0;
    int result;
    do {
        result = recvAsServer(record, scratch, sizeof scratch, &count);
    } while (result == 0 && count > 0 && monotonicSeconds() < deadline);
    record->blockingRecvTimeout = savedTimeout;
    return result;
}

int rtIOStreamServerHasPeer(int streamID) {
    const ConnectionData *record = findOpenConnection(streamID);
    if (record == NULL || !record->isServer) {
        return -1;
    }
    return record->sock != TCPIP_INVALID_SOCKET;
}

int rtIOStreamServerPeersTaken(int streamID) {
    const ConnectionData *record = findOpenConnection(streamID);
    if (record == NULL || !record->isServer) {
        return -1;
    }
    return (int)record->serverData->peersTaken;
}
