/* Socket set-up: the server's bound (and, for TCP, listening) socket with its
 * port report, the client's connected socket, and host name resolution. */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "rtiostream_internal.h"

void closeSocket(int *sock) {
    if (*sock != TCPIP_INVALID_SOCKET) {
        close(*sock);
        *sock = TCPIP_INVALID_SOCKET;
    }
}

static int setIntOption(int sock, int level, int name, int value) {
    return setsockopt(sock, level, name, &value, sizeof value);
}

static int setUDPBufferSizes(int sock, int udpSendBufSize, int udpRecvBufSize) {
    if (setIntOption(sock, SOL_SOCKET, SO_SNDBUF, udpSendBufSize) != 0) {
        printf("setsocketopt() SO_SNDBUF call failed.\n");
        return -1;
    }
    if (setIntOption(sock, SOL_SOCKET, SO_RCVBUF, udpRecvBufSize) != 0) {
        printf("setsocketopt() SO_RCVBUF call failed.\n");
        return -1;
    }
    return 0;
}

static int socketTypeOf(int protocol) {
    return protocol == PROTOCOL_UDP ? SOCK_DGRAM : SOCK_STREAM;
}

/* Appends the report line to the server info file, or prints it on standard
 * output and flushes, so that whoever started the server can read the port. */
static int reportServerPort(unsigned port, const char *serverInfoFile) {
    if (serverInfoFile == NULL) {
        printf("Server Port Number: %u\n", port);
        fflush(stdout);
        return 0;
    }
    FILE *file = fopen(serverInfoFile, "a");
    if (file == NULL) {
        fprintf(stderr, "Unable to open output file to write server port number: %s\n",
                strerror(errno));
        return -1;
    }
    int written = fprintf(file, "Server Port Number: %u\n", port);
    if (fclose(file) != 0 || written < 0) {
        fprintf(stderr, "Unable to write server port number to output file: %s\n", strerror(errno));
        return -1;
    }
    return 0;
}

/* "a.b.c.d:port" of an IPv4 socket address, for messages. */
void formatSocketAddress(const struct sockaddr_in *address, char *text, size_t size) {
    char dotted[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted);
    snprintf(text, size, "%s:%u", dotted, (unsigned)ntohs(address->sin_port));
}

/* A UDP server that knows its peer has the kernel drop every datagram from
 * anyone else. */
static int connectToPinnedPeer(int sock, const ServerBinding *binding) {
    if (connect(sock, (const struct sockaddr *)&binding->peer, sizeof binding->peer) != 0) {
        char peer[TCPIP_ADDRESS_TEXT_SIZE];
        formatSocketAddress(&binding->peer, peer, sizeof peer);
        printf("connect() to the peer %s failed: %s\n", peer, strerror(errno));
        return -1;
    }
    return 0;
}

int openServerSocket(uint32_t port, const char *serverInfoFile, int protocol, int udpSendBufSize,
                     int udpRecvBufSize, const ServerBinding *binding) {
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = binding != NULL ? binding->bindAddress : htonl(INADDR_ANY);
    address.sin_port = htons((uint16_t)port);

    int sock = socket(AF_INET, socketTypeOf(protocol), 0);
    if (sock < 0) {
        printf("socket() call failed.\n");
        return TCPIP_INVALID_SOCKET;
    }
    if (protocol == PROTOCOL_TCP) {
        /* TCP only: lets a restarted server bind a port whose old connections
         * linger. On a UDP socket the option would let another socket bind the
         * same port and take the datagrams meant for this one. */
        if (setIntOption(sock, SOL_SOCKET, SO_REUSEADDR, 1) != 0) {
            printf("setsocketopt() call failed.\n");
            goto fail;
        }
        /* Small messages go out at once instead of waiting to be coalesced. */
        if (setIntOption(sock, IPPROTO_TCP, TCP_NODELAY, 1) != 0) {
            printf("setsocketopt() TCP_NODELAY call failed.\n");
            goto fail;
        }
    } else if (setUDPBufferSizes(sock, udpSendBufSize, udpRecvBufSize) != 0) {
        goto fail;
    }
    if (bind(sock, (struct sockaddr *)&address, sizeof address) != 0) {
        printf("bind() call failed: %s\n", strerror(errno));
        goto fail;
    }
    /* Listen before the port is reported: a host that connects as soon as it reads the port
     * must find the socket accepting, not refusing. */
    if (protocol == PROTOCOL_TCP && listen(sock, TCPIP_SERVER_LISTEN_BACKLOG) != 0) {
        printf("listen() call failed.\n");
        goto fail;
    }
    if (protocol == PROTOCOL_UDP && binding != NULL && binding->isPeerPinned &&
        connectToPinnedPeer(sock, binding) != 0) {
        goto fail;
    }
    if (port == 0) {
        socklen_t length = sizeof address;
        if (getsockname(sock, (struct sockaddr *)&address, &length) != 0) {
            fprintf(stderr, "getsockname() call failed: %s\n", strerror(errno));
            goto fail;
        }
        if (reportServerPort(ntohs(address.sin_port), serverInfoFile) != 0) {
            goto fail;
        }
    }
    return sock;

fail:
    closeSocket(&sock);
    return TCPIP_INVALID_SOCKET;
}

