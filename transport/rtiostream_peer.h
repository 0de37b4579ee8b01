/* The peer of a connection, for programs linked with the static transport
 * library (not exported by the shared library).
 *
 * A receive reports the loss of the peer (closed or reset) as a success with
 * 0 bytes, exactly like "no data yet"; the query tells the two apart. A
 * caller with nothing else to do than wait for its peer sleeps in the idle
 * wait instead of calling receive over and over. */
#ifndef QUILLET_TRANSPORT_RTIOSTREAM_PEER_H
#define QUILLET_TRANSPORT_RTIOSTREAM_PEER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Answers of rtIOStreamPeerState. */
#define RTIOSTREAM_PEER_AWAITED 0   /* a server without peer: none came yet, or it went away */
#define RTIOSTREAM_PEER_CONNECTED 1 /* the connection has its peer */
#define RTIOSTREAM_PEER_LOST 2      /* a TCP client whose server closed: none can come */

/* One of the RTIOSTREAM_PEER_ values, or -1 when streamID is not open. */
int rtIOStreamPeerState(int streamID);

/* Waits without a time limit until a receive on the connection has
 * something to take: data, a peer that closed, or for a server without a
 * peer a client to accept or a first datagram. Returns at once when data is
 * buffered, and early when a signal arrives. 0, or -1 when streamID is not
 * open or the wait failed. */
int rtIOStreamWaitForData(int streamID);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_TRANSPORT_RTIOSTREAM_PEER_H */
