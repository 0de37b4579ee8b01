/* Internals of the TCP/UDP stream transport: the connection records, the
 * connection table and the operations behind the four rtIOStream calls.
 * Exposed for the transport's own files and its unit tests only. */
#ifndef QUILLET_TRANSPORT_RTIOSTREAM_INTERNAL_H
#define QUILLET_TRANSPORT_RTIOSTREAM_INTERNAL_H

#include <netinet/in.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "rtiostream.h"
#include "rtiostream_defaults.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The only symbols the shared library exports. */
#define RTIOSTREAM_EXPORT __attribute__((visibility("default")))

enum {
    TCPIP_MAX_CONNECTIONS = 50, /* connection ids are 0..49 */
    UDP_SEQ_NUM_SIZE = 4,       /* little-endian sequence number header */
    TCPIP_SERVER_LISTEN_BACKLOG = 2,
    TCPIP_DRAIN_TIMEOUT_SECS = 15, /* how long a closing TCP server waits for data */
    TCPIP_DRAIN_CHUNK = 40,
    TCPIP_READ_AHEAD_SIZE = 4096 /* bytes a TCP server takes from its socket in one receive */
};

/* One call moves at most this many bytes, whatever size_t allows. */
#define TCPIP_MAX_CHUNK ((size_t)0x7FFFFFFF)

/* Values of blockingRecvTimeout besides N > 0 seconds. */
enum {
    RECV_TIMEOUT_POLL = 0,     /* do not wait at all */
    RECV_TIMEOUT_FOREVER = -1, /* wait without limit */
    RECV_TIMEOUT_10MS = -3     /* wait 10 milliseconds */
};

enum { PROTOCOL_TCP = 0, PROTOCOL_UDP = 1 };

#define TCPIP_INVALID_SOCKET (-1)
/* resolveHostIPv4's failure value (all bits set). */
#define TCPIP_RESOLVE_FAILED UINT32_C(0xFFFFFFFF)

typedef struct UDPPacketBuffer {
    uint8_t *buffer; /* maxPacketSize bytes of storage */
    uint8_t *cursor; /* receiving: next byte to deliver; sending: next byte to write */
    int32_t length;  /* receiving: bytes not yet delivered; sending: bytes written */
} UDPPacketBuffer;

typedef struct UDPData {
    int32_t isUsingSeqNum;             /* 1: each datagram starts with a sequence number */
    int32_t maxPacketSize;             /* largest datagram, sequence number included */
    UDPPacketBuffer *recvPacketBuffer; /* the last datagram received */
    UDPPacketBuffer *sendPacketBuffer; /* outgoing datagram; only with sequence numbers */
    uint32_t sendSeqNum;               /* number of the next datagram sent */
    uint32_t expectedRecvSeqNum;       /* number expected on the next datagram */
    int32_t isFirstRecvPacket;         /* 1: next datagram sets the expectation */
} UDPData;

/* Where a server listens and whom it talks to. */
typedef struct ServerBinding {
    uint32_t bindAddress;    /* network byte order; INADDR_ANY without -hostname */
    int32_t isPeerPinned;    /* 1: only peer may connect (TCP) or send (UDP) */
    struct sockaddr_in peer; /* -peer_hostname and -peer_port */
} ServerBinding;

/* What a TCP server's one receive brought beyond the bytes asked for: later
 * receives are served from it without a system call. Belongs to the current
 * peer and is dropped with it. */
typedef struct ReadAhead {
    uint8_t bytes[TCPIP_READ_AHEAD_SIZE];
    uint32_t begin; /* next byte to deliver */
    uint32_t end;   /* one past the last byte received */
} ReadAhead;

typedef struct ServerData {
    uint32_t port;           /* requested port; 0 = any free port */
    int listenSock;          /* TCP listening socket, or the UDP bound (later data) socket */
    char *serverInfoFile;    /* borrowed from the argument vector; may be null */
    ServerBinding binding;   /* applied again whenever the socket is created anew */
    uint64_t refusedUnsaid;  /* peers refused since the last line about them */
    int64_t refusalSaidAtMs; /* when that line was printed; 0: none yet */
    ReadAhead readAhead;     /* TCP only */
} ServerData;

