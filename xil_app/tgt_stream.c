#include "tgt_stream.h"

#include "rtiostream.h"
#include "rtiostream_peer.h"
#include "tgt_diag.h"

static int32_t streamID = -1;

/* Set by the first byte that comes from the host: from then on the session
 * has started and the host leaving is final. */
static bool sessionStarted;

/* Called after a transport call that moved no bytes: tells "nothing yet"
 * apart from "the host has gone". A server reports the loss of its peer like
 * "no data yet" and then waits for a new one. Before the session has started
 * that is what it should do: a peer that connects and leaves without a byte
 * (a port probe) is not the host. Once the session has started the host
 * never comes back, so waiting for another would leave the program orphaned.
 * A client's server that has closed cannot come back at all. */
static bool hostHasGone(void) {
    switch (rtIOStreamPeerState(streamID)) {
        case RTIOSTREAM_PEER_CONNECTED:
            return false;
        case RTIOSTREAM_PEER_AWAITED:
            return sessionStarted;
        default:
            return true;
    }
}

int32_t tgtStreamOpen(int argc, char *argv[]) {
    sessionStarted = false;
    streamID = rtIOStreamOpen(argc, (void **)argv);
    return streamID;
}

int32_t tgtStreamClose(void) { return rtIOStreamClose(streamID); }

int32_t tgtStreamID(void) { return streamID; }

bool tgtStreamSendAll(const uint8_t *data, size_t size) {
    while (size > 0) {
        size_t sent = 0;
        if (rtIOStreamSend(streamID, data, size, &sent) != 0) {
            tgtDiag("sending %zu bytes to the host failed", size);
            return false;
        }
        if (sent == 0 && hostHasGone()) {
            tgtDiag("the host has gone away");
            return false;
        }
        data += sent;
        size -= sent;
    }
    return true;
}

bool tgtStreamRecvSome(uint8_t *dst, size_t capacity, size_t *received) {
    *received = 0;
    if (rtIOStreamRecv(streamID, dst, capacity, received) != 0) {
        tgtDiag("receiving from the host failed");
        return false;
    }
    if (*received > 0) {
        sessionStarted = true;
        return true;
    }
    if (hostHasGone()) {
        tgtDiag("the host has gone away");
        return false;
    }
    /* Nothing came in the receive's own time limit (none at all when not
     * blocking): sleep until there is something, rather than turning. */
    if (rtIOStreamWaitForData(streamID) != 0) {
        tgtDiag("waiting for the host failed");
        return false;
    }
    return true;
}
