/* Parsing of the transport's options out of the program's argument vector.
 * Every option taken is replaced by null pointers (name and value), so that
 * another parser can run over the same vector afterwards. */
#include <arpa/inet.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rtiostream_internal.h"

/* Zeroing makes the null and 0 defaults: a server, not blocking, no host names, no peer port. The
   other defaults follow, and options found by the parser overwrite them. */
void setDefaultTransportOptions(TransportOptions *options) {
    memset(options, 0, sizeof *options);
    options->port = TCPIP_DEFAULT_PORT;
    options->protocol = PROTOCOL_TCP;
    options->isUsingSeqNum = 1;
    options->maxPacketSize = UDP_MAX_PACKET_SIZE;
    options->udpSendBufSize = UDP_DEFAULT_SOCKET_BUFFER_SIZE;
    options->udpRecvBufSize = UDP_DEFAULT_SOCKET_BUFFER_SIZE;
    /* Zero is a valid descriptor, so "none given" has to be negative. */
    options->clientSocketFd = -1;
}

/* A decimal int followed by nothing but white space, as "%d%1s" yielding one
 * item. Values outside int are refused here, before the scan, which would
 * otherwise leave them undefined. */
static int scanInteger(const char *text, int32_t *value) {
    char *end;
    errno = 0;
    long wide = strtol(text, &end, 10);
    /* end equals text when there are no digits, as in "abc". Where long is wider than int,
       "3000000000" converts without ERANGE and is caught by the comparison with INT_MAX. */
    if (end == text || errno == ERANGE || wide < INT_MIN || wide > INT_MAX) {
        return 0;
    }
    int scanned;
    char rest[2];
    /* "12 " yields one item and passes; "12x" also fills rest, yields two and is refused. rest
       holds one character and its terminator. */
    if (sscanf(text, "%d%1s", &scanned, rest) != 1) {
        return 0;
    }
    *value = scanned;
    return 1;
}

typedef int (*RangeCheck)(int32_t value);

static int isValidPort(int32_t value) {
    /* A negative value turns into a huge unsigned one and fails the upper bound: -1 becomes
       4294967295. */
    uint32_t port = (uint32_t)value;
    return port == 0 || (port >= 255 && port <= 65535);
}

/* Zero is refused because peerPort 0 stands for "not given" in the checks below. */
static int isPeerPort(int32_t value) { return value >= 1 && value <= 65535; }

static int isDescriptor(int32_t value) { return value >= 0; }

/* The kind decides how applyOption reads the value and also the type it writes: a string pointer
   for text, an int32_t for flags and integers. A table entry whose field has another type would
   corrupt the options. */
typedef enum { OPT_TEXT, OPT_FLAG, OPT_INTEGER, OPT_PROTOCOL } OptionKind;

typedef struct OptionSpec {
    const char *name;
    OptionKind kind;
    size_t offset;       /* of the setting inside TransportOptions */
    RangeCheck inRange;  /* integers: null when any int is taken */
    const char *allowed; /* what a refused value should have been */
} OptionSpec;

#define SETTING(field) offsetof(TransportOptions, field)
/* Fills two members of an entry at once, inRange and allowed. */
#define ANY_INTEGER NULL, "a decimal integer"

/* In the order in which entries are compared. */
static const OptionSpec optionSpecs[] = {
    {"-hostname", OPT_TEXT, SETTING(hostname), NULL, NULL},
    {"-port", OPT_INTEGER, SETTING(port), isValidPort, "0, or an integer from 255 to 65535"},
    {"-client", OPT_FLAG, SETTING(isClient), NULL, NULL},
    {"-blocking", OPT_FLAG, SETTING(isBlocking), NULL, NULL},
    {"-verbose", OPT_FLAG, SETTING(verbose), NULL, NULL},
    {"-recv_timeout_secs", OPT_INTEGER, SETTING(recvTimeout), ANY_INTEGER},
    {"-server_info_file", OPT_TEXT, SETTING(serverInfoFile), NULL, NULL},
    {"-protocol", OPT_PROTOCOL, SETTING(protocol), NULL, "TCP, UDP or UDP_PACKET_LOSS_DETECTION"},
    {"-udpmaxpacketsize", OPT_INTEGER, SETTING(maxPacketSize), ANY_INTEGER},
    {"-udpsendbuffersize", OPT_INTEGER, SETTING(udpSendBufSize), ANY_INTEGER},
    {"-udpreceivebuffersize", OPT_INTEGER, SETTING(udpRecvBufSize), ANY_INTEGER},
    {"-peer_hostname", OPT_TEXT, SETTING(peerHostname), NULL, NULL},
    {"-peer_port", OPT_INTEGER, SETTING(peerPort), isPeerPort, "an integer from 1 to 65535"},
    {"-client_socket_fd", OPT_INTEGER, SETTING(clientSocketFd), isDescriptor,
     "the number of an open socket"},
};

