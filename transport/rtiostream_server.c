/* The server's peer: waiting for a client (accept for TCP, the first
 * datagram for UDP), receiving with the upkeep of the peer, and the drain of
 * a TCP peer before close. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "rtiostream_internal.h"

/* Forgets the current peer; the next send or receive waits for a new one.
 * A UDP server's data socket is its bound socket, so that goes too. The
 * bytes still buffered from the lost peer go with it. */
static void dropServerPeer(ConnectionData *record) {
    closeSocket(&record->sock);
    record->serverData->readAhead.begin = 0;
    record->serverData->readAhead.end = 0;
    if (record->protocol == PROTOCOL_UDP) {
        record->serverData->listenSock = TCPIP_INVALID_SOCKET;
        rewindUDPPacketBuffer(record->udpData->recvPacketBuffer);
    }
}

static int isPinnedPeer(const ServerBinding *binding, const struct sockaddr_in *from) {
    return from->sin_family == AF_INET && from->sin_addr.s_addr == binding->peer.sin_addr.s_addr &&
           from->sin_port == binding->peer.sin_port;
}

/* The first refusal is said with its sender; after it, how many more there
 * were, at most once a second, so that a flood of strangers cannot fill the
 * output (and the host's pipe) with lines. */
static void printRefusedPeer(ServerData *server, const struct sockaddr_in *from, const char *what) {
    char expected[TCPIP_ADDRESS_TEXT_SIZE];
    formatSocketAddress(&server->binding.peer, expected, sizeof expected);
    const int64_t now = monotonicMilliseconds();
    if (server->refusalSaidAtMs == 0) {
        char sender[TCPIP_ADDRESS_TEXT_SIZE];
        formatSocketAddress(from, sender, sizeof sender);
        transportPrint("%s from %s dropped: the server takes only %s.\n", what, sender, expected);
        server->refusalSaidAtMs = now;
        return;
    }
    ++server->refusedUnsaid;
    if (now - server->refusalSaidAtMs >= 1000) {
        transportPrint(
            "%llu more connections or datagrams from others dropped: the server takes "
            "only %s.\n",
            (unsigned long long)server->refusedUnsaid, expected);
        server->refusedUnsaid = 0;
        server->refusalSaidAtMs = now;
    }
}

/* How many connections from strangers one call closes at most, so that a
 * flood of them cannot hold the call for ever. */
enum { TCPIP_MAX_REFUSALS_PER_CALL = 64 };

/* Takes the next connection. With a pinned peer, any other is closed at once
 * and the next pending one is looked at, up to a bound. */
static void acceptTCPPeer(ConnectionData *record) {
    ServerData *server = record->serverData;
    for (int refused = 0; refused < TCPIP_MAX_REFUSALS_PER_CALL; ++refused) {
        struct sockaddr_in from;
        socklen_t fromLen = sizeof from;
        memset(&from, 0, sizeof from);
        int sock = accept(server->listenSock, (struct sockaddr *)&from, &fromLen);
        if (sock < 0) {
            printf("accept() for comm socket failed.\n");
            closeSocket(&server->listenSock);
            return;
        }
        if (!server->binding.isPeerPinned || isPinnedPeer(&server->binding, &from)) {
            /* The socket bounds each receive itself: no wait before it. */
            if (setReceiveWait(sock, record->blockingRecvTimeout) != 0) {
                closeSocket(&sock);
                return;
            }
            record->sock = sock;
            return;
        }
        closeSocket(&sock);
        printRefusedPeer(server, &from, "A connection");
        int ready = 0;
        if (waitReadable(server->listenSock, record, &ready, 0) != 0 || !ready) {
            return;
        }
    }
}

static void dropFirstDatagram(ConnectionData *record) {
    rewindUDPPacketBuffer(record->udpData->recvPacketBuffer);
    record->udpData->isFirstRecvPacket = 1;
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
    /* The socket is connected to a pinned peer from the start; only what came
     * before that can be from someone else. */
    if (server->binding.isPeerPinned && !isPinnedPeer(&server->binding, &from)) {
        printRefusedPeer(server, &from, "A datagram");
        dropFirstDatagram(record);
        return;
    }
    /* From now on the bound socket talks to this sender only. */
    if (connect(server->listenSock, (struct sockaddr *)&from, fromLen) != 0) {
        closeSocket(&server->listenSock);
        rewindUDPPacketBuffer(record->udpData->recvPacketBuffer);
        printf("Server connect() failed.\n");
        return;
    }
    if (setReceiveWait(server->listenSock, record->blockingRecvTimeout) != 0) {
        closeSocket(&server->listenSock);
        rewindUDPPacketBuffer(record->udpData->recvPacketBuffer);
        return;
    }
    record->sock = server->listenSock;
}

