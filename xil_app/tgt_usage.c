#include "tgt_usage.h"

#include <string.h>

#include "rtiostream_defaults.h"

bool tgtWantsUsage(int argc, char *argv[]) {
    /* The argc test comes first so that argv[1] is read only when it exists. The match is exact:
       "-help" followed by "-port 0" gives argc 4 and so returns false. */
    return argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-help") == 0);
}

void tgtPrintUsage(FILE *out) {
    fprintf(
        out,
        "Usage: Quillet [option value]...\n"
        "Serves the model Quillet to its host over TCP or UDP until the host shuts it down\n"
        "(exit status 0); any failure ends it with exit status 1. All options belong to the\n"
        "stream transport:\n"
        "  -protocol TCP|UDP|UDP_PACKET_LOSS_DETECTION   default TCP\n"
        "  -port N            server: port to bind, 0 = any free port (reported as\n"
        "                     \"Server Port Number: N\"); client: the server's port; default "
        "%d\n"
        "  -server_info_file F  server on port 0: append the port line to F\n"
        "  -hostname H        client: the server to connect to (default localhost);\n"
        "                     server: the address to bind. Without it a server binds every\n"
        "                     local address (0.0.0.0) and anyone who can reach the machine\n"
        "                     can connect; give -hostname 127.0.0.1 to serve this machine only\n"
        "  -peer_hostname H -peer_port N\n"
        "                     server: take only this peer; TCP connections from anyone else\n"
        "                     are closed at once, UDP datagrams from anyone else are dropped\n"
        "  -client 1          be the client instead of the server\n"
        "  -client_socket_fd N  client: connect from this already bound socket; the close\n"
        "                     ends the connection and puts its settings back\n"
        "  -blocking 1        wait for data in the transport ...\n"
        "  -recv_timeout_secs N  ... for at most N seconds (-1 without limit, -3 10 ms)\n"
        "  -verbose 1         trace every open, send, receive and close\n"
        "  -udpmaxpacketsize N  largest datagram, at most %d (the default)\n"
        "  -udpsendbuffersize N -udpreceivebuffersize N   UDP socket buffers, default %d\n",
        TCPIP_DEFAULT_PORT, UDP_MAX_PACKET_SIZE, UDP_DEFAULT_SOCKET_BUFFER_SIZE);
}