static void printRefusedValue(const OptionSpec *spec, const char *value) {
    printf(
        "The value '%s' of the argument '%s' passed to rtiostream_tcpip is not valid: "
        "expected %s.\n",
        value, spec->name, spec->allowed);
}

/* The match is exact and case-sensitive; null means the entry is no known option. */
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
    /* The table's offset leads to the field, so a new text, flag or integer option needs only a
       table entry. */
    void *setting = (char *)options + spec->offset;
    switch (spec->kind) {
        /* Only the pointer is kept, so the argument string must outlive every use of the setting. */
        case OPT_TEXT:
            *(const char **)setting = value;
            return 1;
        /* Just the exact text "1" switches a flag on. Anything else, "true" or "01" included,
           switches it off without a message. */
        case OPT_FLAG:
            *(int32_t *)setting = strcmp(value, "1") == 0;
            return 1;
        case OPT_INTEGER: {
            int32_t parsed;
            /* The scan comes first, so parsed is not read unless it was set. A refused value
               leaves the setting as it was. */
            if (!scanInteger(value, &parsed) || (spec->inRange != NULL && !spec->inRange(parsed))) {
                printRefusedValue(spec, value);
                return 0;
            }
            *(int32_t *)setting = parsed;
            /* Zero is also the default here, so a separate mark records that a timeout was given. */
            if (spec->offset == SETTING(recvTimeout)) {
                options->isRecvTimeoutSet = 1;
            }
            return 1;
        }
        case OPT_PROTOCOL:
            /* Cleared for every -protocol value, undoing the default of 1; only
               UDP_PACKET_LOSS_DETECTION sets it again. */
            options->isUsingSeqNum = 0;
            if (strcmp(value, "TCP") == 0) {
                options->protocol = PROTOCOL_TCP;
            } else if (strcmp(value, "UDP") == 0) {
                options->protocol = PROTOCOL_UDP;
            } else if (strcmp(value, "UDP_PACKET_LOSS_DETECTION") == 0) {
                options->protocol = PROTOCOL_UDP;
                options->isUsingSeqNum = 1;
            } else {
                printRefusedValue(spec, value);
                return -1;
            }
            return 1;
    }
    return 0;
}

/* Goes through the whole vector even after a refusal, so one run reports every bad value; the
   result is then -1. When an option is repeated, the last accepted value wins. */
int parseTransportOptions(int argc, void *argv[], TransportOptions *options) {
    int result = 0;
    /* No vector is no error: the defaults stand. */
    if (argv == NULL) {
        return 0;
    }
    int i = 0;
    while (i < argc) {
        const char *entry = argv[i];
        /* Nulls may be pairs that another parser has already taken. */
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
            /* Skips the value even when it was refused. With "-port" "100", both entries stay in
               the vector, the result becomes -1, and "100" is not examined as an entry of its own. */
            i += 2;
            continue;
        }
        /* A first entry without a dash passes silently, as the program's name usually stands
           there. A known option with no value after it also ends up here: it is reported but does
           not fail the parse. */
        if (i != 0 || entry[0] == '-') {
            printf(
                "The argument '%s' passed to rtiostream_tcpip is not valid and will be ignored.\n",
                entry);
        }
        /* Moves on by one entry only, so the value of an unknown option is looked at next: "-foo"
           "5" gives two messages. */
        ++i;
    }
    return result;
}

