/* The table of connection records: picking a free id, initialising a record
 * with its server and UDP parts, the verbose open report, and release. */
#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtiostream_internal.h"

/* Holds the transport's connections in a fixed table whose index is the connection id. An open
   takes an id from getConnectionID and fills the record with initConnectionData; later calls turn
   the id back into a record with findOpenConnection and bracket their work with
   enterConnectionCall and leaveConnectionCall. releaseConnection frees a record's heap parts, at
   once or, when a close interrupted a call, as the last such call leaves. Static storage starts
   zeroed, so each record is free at first. */
ConnectionData connectionTable[TCPIP_MAX_CONNECTIONS];

/* Returns the lowest free id: with 0 and 2 in use it is 1. Nothing is reserved here, so a second
   call gives the same id until initConnectionData marks the record as in use. */
int getConnectionID(void) {
    for (int id = 0; id < TCPIP_MAX_CONNECTIONS; ++id) {
        if (!connectionTable[id].isInUse) {
            return id;
        }
    }
    printf("getConnectionID: All %d available connections are in use.\n", TCPIP_MAX_CONNECTIONS);
    return -1;
}

/* A record whose close waits for an interrupted call counts as closed. */
ConnectionData *findOpenConnection(int id) {
    /* The range test must stay first, since it keeps a bad id, such as the -1 of a failed open,
       from indexing outside the table. */
    if (id < 0 || id >= TCPIP_MAX_CONNECTIONS || !connectionTable[id].isInUse ||
        connectionTable[id].isClosePending) {
        return NULL;
    }
    return &connectionTable[id];
}

/* A count rather than a flag, because a signal handler may start a call on the same connection
   inside another. Each enter needs its own leave. */
void enterConnectionCall(ConnectionData *record) { record->callsInProgress++; }

/* After an answer of 1 the record's udpData and serverData are gone, so the caller must not use
   them any more. */
int leaveConnectionCall(ConnectionData *record) {
    record->callsInProgress--;
    /* With two nested calls and a close pending, the inner leave brings the count to 1 and keeps
       the record; the outer one brings it to 0 and releases it. */
    if (record->callsInProgress == 0 && record->isClosePending) {
        record->isClosePending = 0;
        releaseConnection(record);
        return 1;
    }
    return 0;
}

/* Frees memory only: sockets are not closed here, and serverInfoFile is borrowed, so it is left
   alone. It also copes with a half-built record, and the nulled pointers make a repeated release
   harmless. */
void releaseConnection(ConnectionData *record) {
    record->isInUse = 0;
    if (record->udpData != NULL) {
        /* The packet buffers go first, as the only pointers to them are inside udpData. */
        freeUDPPacketBuffer(&record->udpData->recvPacketBuffer);
        freeUDPPacketBuffer(&record->udpData->sendPacketBuffer);
        free(record->udpData);
        record->udpData = NULL;
    }
    free(record->serverData);
    record->serverData = NULL;
}

/* A failed query gives -1, which the report prints as it is; it does not make the open fail. */
static int querySocketBufferSize(int sock, int name) {
    int size = 0;
    socklen_t length = sizeof size;
    if (getsockopt(sock, SOL_SOCKET, name, &size, &length) != 0) {
        return -1;
    }
    return size;
}

/* Takes sock separately because a server's record->sock is still invalid at this point. It reads
   udpData and serverData, so both must be in place. */
static void printOpenReport(int id, const ConnectionData *record, int sock, uint32_t port) {
    if (record->protocol == PROTOCOL_UDP) {
        transportPrint("Connection id %d, protocol: UDP/IP\n", id);
        transportPrint("Connection id %d, maxPacketSize: %d\n", id, record->udpData->maxPacketSize);
        transportPrint("Connection id %d, isUsingSeqNum: %d\n", id, record->udpData->isUsingSeqNum);
    } else {
        transportPrint("Connection id %d, protocol: TCP/IP\n", id);
    }
    /* These sizes are what the kernel reports, which may differ from those requested, and they are
       printed for TCP as well. */
    transportPrint("Connection id %d, udpSendBufSize: %d\n", id,
                   querySocketBufferSize(sock, SO_SNDBUF));
    transportPrint("Connection id %d, udpRecvBufSize: %d\n", id,
                   querySocketBufferSize(sock, SO_RCVBUF));
    transportPrint("Connection id %d, blockingRecvTimeout: %d\n", id, record->blockingRecvTimeout);
    if (record->isServer) {
        transportPrint("Connection id %d, type: server\n", id);
        if (record->serverData->serverInfoFile != NULL) {
            transportPrint("Connection id %d, server info file: %s\n", id,
                           record->serverData->serverInfoFile);
        }
    } else {
        transportPrint("Connection id %d, type: client\n", id);
    }
    transportPrint("Connection id %d, socket id %d\n", id, sock);
    transportPrint("Connection id %d, server port: %d\n", id, (int)port);
}