/* The settings of a client socket lent by the caller, as it lent it. */
typedef struct CallerSocket {
    int32_t isLent;             /* 1: the socket is a duplicate of the caller's */
    int32_t isConnectedHere;    /* UDP: the transport tied it to the peer */
    int32_t isRecvTimeoutKnown; /* recvTimeout was read */
    struct timeval recvTimeout; /* SO_RCVTIMEO */
    int sendBufSize;            /* SO_SNDBUF as reported; -1 unknown */
    int recvBufSize;            /* SO_RCVBUF as reported; -1 unknown */
} CallerSocket;

typedef struct ConnectionData {
    int32_t isInUse;             /* 1 from initialisation until release */
    int32_t isServer;            /* 1 server, 0 client */
    int32_t blockingRecvTimeout; /* 0, N > 0 seconds, -1 forever, -3 10 ms */
    int32_t verbose;             /* 1: print trace lines */
    int32_t protocol;            /* PROTOCOL_TCP or PROTOCOL_UDP */
    int sock;                    /* data socket; invalid while a server has no peer */
    ServerData *serverData;      /* servers only */
    UDPData *udpData;            /* UDP only */
    int32_t udpSendBufSize;      /* SO_SNDBUF requested for UDP sockets */
    int32_t udpRecvBufSize;      /* SO_RCVBUF requested for UDP sockets */
    int32_t isPeerClosed;        /* client: a receive found the stream closed by the peer */
    CallerSocket caller;         /* client: the lent socket's settings to put back */
    /* A close that comes from a signal handler while a send or receive on the
     * same connection is under way closes the sockets at once but leaves the
     * record to the interrupted call, which releases it on its way out. */
    volatile sig_atomic_t callsInProgress;
    volatile sig_atomic_t isClosePending;
} ConnectionData;

extern ConnectionData connectionTable[TCPIP_MAX_CONNECTIONS];

/* Everything the options can set. */
typedef struct TransportOptions {
    const char *hostname;
    const char *serverInfoFile;
    int32_t port;
    int32_t isClient;
    int32_t isBlocking;
    int32_t verbose;
    int32_t isRecvTimeoutSet;
    int32_t recvTimeout;
    int32_t protocol;
    int32_t isUsingSeqNum;
    int32_t maxPacketSize;
    int32_t udpSendBufSize;
    int32_t udpRecvBufSize;
    const char *peerHostname; /* server: the only peer it takes */
    int32_t peerPort;
    int32_t clientSocketFd; /* client: a bound socket to connect from; -1 none */
} TransportOptions;

/* connection table (rtiostream_connection.c) */
int getConnectionID(void);
ConnectionData *findOpenConnection(int id);
int initConnectionData(int id, int isServer, int protocol, int sock, int blockingRecvTimeout,
                       int maxPacketSize, uint32_t port, char *serverInfoFile, int verbose,
                       int isUsingSeqNum, int udpSendBufSize, int udpRecvBufSize,
                       const ServerBinding *binding);
void releaseConnection(ConnectionData *record);
/* Marks the start and the end of a send or receive on record; the end
 * releases a record that was closed meanwhile and then answers 1. */
void enterConnectionCall(ConnectionData *record);
int leaveConnectionCall(ConnectionData *record);

/* options (rtiostream_options.c) */
void setDefaultTransportOptions(TransportOptions *options);
int parseTransportOptions(int argc, void *argv[], TransportOptions *options);
/* Checks the options against each other and resolves the server's
 * addresses, printing what is wrong; 0 or -1. Runs before any socket is set
 * up, so that nothing is reported for an open that cannot succeed. */
int checkTransportOptions(const TransportOptions *options, ServerBinding *binding);
int resolveRecvTimeout(const TransportOptions *options);

