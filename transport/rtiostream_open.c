/* rtIOStreamOpen: options, receive timeout, socket set-up, record. */
#include <stdio.h>
#include <string.h>

#include "rtiostream_internal.h"

RTIOSTREAM_EXPORT int rtIOStreamOpen(int argc, void *argv[]) {
    int id = getConnectionID();
    if (id < 0) {
        return -1;
    }
    TransportOptions options;
    setDefaultTransportOptions(&options);
    if (parseTransportOptions(argc, argv, &options) != 0) {
        return -1;
    }
    if (options.verbose) {
        transportPrint("rtIOStreamOpen\n");
    }
    ServerBinding binding;
    if (checkTransportOptions(&options, &binding) != 0) {
        return -1;
    }
    int timeout = resolveRecvTimeout(&options);
    /* The socket layer needs no start-up here. */
    uint32_t port = (uint32_t)options.port;
    int sock;
    CallerSocket caller;
    memset(&caller, 0, sizeof caller);
    if (options.isClient) {
        sock = openClientSocket(options.hostname, port, options.protocol, options.udpSendBufSize,
                                options.udpRecvBufSize, options.clientSocketFd, &caller);
    } else {
        sock = openServerSocket(port, options.serverInfoFile, options.protocol,
                                options.udpSendBufSize, options.udpRecvBufSize, &binding);
    }
    if (sock == TCPIP_INVALID_SOCKET) {
        return -1;
    }
    if (options.isClient && setReceiveWait(sock, timeout) != 0) {
        returnCallerSocket(&sock, &caller, options.protocol);
        return -1;
    }
    if (initConnectionData(id, !options.isClient, options.protocol, sock, timeout,
                           options.maxPacketSize, port, (char *)options.serverInfoFile,
                           options.verbose, options.isUsingSeqNum, options.udpSendBufSize,
                           options.udpRecvBufSize, options.isClient ? NULL : &binding) != 0) {
        returnCallerSocket(&sock, &caller, options.protocol);
        return -1;
    }
    connectionTable[id].caller = caller;
    return id;
}
