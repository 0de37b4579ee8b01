// Round trips of an 18-byte request and an 11-byte response (the shape of one
// SIL step) through rtIOStreamSend/rtIOStreamRecv, beside a raw socket
// ping-pong of the same shape, client and server in two processes; the two
// pairs run in alternate rounds and the figure is the median of the per-round
// ratios of the times (../common/paired_rounds.h; lower is better).
//
//   transport_bench                       Google Benchmark run, then the ratio table
//   transport_bench --round-trips N NAME  N round trips of one case, for strace -c
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../common/paired_rounds.h"

extern "C" {
#include "rtiostream_internal.h"
#include "rtiostream_peer.h"
}

namespace {

// Times request/response exchanges between this process as client and a forked child as server,
// once over the transport and once over plain loopback sockets. PingPong opens the listening side,
// learns its port, forks the child into serveTransport or serveRaw, then connects the client. The
// two helpers streamAll and rawAll turn partial sends and receives into whole messages. main
// registers each non-raw case beside the raw case of its protocol, and timeRoundTrips drives both
// pairs. A request whose first byte is QUIT ends a server, so the destructor sends one before it
// reaps the child.
constexpr size_t REQUEST_SIZE = 18;
constexpr size_t RESPONSE_SIZE = 11;
// Ordinary requests must not begin with this value; roundTrip puts 0 there by default.
constexpr uint8_t QUIT = 0xFF;

struct Case {
    std::string name;
    bool raw;
    int protocol;
    int timeout;  // -recv_timeout_secs of both ends (blocking); unused for raw
};

// A new transport case needs a raw entry of the same protocol here, since main looks its baseline
// up by protocol. The names are also what --round-trips accepts.
const std::vector<Case> cases = {
    {"raw/tcp", true, PROTOCOL_TCP, 0},
    {"rtiostream/tcp/timeout:-1", false, PROTOCOL_TCP, -1},
    {"rtiostream/tcp/timeout:5", false, PROTOCOL_TCP, 5},
    {"raw/udp", true, PROTOCOL_UDP, 0},
    {"rtiostream/udp/timeout:-1", false, PROTOCOL_UDP, -1},
    {"rtiostream/udp/timeout:5", false, PROTOCOL_UDP, 5},
};

// ---- a peer over the transport ----

bool streamAll(int id, uint8_t *data, size_t size, bool sending, bool isServer) {
    size_t done = 0;
    // Lets a server tell a client that has not come yet from one that has left: until a peer is
    // seen or bytes move, an empty result just means wait. A client never uses it and simply
    // retries.
    bool hadPeer = !isServer;
    while (done < size) {
        size_t n = 0;
        int result = sending ? rtIOStreamSend(id, data + done, size - done, &n)
                             : rtIOStreamRecv(id, data + done, size - done, &n);
        if (result != 0) return false;
        // A zero result with no error is not the end of the stream here, so the peer state decides
        // whether to try again.
        if (n == 0 && isServer) {
            int peer = rtIOStreamPeerState(id);
            if (peer == 1)
                hadPeer = true;
            else if (hadPeer)
                return false;  // the client has gone
        }
        if (n > 0) hadPeer = true;
        done += n;
    }
    return true;
}

void serveTransport(int id) {
    uint8_t request[REQUEST_SIZE];
    uint8_t response[RESPONSE_SIZE] = {1, 6, 0, 0, 0, 2, 1, 0x11, 0x22, 0x33, 0x44};
    // The request must be read whole before its first byte is tested. A quit request gets no
    // response.
    while (streamAll(id, request, REQUEST_SIZE, false, true) && request[0] != QUIT) {
        if (!streamAll(id, response, RESPONSE_SIZE, true, true)) break;
    }
    rtIOStreamClose(id);
}

std::vector<std::string> transportOptions(const Case &c) {
    return {"-protocol",          c.protocol == PROTOCOL_TCP ? "TCP" : "UDP",
            "-blocking",          "1",
            "-recv_timeout_secs", std::to_string(c.timeout)};
}

int openTransport(std::vector<std::string> args) {
    // args is taken by value so that the name can be put in front and each string handed over as
    // writable memory. The pointers are collected only after the insertion, which may move the
    // strings.
    args.insert(args.begin(), "transport_bench");
    std::vector<void *> argv;
    for (auto &a : args) argv.push_back(a.data());
    return rtIOStreamOpen(static_cast<int>(argv.size()), argv.data());
}

int boundPort(int sock) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// ---- a peer over raw sockets ----

bool rawAll(int sock, uint8_t *data, size_t size, bool sending) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = sending ? send(sock, data + done, size - done, MSG_NOSIGNAL)
                            : recv(sock, data + done, size - done, 0);
        // For TCP, a recv result of 0 means the peer closed the connection, so a partly read
        // message also counts as failure.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void serveRaw(int listenSock, int protocol) {
    int sock = listenSock;
    uint8_t request[REQUEST_SIZE];
    uint8_t response[RESPONSE_SIZE] = {1, 6, 0, 0, 0, 2, 1, 0x11, 0x22, 0x33, 0x44};
    if (protocol == PROTOCOL_TCP) {
        sock = accept(listenSock, nullptr, nullptr);
    } else {
        // UDP has no accept, so the first request reveals the client's address. Connecting to it
        // lets the shared loop below use plain send and recv. That first request is already
        // consumed, so it is answered here, before the loop reads the second.
        sockaddr_in from{};
        socklen_t length = sizeof from;
        if (recvfrom(sock, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&from),
                     &length) < 0)
            return;
        connect(sock, reinterpret_cast<sockaddr *>(&from), length);
        if (request[0] == QUIT || !rawAll(sock, response, RESPONSE_SIZE, true)) return;
    }
    while (rawAll(sock, request, REQUEST_SIZE, false) && request[0] != QUIT) {
        if (!rawAll(sock, response, RESPONSE_SIZE, true)) break;
    }
    close(sock);
}

