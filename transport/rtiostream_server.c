/* The server's peer: waiting for a client (accept for TCP, the first
 * datagram for UDP), receiving with the upkeep of the peer, and the drain of
 * a TCP peer before close. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "rtiostream_internal.h"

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
        result = waitReadable(record->sock, record, &ready,
                              recvTimeoutMilliseconds(record->blockingRecvTimeout));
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

/* Reads and discards what the peer still sends until it closes its side or
 * keeps quiet for the drain timeout. A peer that never stops sending is
 * given up after the same time, so that close always ends. */
int drainBeforeClose(ConnectionData *record) {
    int savedTimeout = record->blockingRecvTimeout;
    record->blockingRecvTimeout = TCPIP_DRAIN_TIMEOUT_SECS;
    const int64_t deadline = monotonicMilliseconds() + (int64_t)TCPIP_DRAIN_TIMEOUT_SECS * 1000;
    unsigned char scratch[TCPIP_DRAIN_CHUNK];
    size_t count = 0;
    int result;
    do {
        result = recvAsServer(record, scratch, sizeof scratch, &count);
    } while (result == 0 && count > 0 && monotonicMilliseconds() < deadline);
    record->blockingRecvTimeout = savedTimeout;
    return result;
}