int ensureServerSocket(ConnectionData *record) {
    ServerData *server = record->serverData;
    if (server->listenSock == TCPIP_INVALID_SOCKET) {
        server->listenSock =
            openServerSocket(server->port, server->serverInfoFile, record->protocol,
                             record->udpSendBufSize, record->udpRecvBufSize, &server->binding);
    }
    return server->listenSock == TCPIP_INVALID_SOCKET ? -1 : 0;
}

void initialUDPServerRecvfrom(ConnectionData *record) {
    ServerData *server = record->serverData;
    if (ensureServerSocket(record) != 0) {
        return;
    }
    int ready = 0;
    if (waitReadable(server->listenSock, record, &ready,
                     recvTimeoutMilliseconds(record->blockingRecvTimeout)) != 0 ||
        !ready) {
        return;
    }
    if (record->protocol == PROTOCOL_TCP) {
        acceptTCPPeer(record);
    } else {
        takeFirstUDPDatagram(record);
    }
}

/* Hands out up to size bytes of the read-ahead; the count moved. */
static size_t serveReadAhead(ReadAhead *ahead, void *dst, size_t size) {
    size_t held = ahead->end - ahead->begin;
    size_t count = size < held ? size : held;
    if (count > 0) {
        memcpy(dst, ahead->bytes + ahead->begin, count);
        ahead->begin += (uint32_t)count;
    }
    return count;
}

/* One receive from the peer, bounded by the socket's own time limit. A TCP
 * receive smaller than the read-ahead takes what the socket holds into it
 * (a whole message usually) and hands out the part asked for, so that the
 * caller's next receives need no system call. */
static int receiveFromPeer(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd,
                           int *timedOut, int mayReadAhead) {
    ReadAhead *ahead = &record->serverData->readAhead;
    if (!mayReadAhead || record->protocol != PROTOCOL_TCP || size >= sizeof ahead->bytes) {
        return recvChunkWaiting(record, dst, size, sizeRecvd, timedOut);
    }
    size_t got = 0;
    ahead->begin = 0;
    ahead->end = 0;
    int result = recvChunkWaiting(record, ahead->bytes, sizeof ahead->bytes, &got, timedOut);
    if (result == 0) {
        ahead->end = (uint32_t)got;
        *sizeRecvd = serveReadAhead(ahead, dst, size);
    }
    return result;
}

static int receiveAsServer(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd,
                           int mayReadAhead) {
    *sizeRecvd = 0;
    if (record->sock == TCPIP_INVALID_SOCKET) {
        initialUDPServerRecvfrom(record);
        if (record->sock == TCPIP_INVALID_SOCKET) {
            return 0;
        }
    }
    if (size == 0) {
        return 0;
    }
    if (record->protocol == PROTOCOL_TCP) {
        *sizeRecvd = serveReadAhead(&record->serverData->readAhead, dst, size);
        if (*sizeRecvd > 0) {
            return 0;
        }
    }
    int timedOut = 0;
    int result = receiveFromPeer(record, dst, size, sizeRecvd, &timedOut, mayReadAhead);
    if (result != 0) {
        /* A reset by the peer is its leaving, not a failure of the call. */
        if (*sizeRecvd == 0 && record->protocol == PROTOCOL_TCP && errno == ECONNRESET) {
            result = 0;
        }
        dropServerPeer(record);
    } else if (*sizeRecvd == 0 && !timedOut) {
        /* Nothing came, not for lack of time: the peer has closed or failed. */
        dropServerPeer(record);
    }
    return result;
}

int recvAsServer(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd) {
    return receiveAsServer(record, dst, size, sizeRecvd, 1);
}

/* Reads and discards what the peer still sends until it closes its side or
 * keeps quiet for the drain timeout. A peer that never stops sending is
 * given up after the same time, so that close always ends. */
int drainBeforeClose(ConnectionData *record) {
    int savedTimeout = record->blockingRecvTimeout;
    record->blockingRecvTimeout = TCPIP_DRAIN_TIMEOUT_SECS;
    const int64_t deadline = monotonicMilliseconds() + (int64_t)TCPIP_DRAIN_TIMEOUT_SECS * 1000;
    unsigned char scratch[TCPIP_DRAIN_CHUNK];
    size_t count = 0;
    int result = 0;
    /* What was read ahead is thrown away with the rest; the drain reads
     * straight into its scratch, so that a close from a signal handler never
     * refills the read-ahead under an interrupted receive. */
    record->serverData->readAhead.begin = record->serverData->readAhead.end;
    if (setReceiveWait(record->sock, TCPIP_DRAIN_TIMEOUT_SECS) != 0) {
        result = -1;
    }
    while (result == 0) {
        result = receiveAsServer(record, scratch, sizeof scratch, &count, 0);
        if (count == 0 || monotonicMilliseconds() >= deadline) {
            break;
        }
    }
    record->blockingRecvTimeout = savedTimeout;
    return result;
}
