/* The transport options' defaults and limits that texts outside the
 * transport name too (the application's usage text), so that they are
 * written once. */
#ifndef QUILLET_TRANSPORT_RTIOSTREAM_DEFAULTS_H
#define QUILLET_TRANSPORT_RTIOSTREAM_DEFAULTS_H

enum {
    TCPIP_DEFAULT_PORT = 17725,
    UDP_MAX_PACKET_SIZE = 9216, /* default and largest -udpmaxpacketsize */
    UDP_DEFAULT_SOCKET_BUFFER_SIZE = 524288
};

#endif /* QUILLET_TRANSPORT_RTIOSTREAM_DEFAULTS_H */
