/* Stand-in declaration of the transport's peer query, used only until the
 * transport folder is part of the build. */
#ifndef RTIOSTREAM_PEER_H
#define RTIOSTREAM_PEER_H

#ifdef __cplusplus
extern "C" {
#endif

int rtIOStreamServerHasPeer(int streamID);

#ifdef __cplusplus
}
#endif

#endif
