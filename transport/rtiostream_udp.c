/* UDP datagrams: the packet buffers, the framing of outgoing datagrams with
 * the optional 4-byte little-endian sequence number, and the reading and
 * checking of incoming ones. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtiostream_internal.h"

/* The header and its buffer are two allocations. Size 0 still gets one byte, so a NULL buffer
   means failure, and a negative size takes the same path as lack of memory. */
UDPPacketBuffer *createUDPPacketBuffer(int size) {
    UDPPacketBuffer *packet = malloc(sizeof *packet);
    if (packet == NULL) {
        printf("createUDPPacketBuffer:UDPPacketBuffer malloc failed.\n");
        return NULL;
    }
    /* A negative size cannot be allocated; calloc would see it as huge. */
    packet->buffer = size >= 0 ? calloc((size_t)size > 0 ? (size_t)size : 1, 1) : NULL;
    if (packet->buffer == NULL) {
        printf("createUDPPacketBuffer:UDPPacketBuffer buffer malloc failed.\n");
        free(packet);
        return NULL;
    }
    rewindUDPPacketBuffer(packet);
    return packet;
}

/* The old bytes stay in memory; length alone tells how many are valid. */
void rewindUDPPacketBuffer(UDPPacketBuffer *buffer) {
    buffer->cursor = buffer->buffer;
    buffer->length = 0;
}

/* Clears the caller's pointer, so a second call does nothing. The inner buffer goes first because
   its address is read from the header. */
void freeUDPPacketBuffer(UDPPacketBuffer **buffer) {
    if (*buffer != NULL) {
        free((*buffer)->buffer);
        free(*buffer);
        *buffer = NULL;
    }
}

/* The sequence number is little-endian on the wire whatever the host order. */
static void writeSeqNum(uint8_t *to, uint32_t number) {
    to[0] = (uint8_t)number;
    to[1] = (uint8_t)(number >> 8);
    to[2] = (uint8_t)(number >> 16);
    to[3] = (uint8_t)(number >> 24);
}

/* Each byte is widened before its shift: a top byte of 0x80 or more would overflow a plain int.
   Bytes 78 56 34 12 give 0x12345678. */
static uint32_t readSeqNum(const uint8_t *from) {
    return (uint32_t)from[0] | (uint32_t)from[1] << 8 | (uint32_t)from[2] << 16 |
           (uint32_t)from[3] << 24;
}

static size_t minSize(size_t a, size_t b) { return a < b ? a : b; }

/* Sends at most one datagram, so *sizeSent, which counts payload only, may be less than size. With
   sequence numbers, maxPacketSize 100, size 250 and a larger TCPIP_MAX_CHUNK, 96 payload bytes fit
   after the header: 100 bytes go out and *sizeSent is 96. On -1 it is left unwritten. */
int sendUDPDatagram(ConnectionData *record, const void *src, size_t size, size_t *sizeSent) {
    UDPData *udp = record->udpData;
    size_t n = minSize(size, TCPIP_MAX_CHUNK);
    const void *datagram = src;
    size_t datagramLength;
    if (!udp->isUsingSeqNum) {
        datagramLength = minSize(n, (size_t)udp->maxPacketSize);
    } else {
        UDPPacketBuffer *packet = udp->sendPacketBuffer;
        rewindUDPPacketBuffer(packet);
        writeSeqNum(packet->cursor, udp->sendSeqNum);
        packet->cursor += UDP_SEQ_NUM_SIZE;
        packet->length = UDP_SEQ_NUM_SIZE;
        size_t payload = minSize(n, (size_t)(udp->maxPacketSize - UDP_SEQ_NUM_SIZE));
        if (payload > 0) {
            memcpy(packet->cursor, src, payload);
        }
        packet->length += (int32_t)payload;
        datagram = packet->buffer;
        datagramLength = (size_t)packet->length;
    }
    ssize_t sent = send(record->sock, datagram, datagramLength, MSG_NOSIGNAL);
    if (sent < 0) {
        return -1;
    }
    if (sent == 0) {
        *sizeSent = 0;
        return 0;
    }
    if (udp->isUsingSeqNum) {
        if (sent < UDP_SEQ_NUM_SIZE) {
            return -1;
        }
        if (record->verbose) {
            transportPrint("Sent UDP packet with sequence number: %u\n", udp->sendSeqNum);
        }
        /* Advances only after a successful send, so a failed datagram leaves no gap in the
           numbers. At the top of the range it wraps to 0, as the receiver's count does. */
        ++udp->sendSeqNum;
        sent -= UDP_SEQ_NUM_SIZE;
    }
    *sizeSent = (size_t)sent;
    return 0;
}

int recvUDPDatagram(ConnectionData *record, int flags) {
    UDPPacketBuffer *packet = record->udpData->recvPacketBuffer;
    rewindUDPPacketBuffer(packet);
    ssize_t received =
        recv(record->sock, packet->buffer, (size_t)record->udpData->maxPacketSize, flags);
    if (received < 0) {
        /* With a non-blocking read an empty queue is no error, so it gets its own result; other
           failures give -1. */
        return errno == EAGAIN || errno == EWOULDBLOCK ? UDP_NOTHING_CAME : -1;
    }
    packet->length = (int32_t)received;
    return consumeSeqNumHeader(record);
}

/* Reads from the server's listening socket and reports the sender in *from. Here an empty queue is
   not told apart from an error: both give -1. */
int recvDatagramFrom(ConnectionData *record, struct sockaddr_in *from, socklen_t *fromLen) {
    UDPPacketBuffer *packet = record->udpData->recvPacketBuffer;
    rewindUDPPacketBuffer(packet);
    *fromLen = sizeof *from;
    ssize_t received =
        recvfrom(record->serverData->listenSock, packet->buffer,
                 (size_t)record->udpData->maxPacketSize, 0, (struct sockaddr *)from, fromLen);
    if (received < 0) {
        return -1;
    }
    packet->length = (int32_t)received;
    return consumeSeqNumHeader(record);
}

/* On success cursor and length describe the payload alone; on failure the packet is left empty. */
int consumeSeqNumHeader(ConnectionData *record) {
    UDPData *udp = record->udpData;
    UDPPacketBuffer *packet = udp->recvPacketBuffer;
    if (!udp->isUsingSeqNum) {
        return 0;
    }
    if (packet->length < UDP_SEQ_NUM_SIZE) {
        printf("No receive sequence number found.\n");
        rewindUDPPacketBuffer(packet);
        return -1;
    }
    uint32_t number = readSeqNum(packet->cursor);
    packet->cursor += UDP_SEQ_NUM_SIZE;
    packet->length -= UDP_SEQ_NUM_SIZE;
    if (record->verbose) {
        transportPrint("Received UDP packet with sequence number: %u\n", number);
    }
    /* The peer may start at any number: if the first is 41, 42 is expected next. */
    if (udp->isFirstRecvPacket) {
        udp->expectedRecvSeqNum = number + 1;
        udp->isFirstRecvPacket = 0;
        return 0;
    }
    /* The expected number moves on a match alone. If 7 is expected and 8 arrives, 8 is dropped and
       7 is still expected. */
    if (number == udp->expectedRecvSeqNum) {
        ++udp->expectedRecvSeqNum;
        return 0;
    }
    printf("UDP packet sequence number mismatch. Expected #: %d, Actual #: %d\n",
           (int)udp->expectedRecvSeqNum, (int)number);
    /* A datagram out of sequence is dropped whole: delivering its payload
     * later would duplicate or misplace bytes of the stream. */
    rewindUDPPacketBuffer(packet);
    return -1;
}