int rawServerSocket(int protocol) {
    int sock = socket(AF_INET, protocol == PROTOCOL_TCP ? SOCK_STREAM : SOCK_DGRAM, 0);
    int one = 1;
    if (protocol == PROTOCOL_TCP) setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The port stays 0, so the kernel picks a free one at bind; boundPort reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address);
    if (protocol == PROTOCOL_TCP) listen(sock, 2);
    return sock;
}

int rawClientSocket(int protocol, int port) {
    int sock = socket(AF_INET, protocol == PROTOCOL_TCP ? SOCK_STREAM : SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // For UDP this only fixes the destination and sends nothing, so success does not show that a
    // server is there.
    if (connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

// ---- one client/server pair ----

// Starts the server process of the case and connects the client; round trips
// run on the client side (this process).
class PingPong {
public:
    explicit PingPong(const Case &c) : case_(c) {
        int port;
        if (c.raw) {
            // The socket is bound, and for TCP listening, before the fork, so the client's
            // connection or first datagram can queue until the child gets to it.
            int listenSock = rawServerSocket(c.protocol);
            port = boundPort(listenSock);
            child_ = fork();
            if (child_ == 0) {
                serveRaw(listenSock, c.protocol);
                // _exit keeps the child from running the parent's exit handlers and destructors.
                _exit(0);
            }
            close(listenSock);
            sock_ = rawClientSocket(c.protocol, port);
        } else {
            const char *tmp = std::getenv("TMPDIR");
            std::string info = std::string(tmp && *tmp ? tmp : "/tmp") + "/transport-bench-XXXXXX";
            // mkstemp replaces the X characters in place and creates the file; only the name is
            // needed, so the descriptor is closed at once.
            close(mkstemp(info.data()));
            auto args = transportOptions(c);
            args.insert(args.end(), {"-port", "0", "-server_info_file", info});
            // Opened before the fork so that this process can read the port from its own
            // connectionTable and the child inherits the listening socket.
            int server = openTransport(args);
            port = server >= 0 ? boundPort(connectionTable[server].serverData->listenSock) : 0;
            child_ = fork();
            if (child_ == 0) {
                serveTransport(server);
                // _exit does not flush stdio buffers.
                fflush(stdout);
                _exit(0);
            }
            rtIOStreamClose(server);  // this process's copy of the listening socket
            unlink(info.c_str());
            args = transportOptions(c);
            args.insert(args.end(),
                        {"-client", "1", "-hostname", "127.0.0.1", "-port", std::to_string(port)});
            id_ = openTransport(args);
        }
    }

    bool ok() const { return child_ > 0 && (case_.raw ? sock_ >= 0 : id_ >= 0); }

    bool roundTrip(uint8_t first = 0) {
        request_[0] = first;
        if (case_.raw) {
            return rawAll(sock_, request_, REQUEST_SIZE, true) &&
                   (first == QUIT || rawAll(sock_, response_, RESPONSE_SIZE, false));
        }
        // With QUIT the receive is skipped, because the server leaves without answering and the
        // client would wait in vain.
        return streamAll(id_, request_, REQUEST_SIZE, true, false) &&
               (first == QUIT || streamAll(id_, response_, RESPONSE_SIZE, false, false));
    }

    ~PingPong() {
        if (ok()) roundTrip(QUIT);
        if (case_.raw) {
            if (sock_ >= 0) close(sock_);
        } else if (id_ >= 0) {
            rtIOStreamClose(id_);
        }
        // The server ends on the quit request; kill it only if it does not.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(child_, nullptr, WNOHANG) == child_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fprintf(stderr, "transport_bench: server process %d did not end; killing it\n", child_);
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }

private:
    Case case_;
    pid_t child_ = -1;
    int sock_ = -1;
    int id_ = -1;
    // roundTrip overwrites byte 0 before every send; the rest goes out unchanged.
    uint8_t request_[REQUEST_SIZE] = {3,    0,    0,    0,    0, 1, 0, 0, 0,
                                      0x11, 0x22, 0x33, 0x44, 5, 6, 7, 8, 9};
    uint8_t response_[RESPONSE_SIZE] = {};
};

constexpr int kRoundTripsPerRound = 5000;
constexpr int kRounds = 15;

// kRoundTripsPerRound round trips on the pair; their wall seconds, or -1 when one fails.
double timeRoundTrips(PingPong &pair) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTripsPerRound; ++i)
        if (!pair.roundTrip()) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A transport case beside the raw pair of its protocol, both set up for the whole benchmark
// and run in alternate rounds.
void runPaired(benchmark::State &state, const Case &c, const Case &raw) {
    // Both servers are up before timing starts, so process launch and connection setup stay out of
    // the rounds.
    PingPong pair(c), base(raw);
    if (!pair.ok() || !base.ok()) {
        state.SkipWithError("cannot set up the client/server pairs");
        return;
    }
    quillet::bench::runPaired(
        state, {c.name, c.name, raw.name, "trip", true}, kRoundTripsPerRound,
        [&] { return timeRoundTrips(pair); }, [&] { return timeRoundTrips(base); });
}

// Returns 0 on success, 1 when the setup or a trip fails and 2 for an unknown name. A count of 0
// makes no trips and returns 0.
int roundTripsOnly(long count, const std::string &name) {
    for (const Case &c : cases) {
        if (c.name != name) continue;
        PingPong pair(c);
        for (long i = 0; i < count; ++i)
            if (!pair.ok() || !pair.roundTrip()) return 1;
        return 0;
    }
    fprintf(stderr, "transport_bench: unknown case '%s'\n", name.c_str());
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    // Handled before Google Benchmark is initialised, so a system call trace holds only the chosen
    // case.
    if (argc == 4 && std::strcmp(argv[1], "--round-trips") == 0)
        return roundTripsOnly(std::atol(argv[2]), argv[3]);
    for (const Case &c : cases) {
        if (c.raw) continue;
        // For example, rtiostream/udp/timeout:5 is paired with raw/udp. The result is dereferenced
        // unchecked, so a match must exist.
        const Case &raw = *std::find_if(cases.begin(), cases.end(), [&c](const Case &r) {
            return r.raw && r.protocol == c.protocol;
        });
        benchmark::RegisterBenchmark(("RoundTrip/" + c.name).c_str(),
                                     [c, raw](benchmark::State &s) { runPaired(s, c, raw); })
            ->UseManualTime()
            ->Iterations(kRounds)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    quillet::bench::printPairedSummary(stdout);
    benchmark::Shutdown();
    return 0;
}
