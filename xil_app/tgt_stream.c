#include "tgt_stream.h"

#include "rtiostream.h"
#include "rtiostream_peer.h"
#include "tgt_diag.h"

static int32_t streamID = -1;

/* Called after a transport call that moved no bytes: tells "nothing yet"
 * apart from "the host has gone". A server transport reports the loss of its
 * peer like "no data yet" and then waits for a new one; the host never comes
 * back, so once any peer has been taken and none is connected, the loss is
 * final (also for a host that connected and left within one receive call).
 * A client connection has no peer state and counts as present. */
static bool hostHasGone(void) {
    return rtIOStreamServerHasPeer(streamID) == 0 && rtIOStreamServerPeersTaken(streamID) > 0;
}

int32_t tgtStreamOpen(int argc, char *argv[]) {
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
    if (*received == 0 && hostHasGone()) {
        tgtDiag("the host has gone away");
        return false;
    }
    return true;
}