/* The transport's own duplicate of the caller's bound socket, after checking
 * that it is an IPv4 socket of the protocol's type; the caller's descriptor
 * is never closed here. */
static int adoptClientSocket(int fd, int protocol) {
    int type = 0;
    int domain = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
        printf("-client_socket_fd %d is not a socket: %s\n", fd, strerror(errno));
        return TCPIP_INVALID_SOCKET;
    }
    length = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_INET ||
        type != socketTypeOf(protocol)) {
        printf("-client_socket_fd %d is not an IPv4 %s socket.\n", fd,
               protocol == PROTOCOL_UDP ? "datagram" : "stream");
        return TCPIP_INVALID_SOCKET;
    }
    int sock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (sock < 0) {
        printf("-client_socket_fd %d cannot be duplicated: %s\n", fd, strerror(errno));
        return TCPIP_INVALID_SOCKET;
    }
    return sock;
}

/* Discards every datagram queued on a UDP socket that has just been connected.
 * A caller's socket may have been bound (and its port visible to any local
 * user) for a while before: what came in then is from whoever sent it, not
 * from the peer, which answers only once it has been sent a command. From the
 * connect on, the kernel drops datagrams from anyone but the peer. */
static void discardQueuedDatagrams(int sock) {
    unsigned char scratch[1];
    while (recv(sock, scratch, sizeof scratch, MSG_DONTWAIT | MSG_TRUNC) >= 0 || errno == EINTR) {
    }
}

/* Whether the socket is connected to exactly that address already. */
static bool connectedTo(int sock, const struct sockaddr_in *address) {
    struct sockaddr_in peer;
    socklen_t length = sizeof peer;
    return getpeername(sock, (struct sockaddr *)&peer, &length) == 0 &&
           peer.sin_family == AF_INET && peer.sin_addr.s_addr == address->sin_addr.s_addr &&
           peer.sin_port == address->sin_port;
}

int openClientSocket(const char *hostname, uint32_t port, int protocol, int udpSendBufSize,
                     int udpRecvBufSize, int clientSocketFd, CallerSocket *caller) {
    memset(caller, 0, sizeof *caller);
    uint32_t hostAddress = resolveHostIPv4(hostname);
    if (hostAddress == TCPIP_RESOLVE_FAILED) {
        return TCPIP_INVALID_SOCKET;
    }
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = hostAddress;
    address.sin_port = htons((uint16_t)port);

    int sock;
    if (clientSocketFd >= 0) {
        sock = adoptClientSocket(clientSocketFd, protocol);
        if (sock == TCPIP_INVALID_SOCKET) {
            return TCPIP_INVALID_SOCKET;
        }
        noteCallerSocket(sock, caller);
    } else {
        sock = socket(AF_INET, socketTypeOf(protocol), 0);
        if (sock < 0) {
            printf("socket() call failed for comm socket.\n");
            return TCPIP_INVALID_SOCKET;
        }
    }
    if (protocol == PROTOCOL_UDP && setUDPBufferSizes(sock, udpSendBufSize, udpRecvBufSize) != 0) {
        goto fail;
    }
    /* A caller's socket may come connected already (a link the caller paired itself, such as
     * an emulator's serial port): it is taken as it is when its peer is the address named. */
    bool connectedBefore = false;
    if (connect(sock, (struct sockaddr *)&address, sizeof address) != 0 &&
        !(connectedBefore =
              errno == EISCONN && clientSocketFd >= 0 && connectedTo(sock, &address))) {
        printf("Attempting to establish connection with hostname '%s' through port %d.\n",
               hostname != NULL ? hostname : "localhost", (int)port);
        goto fail;
    }
    if (protocol == PROTOCOL_UDP && clientSocketFd >= 0 && !connectedBefore) {
        caller->isConnectedHere = 1;
        discardQueuedDatagrams(sock);
    }
    return sock;

fail:
    returnCallerSocket(&sock, caller, protocol);
    return TCPIP_INVALID_SOCKET;
}

uint32_t resolveHostIPv4(const char *name) {
    if (name == NULL) {
        name = "localhost";
    }
    /* A dotted address (in any form inet_addr takes) needs no lookup. */
    struct in_addr dotted;
    if (inet_aton(name, &dotted) != 0) {
        return dotted.s_addr;
    }
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    struct addrinfo *found = NULL;
    if (getaddrinfo(name, NULL, &hints, &found) != 0 || found == NULL) {
        printf("gethostbyname() call failed.\n");
        return TCPIP_RESOLVE_FAILED;
    }
    uint32_t address = ((const struct sockaddr_in *)found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}