static void printMisplaced(const char *name, const char *why) {
    printf("The argument '%s' passed to rtiostream_tcpip %s.\n", name, why);
}

/* The packet size checks of a UDP connection, made with the other option
 * checks before any socket is set up. The texts for a size above the largest
 * and one too small for the sequence number keep the "initConnectionData:"
 * wording that callers reading the output match on. */
static int checkPacketSize(const TransportOptions *options) {
    /* The packet size has no bearing on TCP, so even an odd value passes there. */
    if (options->protocol != PROTOCOL_UDP) {
        return 0;
    }
    if (options->maxPacketSize < 0) {
        printf(
            "The value '%d' of the argument '-udpmaxpacketsize' passed to rtiostream_tcpip is "
            "not valid: expected a size from 0 to %d.\n",
            (int)options->maxPacketSize, UDP_MAX_PACKET_SIZE);
        return -1;
    }
    if (options->maxPacketSize > UDP_MAX_PACKET_SIZE) {
        printf("initConnectionData: udpmaxpacketsize must be less than %d\n", UDP_MAX_PACKET_SIZE);
        return -1;
    }
    /* The sequence number takes its share of each packet; a size equal to UDP_SEQ_NUM_SIZE would
       leave no room for data. */
    if (options->isUsingSeqNum && options->maxPacketSize <= UDP_SEQ_NUM_SIZE) {
        printf("initConnectionData: udpmaxpacketsize must be larger than %d\n", UDP_SEQ_NUM_SIZE);
        return -1;
    }
    return 0;
}

/* For a server, -hostname names the local address to bind, not a remote host. Addresses and the
   peer's port are stored in network byte order, ready for the socket calls. */
static int resolveServerBinding(const TransportOptions *options, ServerBinding *binding) {
    memset(binding, 0, sizeof *binding);
    binding->bindAddress = htonl(INADDR_ANY);
    if (options->hostname != NULL) {
        binding->bindAddress = resolveHostIPv4(options->hostname);
        if (binding->bindAddress == TCPIP_RESOLVE_FAILED) {
            return -1;
        }
    }
    /* No pinned peer: isPeerPinned stays 0 from the memset, and the server takes whoever comes
       first. */
    if (options->peerHostname == NULL && options->peerPort == 0) {
        return 0;
    }
    /* One half alone cannot pin a peer. The message names the option that was given, not the one
       that is absent. */
    if (options->peerHostname == NULL || options->peerPort == 0) {
        printMisplaced(options->peerHostname == NULL ? "-peer_port" : "-peer_hostname",
                       "needs both -peer_hostname and -peer_port");
        return -1;
    }
    uint32_t peerAddress = resolveHostIPv4(options->peerHostname);
    if (peerAddress == TCPIP_RESOLVE_FAILED) {
        return -1;
    }
    binding->isPeerPinned = 1;
    binding->peer.sin_family = AF_INET;
    binding->peer.sin_addr.s_addr = peerAddress;
    binding->peer.sin_port = htons((uint16_t)options->peerPort);
    return 0;
}

/* Returns 0 when the options fit together, else -1 after a failed check. Only a server's call
   writes to binding; a client must not read it. */
int checkTransportOptions(const TransportOptions *options, ServerBinding *binding) {
    if (checkPacketSize(options) != 0) {
        return -1;
    }
    if (options->isClient) {
        if (options->peerHostname != NULL || options->peerPort != 0) {
            printMisplaced(options->peerHostname != NULL ? "-peer_hostname" : "-peer_port",
                           "is for a server only");
            return -1;
        }
        return 0;
    }
    if (options->clientSocketFd >= 0) {
        printMisplaced("-client_socket_fd", "is for a client only");
        return -1;
    }
    return resolveServerBinding(options, binding);
}

/* Without -blocking the result is a poll, whatever timeout was given. With it, a missing timeout,
   one below RECV_TIMEOUT_10MS or -2 gives the role's default: 1 for a client, no limit for a
   server. Other values are returned unchanged. */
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