/* The sizes were checked with the options (checkTransportOptions). */
static int initUDPData(ConnectionData *record, int maxPacketSize, int isUsingSeqNum) {
    /* calloc leaves both buffer pointers null, so a failure further down leaves nothing
       uninitialised for releaseConnection to free. */
    UDPData *udp = calloc(1, sizeof *udp);
    if (udp == NULL) {
        printf("initConnectionData:UDPData malloc failed.\n");
        return -1;
    }
    /* Attached before the buffers are created, so that the caller's failure path finds and frees
       whatever exists by then. */
    record->udpData = udp;
    udp->isUsingSeqNum = isUsingSeqNum;
    udp->maxPacketSize = maxPacketSize;
    udp->sendSeqNum = 0;
    /* The first datagram sets the expected number, so the peer's count need not start at 0. */
    udp->isFirstRecvPacket = 1;
    udp->recvPacketBuffer = createUDPPacketBuffer(maxPacketSize);
    if (udp->recvPacketBuffer == NULL) {
        printf("initConnectionData:createUDPPacketBuffer failed.\n");
        return -1;
    }
    /* Without sequence numbers sendPacketBuffer stays null. */
    if (isUsingSeqNum) {
        udp->sendPacketBuffer = createUDPPacketBuffer(maxPacketSize);
        if (udp->sendPacketBuffer == NULL) {
            printf("initConnectionData:createUDPPacketBuffer failed.\n");
            return -1;
        }
    }
    return 0;
}

/* The id must be a free one from getConnectionID; it is not checked here. On failure the record is
   free again and the result is -1, but sock is still open and remains the caller's to close. */
int initConnectionData(int id, int isServer, int protocol, int sock, int blockingRecvTimeout,
                       int maxPacketSize, uint32_t port, char *serverInfoFile, int verbose,
                       int isUsingSeqNum, int udpSendBufSize, int udpRecvBufSize,
                       const ServerBinding *binding) {
    ConnectionData *record = &connectionTable[id];
    record->isInUse = 1;
    record->isServer = isServer;
    record->blockingRecvTimeout = blockingRecvTimeout;
    record->protocol = protocol;
    record->verbose = verbose;
    record->udpSendBufSize = udpSendBufSize;
    record->udpRecvBufSize = udpRecvBufSize;
    /* Both pointers are cleared before the first step that can fail, because the failure path
       frees what they point to. */
    record->udpData = NULL;
    record->serverData = NULL;
    record->sock = TCPIP_INVALID_SOCKET;
    record->isPeerClosed = 0;
    record->callsInProgress = 0;
    record->isClosePending = 0;

    if (protocol == PROTOCOL_UDP && initUDPData(record, maxPacketSize, isUsingSeqNum) != 0) {
        goto fail;
    }
    if (isServer) {
        /* malloc does not clear the memory, so the fields are set one by one. Only readAhead.bytes
           stays unset, and equal begin and end mark it as empty. */
        ServerData *server = malloc(sizeof *server);
        if (server == NULL) {
            printf("initConnectionData:ServerData malloc failed.\n");
            goto fail;
        }
        server->port = port;
        server->listenSock = sock;
        server->serverInfoFile = serverInfoFile;
        server->refusedUnsaid = 0;
        server->refusalSaidAtMs = 0;
        server->readAhead.begin = 0;
        server->readAhead.end = 0;
        if (binding != NULL) {
            /* Copied, so the caller's binding need not outlive this call. */
            server->binding = *binding;
        } else {
            /* The zeroed isPeerPinned means that any peer is taken. */
            memset(&server->binding, 0, sizeof server->binding);
            server->binding.bindAddress = htonl(INADDR_ANY);
        }
        record->serverData = server;
    } else {
        /* Only a client has its data socket now; a server's sock stays invalid, with the given
           socket kept in listenSock. */
        record->sock = sock;
    }
    if (verbose) {
        printOpenReport(id, record, sock, port);
    }
    return 0;

fail:
    releaseConnection(record);
    return -1;
}