/* socket set-up (rtiostream_sockets.c) */
/* binding null: any local address, any peer. */
int openServerSocket(uint32_t port, const char *serverInfoFile, int protocol, int udpSendBufSize,
                     int udpRecvBufSize, const ServerBinding *binding);
/* clientSocketFd -1: a new socket; else a duplicate of that bound socket,
 * whose settings are noted in caller before any is changed. */
int openClientSocket(const char *hostname, uint32_t port, int protocol, int udpSendBufSize,
                     int udpRecvBufSize, int clientSocketFd, CallerSocket *caller);
uint32_t resolveHostIPv4(const char *name);
void closeSocket(int *sock);

/* the caller's lent socket (rtiostream_caller_socket.c) */
void noteCallerSocket(int sock, CallerSocket *caller);
/* Puts the noted settings back, ends the connection the transport made on
 * it and closes the duplicate; any other socket is only closed. */
void returnCallerSocket(int *sock, const CallerSocket *caller, int protocol);
enum { TCPIP_ADDRESS_TEXT_SIZE = 32 };
void formatSocketAddress(const struct sockaddr_in *address, char *text, size_t size);

/* UDP datagrams (rtiostream_udp.c) */
UDPPacketBuffer *createUDPPacketBuffer(int size);
void rewindUDPPacketBuffer(UDPPacketBuffer *buffer);
void freeUDPPacketBuffer(UDPPacketBuffer **buffer);
int sendUDPDatagram(ConnectionData *record, const void *src, size_t size, size_t *sizeSent);
/* 0: a datagram is in the receive buffer; UDP_NOTHING_CAME: none within the
 * socket's own time limit (flags MSG_DONTWAIT or SO_RCVTIMEO); -1: failure. */
enum { UDP_NOTHING_CAME = 1 };
int recvUDPDatagram(ConnectionData *record, int flags);
int recvDatagramFrom(ConnectionData *record, struct sockaddr_in *from, socklen_t *fromLen);
int consumeSeqNumHeader(ConnectionData *record);

/* one wait, send or receive on a socket (rtiostream_chunk.c) */
/* blockingRecvTimeout as a wait in milliseconds: -1 without limit, 0 none. */
int64_t recvTimeoutMilliseconds(int timeout);
int64_t monotonicMilliseconds(void);
/* Waits up to milliseconds (-1 without limit) for sock to be readable, or
 * for bytes already buffered on record (a UDP datagram, a TCP server's
 * read-ahead); fails on an invalid sock. */
int waitReadable(int sock, const ConnectionData *record, int *ready, int64_t milliseconds);
int sendChunk(ConnectionData *record, const void *src, size_t size, size_t *sizeSent);
int recvChunk(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd);
/* A receive whose wait the socket bounds itself (setReceiveWait when the
 * socket is set up, MSG_DONTWAIT when polling): one system call instead of a wait and a
 * receive. *timedOut tells a receive that ran out of time from the end of the
 * stream. */
int recvChunkWaiting(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd,
                     int *timedOut);
/* Gives a data socket the receive time limit of blockingRecvTimeout. */
int setReceiveWait(int sock, int timeout);

/* the server's peer (rtiostream_server.c) */
/* Creates the server's socket again if it has none; 0, or -1 when it cannot. */
int ensureServerSocket(ConnectionData *record);
void initialUDPServerRecvfrom(ConnectionData *record);
int recvAsServer(ConnectionData *record, void *dst, size_t size, size_t *sizeRecvd);
int drainBeforeClose(ConnectionData *record);

#ifdef __cplusplus
}
#endif

/* The longest transport line on standard output, its newline included. */
enum { TCPIP_PRINT_LINE_SIZE = 512 };

/* Prints a line on standard output and flushes it, or drops it when the
 * output cannot take it without waiting; format as for printf. */
void transportPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif /* QUILLET_TRANSPORT_RTIOSTREAM_INTERNAL_H */
