/* Peer state of a server connection, for programs linked with the static
 * transport library (not exported by the shared library).
 *
 * A server's receive reports the loss of its peer (closed or reset) as a
 * success with 0 bytes, exactly like "no data yet"; this query tells the two
 * apart. */
#ifndef RTIOSTREAM_PEER_H
#define RTIOSTREAM_PEER_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1: the server connection has a peer; 0: it is waiting for one (none came
 * yet, or the last one went away); -1: streamID is not an open server. */
int rtIOStreamServerHasPeer(int streamID);

/* Number of peers the server connection has taken so far (accepted TCP clients, first UDP
 * datagrams), including one that has already gone; -1: streamID is not an open server. A peer
 * can connect and leave within a single receive call, so HasPeer alone may never show it. */
int rtIOStreamServerPeersTaken(int streamID);

#ifdef __cplusplus
}
#endif

#endif /* RTIOSTREAM_PEER_H */
