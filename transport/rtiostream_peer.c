/* The peer query and the idle wait of rtiostream_peer.h. */
#include <errno.h>

#include "rtiostream_internal.h"
#include "rtiostream_peer.h"

int rtIOStreamPeerState(int streamID) {
    const ConnectionData *record = findOpenConnection(streamID);
    if (record == NULL) {
        return -1;
    }
    if (record->isServer) {
        return record->sock != TCPIP_INVALID_SOCKET ? RTIOSTREAM_PEER_CONNECTED
                                                    : RTIOSTREAM_PEER_AWAITED;
    }
    return record->isPeerClosed ? RTIOSTREAM_PEER_LOST : RTIOSTREAM_PEER_CONNECTED;
}

int rtIOStreamWaitForData(int streamID) {
    ConnectionData *record = findOpenConnection(streamID);
    if (record == NULL) {
        return -1;
    }
    int sock = record->sock;
    if (record->isServer && sock == TCPIP_INVALID_SOCKET) {
        if (ensureServerSocket(record) != 0) {
            return -1;
        }
        sock = record->serverData->listenSock;
    }
    enterConnectionCall(record);
    int ready = 0;
    int result = waitReadable(sock, record, &ready, -1);
    /* A signal ends the wait early; the caller's next receive finds out
     * whether its handler closed the stream. */
    if (result != 0 && errno == EINTR) {
        result = 0;
    }
    if (leaveConnectionCall(record)) {
        result = -1;
    }
    return result;
}
