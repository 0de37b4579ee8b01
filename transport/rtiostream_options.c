/* Parsing of the transport's options out of the program's argument vector.
 * Every option taken is replaced by null pointers (name and value), so that
 * another parser can run over the same vector afterwards. */
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtiostream_internal.h"

void setDefaultTransportOptions(TransportOptions *options) {
    memset(options, 0, sizeof *options);
    options->port = TCPIP_DEFAULT_PORT;
    options->protocol = PROTOCOL_TCP;
    options->isUsingSeqNum = 1;
    options->maxPacketSize = UDP_MAX_PACKET_SIZE;
    options->udpSendBufSize = UDP_DEFAULT_SOCKET_BUFFER_SIZE;
    options->udpRecvBufSize = UDP_DEFAULT_SOCKET_BUFFER_SIZE;
}

/* A decimal int followed by nothing but white space, as "%d%1s" yielding one
 * item. Values outside int are refused here, before the scan, which would
 * otherwise leave them undefined. */
static int scanInteger(const char *text, int32_t *value) {
    char *end;
    errno = 0;
    long wide = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || wide < INT_MIN || wide > INT_MAX) {
        return 0;
    }
    int scanned;
    char rest[2];
    if (sscanf(text, "%d%1s", &scanned, rest) != 1) {
        return 0;
    }
    *value = scanned;
    return 1;
}

static int isValidPort(int32_t value) {
    uint32_t port = (uint32_t)value;
    return port == 0 || (port >= 255 && port <= 65535);
}

typedef enum { OPT_TEXT, OPT_FLAG, OPT_INTEGER, OPT_PROTOCOL } OptionKind;

typedef struct OptionSpec {
    const char *name;
    OptionKind kind;
    size_t offset; /* of the setting inside TransportOptions */
} OptionSpec;

#define SETTING(field) offsetof(TransportOptions, field)

/* In the order in which entries are compared. */
static const OptionSpec optionSpecs[] = {
    {"-hostname", OPT_TEXT, SETTING(hostname)},
    {"-port", OPT_INTEGER, SETTING(port)},
    {"-client", OPT_FLAG, SETTING(isClient)},
    {"-blocking", OPT_FLAG, SETTING(isBlocking)},
    {"-verbose", OPT_FLAG, SETTING(verbose)},
    {"-recv_timeout_secs", OPT_INTEGER, SETTING(recvTimeout)},
    {"-server_info_file", OPT_TEXT, SETTING(serverInfoFile)},
    {"-protocol", OPT_PROTOCOL, SETTING(protocol)},
    {"-udpmaxpacketsize", OPT_INTEGER, SETTING(maxPacketSize)},
    {"-udpsendbuffersize", OPT_INTEGER, SETTING(udpSendBufSize)},
    {"-udpreceivebuffersize", OPT_INTEGER, SETTING(udpRecvBufSize)},
};

static const OptionSpec *findOptionSpec(const char *entry) {
    for (size_t i = 0; i < sizeof optionSpecs / sizeof optionSpecs[0]; ++i) {
        if (strcmp(entry, optionSpecs[i].name) == 0) {
            return &optionSpecs[i];
        }
    }
    return NULL;
}

/* Applies one option to its value; returns 1 when the pair is consumed,
 * 0 when the value was refused (the pair then stays in the vector), and -1
 * when the pair is consumed but the value was refused (-protocol). */
static int applyOption(const OptionSpec *spec, const char *value, TransportOptions *options) {
    void *setting = (char *)options + spec->offset;
    switch (spec->kind) {
        case OPT_TEXT:
            *(const char **)setting = value;
            return 1;
        case OPT_FLAG:
            *(int32_t *)setting = strcmp(value, "1") == 0;
            return 1;
        case OPT_INTEGER: {
            int32_t parsed;
            if (!scanInteger(value, &parsed)) {
                return 0;
            }
            if (spec->offset == SETTING(port) && !isValidPort(parsed)) {
                return 0;
            }
            *(int32_t *)setting = parsed;
            if (spec->offset == SETTING(recvTimeout)) {
                options->isRecvTimeoutSet = 1;
            }
            return 1;
        }
        case OPT_PROTOCOL:
            options->isUsingSeqNum = 0;
            if (strcmp(value, "TCP") == 0) {
                options->protocol = PROTOCOL_TCP;
            } else if (strcmp(value, "UDP") == 0) {
                options->protocol = PROTOCOL_UDP;
            } else if (strcmp(value, "UDP_PACKET_LOSS_DETECTION") == 0) {
                options->protocol = PROTOCOL_UDP;
                options->isUsingSeqNum = 1;
            } else {
                return -1;
            }
            return 1;
    }
    return 0;
}

int parseTransportOptions(int argc, void *argv[], TransportOptions *options) {
    int result = 0;
    if (argv == NULL) {
        return 0;
    }
    int i = 0;
    while (i < argc) {
        const char *entry = argv[i];
        if (entry == NULL) {
            ++i;
            continue;
        }
        const OptionSpec *spec = findOptionSpec(entry);
        /* An option needs a value after it; a null there is no value. */
        if (spec != NULL && i + 1 < argc && argv[i + 1] != NULL) {
            int applied = applyOption(spec, argv[i + 1], options);
            if (applied != 0) {
                argv[i] = NULL;
                argv[i + 1] = NULL;
            }
            if (applied != 1) {
                result = -1;
            }
            i += 2;
            continue;
        }
        if (i != 0 || entry[0] == '-') {
            printf(
                "The argument '%s' passed to rtiostream_tcpip is not valid and will be ignored.\n",
                entry);
        }
        ++i;
    }
    return result;
}

int resolveRecvTimeout(const TransportOptions *options) {
    if (!options->isBlocking) {
        return RECV_TIMEOUT_POLL;
    }
    int32_t timeout = options->recvTimeout;
    if (!options->isRecvTimeoutSet || timeout < RECV_TIMEOUT_10MS || timeout == -2) {
        return options->isClient ? 1 : RECV_TIMEOUT_FOREVER;
    }
    return timeout;
}
