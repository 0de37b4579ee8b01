/* A client socket lent by the caller (-client_socket_fd): the settings the
 * transport changes on it are noted when it is taken and put back when the
 * connection is closed, and the connection the transport made is ended then,
 * so the caller's descriptor comes back as it was lent. */
#include <string.h>
#include <unistd.h>

#include "rtiostream_internal.h"

static int querySize(int sock, int name) {
    int size = 0;
    socklen_t length = sizeof size;
    return getsockopt(sock, SOL_SOCKET, name, &size, &length) == 0 ? size : -1;
}

void noteCallerSocket(int sock, CallerSocket *caller) {
    memset(caller, 0, sizeof *caller);
    caller->isLent = 1;
    socklen_t length = sizeof caller->recvTimeout;
    caller->isRecvTimeoutKnown =
        getsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &caller->recvTimeout, &length) == 0;
    caller->sendBufSize = querySize(sock, SO_SNDBUF);
    caller->recvBufSize = querySize(sock, SO_RCVBUF);
}

/* The kernel keeps twice the size it is given (room for its own
 * bookkeeping), and reports what it keeps: half of it is given back. */
static void restoreSize(int sock, int name, int reported) {
    if (reported > 0) {
        int size = reported / 2;
        setsockopt(sock, SOL_SOCKET, name, &size, sizeof size);
    }
}

void returnCallerSocket(int *sock, const CallerSocket *caller, int protocol) {
    if (*sock == TCPIP_INVALID_SOCKET || caller == NULL || !caller->isLent) {
        closeSocket(sock);
        return;
    }
    if (caller->isRecvTimeoutKnown) {
        setsockopt(*sock, SOL_SOCKET, SO_RCVTIMEO, &caller->recvTimeout,
                   sizeof caller->recvTimeout);
    }
    if (protocol == PROTOCOL_UDP) {
        restoreSize(*sock, SO_SNDBUF, caller->sendBufSize);
        restoreSize(*sock, SO_RCVBUF, caller->recvBufSize);
        if (caller->isConnectedHere) {
            /* Dissolves the tie to the peer: the socket is bound only, as lent. */
            struct sockaddr unspecified;
            memset(&unspecified, 0, sizeof unspecified);
            unspecified.sa_family = AF_UNSPEC;
            connect(*sock, &unspecified, sizeof unspecified);
        }
    } else {
        /* The duplicate shares the connection with the caller's descriptor:
         * closing it alone would leave the peer connected. */
        shutdown(*sock, SHUT_RDWR);
    }
    closeSocket(sock);
}
