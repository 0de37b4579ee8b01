/* The transport's option parser fed arbitrary argument vectors.
 *
 * Input: the entries of an argument vector separated by NUL bytes; an entry that is the single
 * byte 0xFF stands for a null pointer. Every vector goes through parseTransportOptions and the
 * timeout resolution, and the checks below hold for all of them. A vector that asks for a
 * server on any free port without a server info file is then really opened with
 * rtIOStreamOpen and closed again: the record must say what the options said, and neither an
 * open nor a failed open may keep a connection id or a descriptor. */
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rtiostream_internal.h"

namespace {

constexpr size_t kMaxEntries = 40;
constexpr const char *kOptionNames[] = {"-hostname",
                                        "-port",
                                        "-client",
                                        "-blocking",
                                        "-verbose",
                                        "-recv_timeout_secs",
                                        "-server_info_file",
                                        "-protocol",
                                        "-udpmaxpacketsize",
                                        "-udpsendbuffersize",
                                        "-udpreceivebuffersize",
                                        "-peer_hostname",
                                        "-peer_port",
                                        "-client_socket_fd"};

bool isOptionName(const char *entry) {
    for (const char *name : kOptionNames)
        if (std::strcmp(entry, name) == 0) return true;
    return false;
}

std::vector<std::string> splitEntries(const uint8_t *data, size_t size) {
    std::vector<std::string> entries;
    std::string current;
    for (size_t i = 0; i < size && entries.size() < kMaxEntries; ++i) {
        if (data[i] == 0) {
            entries.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (entries.size() < kMaxEntries && (!current.empty() || size == 0)) entries.push_back(current);
    return entries;
}

// A fresh vector over the entries: the parser writes nulls into it.
std::vector<void *> vectorOf(std::vector<std::string> &entries) {
    std::vector<void *> argv;
    for (std::string &e : entries) argv.push_back(e == "\xff" ? nullptr : e.data());
    return argv;
}

// The lowest free descriptor number: it grows when something leaks a descriptor.
int lowestFreeDescriptor() {
    int fd = fcntl(0, F_DUPFD, 0);
    if (fd >= 0) close(fd);
    return fd;
}

bool allConnectionsFree() {
    for (const ConnectionData &record : connectionTable)
        if (record.isInUse) return false;
    return true;
}

// Taken entries are nulled in pairs, option name first, walking from the left.
void checkTakenEntries(const std::vector<void *> &before, const std::vector<void *> &after) {
    size_t i = 0;
    while (i < before.size()) {
        if (before[i] == after[i]) {
            ++i;
            continue;
        }
        FUZZ_CHECK(after[i] == nullptr, "entry %zu was replaced by something else", i);
        FUZZ_CHECK(isOptionName(static_cast<const char *>(before[i])),
                   "entry %zu '%s' was taken but is no option", i,
                   static_cast<const char *>(before[i]));
        FUZZ_CHECK(i + 1 < before.size() && before[i + 1] != nullptr && after[i + 1] == nullptr,
                   "option at entry %zu was taken without its value", i);
        i += 2;
    }
}

void checkParsed(int result, const TransportOptions &o) {
    FUZZ_CHECK(o.isClient == 0 || o.isClient == 1, "isClient %d", o.isClient);
    FUZZ_CHECK(o.isBlocking == 0 || o.isBlocking == 1, "isBlocking %d", o.isBlocking);
    FUZZ_CHECK(o.verbose == 0 || o.verbose == 1, "verbose %d", o.verbose);
    FUZZ_CHECK(o.protocol == PROTOCOL_TCP || o.protocol == PROTOCOL_UDP, "protocol %d", o.protocol);
    FUZZ_CHECK(o.isUsingSeqNum == 0 || o.isUsingSeqNum == 1, "isUsingSeqNum %d", o.isUsingSeqNum);
    const uint32_t port = static_cast<uint32_t>(o.port);
    // A refused port never replaces the one before it, so the port is valid whatever the result.
    FUZZ_CHECK(port == 0 || (port >= 255 && port <= 65535), "port %u accepted", port);
    FUZZ_CHECK(o.peerPort >= 0 && o.peerPort <= 65535, "peer port %d accepted", o.peerPort);
    FUZZ_CHECK(o.clientSocketFd >= -1, "client socket descriptor %d accepted", o.clientSocketFd);
    const int timeout = resolveRecvTimeout(&o);
    FUZZ_CHECK(timeout >= 0 || timeout == RECV_TIMEOUT_FOREVER || timeout == RECV_TIMEOUT_10MS,
               "resolved timeout %d", timeout);
    if (!o.isBlocking) FUZZ_CHECK(timeout == RECV_TIMEOUT_POLL, "non-blocking timeout %d", timeout);
    (void)result;
}

void checkOpenRecord(int id, const TransportOptions &o) {
    FUZZ_CHECK(id >= 0 && id < TCPIP_MAX_CONNECTIONS, "open returned id %d", id);
    const ConnectionData &record = connectionTable[id];
    FUZZ_CHECK(record.isInUse == 1 && record.isServer == 1, "record %d not an open server", id);
    FUZZ_CHECK(record.protocol == o.protocol, "record protocol %d", record.protocol);
    FUZZ_CHECK(record.serverData != nullptr && record.serverData->listenSock >= 0,
               "server without a bound socket");
    FUZZ_CHECK(record.sock == TCPIP_INVALID_SOCKET, "server has a peer at open");
    if (o.protocol == PROTOCOL_UDP) {
        const UDPData *udp = record.udpData;
        FUZZ_CHECK(udp != nullptr && udp->recvPacketBuffer != nullptr,
                   "UDP record without buffers");
        FUZZ_CHECK(udp->maxPacketSize <= UDP_MAX_PACKET_SIZE && udp->maxPacketSize >= 0,
                   "maxPacketSize %d accepted", udp->maxPacketSize);
        FUZZ_CHECK((udp->sendPacketBuffer != nullptr) == (udp->isUsingSeqNum == 1),
                   "send buffer present %d with isUsingSeqNum %d", udp->sendPacketBuffer != nullptr,
                   udp->isUsingSeqNum);
        if (udp->isUsingSeqNum)
            FUZZ_CHECK(udp->maxPacketSize > UDP_SEQ_NUM_SIZE,
                       "maxPacketSize %d with sequence numbers", udp->maxPacketSize);
    } else {
        FUZZ_CHECK(record.udpData == nullptr, "TCP record with UDP data");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> entries = splitEntries(data, size);
    std::vector<void *> argv = vectorOf(entries);
    const std::vector<void *> before = argv;

    TransportOptions options;
    setDefaultTransportOptions(&options);
    const int result = parseTransportOptions(static_cast<int>(argv.size()), argv.data(), &options);
    FUZZ_CHECK(result == 0 || result == -1, "parse result %d", result);
    checkTakenEntries(before, argv);
    checkParsed(result, options);

    // Names would be looked up in the resolver: only dotted addresses go on to the open.
    struct in_addr dotted;
    for (const char *name : {options.hostname, options.peerHostname})
        if (name != nullptr && inet_aton(name, &dotted) == 0) return 0;
    if (result != 0 || options.isClient || options.port != 0 || options.serverInfoFile != nullptr)
        return 0;
    const int freeFd = lowestFreeDescriptor();
    std::vector<void *> openArgv = vectorOf(entries);
    const int id = rtIOStreamOpen(static_cast<int>(openArgv.size()), openArgv.data());
    if (id >= 0) {
        checkOpenRecord(id, options);
        FUZZ_CHECK(rtIOStreamClose(id) == 0, "close of a server without peer failed");
    }
    FUZZ_CHECK(allConnectionsFree(), "a connection id is still in use after %s",
               id >= 0 ? "close" : "a failed open");
    FUZZ_CHECK(lowestFreeDescriptor() == freeFd, "a descriptor leaked (lowest free %d, was %d)",
               lowestFreeDescriptor(), freeFd);
    return 0;
}
