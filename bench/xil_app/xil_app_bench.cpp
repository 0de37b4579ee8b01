// Steps of a host driving the Quillet program with command 3 over TCP, beside a raw socket
// ping-pong of the same message shape served by a child process that does no work (an 18-byte
// request: 5-byte header and 13-byte step, or one message of 1024 steps; an 11-byte response
// per step), in interleaved rounds on the wall clock (../common/paired_rounds.h):
//
//   steps/1_in_flight        one step at a time
//   steps/64_in_flight       64 requests written back to back, then their responses read
//   batch/1024_per_message   1024 steps in one host message, as a batched sweep drives it
//
// The figure to read is the median of the per-round ratios of the times (Quillet / raw:
// lower is better; 1.0 = as fast as raw).
//   xil_app_bench [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../common/paired_rounds.h"
#include "quillet_process.h"
#include "wire_format.h"
#include "xil_protocol.h"

namespace {

using xiltest::Bytes;

constexpr size_t kResponseSize = 11;

[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A lean blocking client: one send per request, responses read whole.
class Client {
public:
    explicit Client(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int attempt = 0;; ++attempt) {
            sock_ = socket(AF_INET, SOCK_STREAM, 0);
            int one = 1;
            setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (connect(sock_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                break;
            }
            close(sock_);
            // The port is reported just before the server listens.
            if (errno != ECONNREFUSED || attempt == 5000) {
                fail("connect()");
            }
            usleep(200);
        }
    }

    ~Client() { close(sock_); }

    void sendAll(const uint8_t *data, size_t size) {
        while (size > 0) {
            ssize_t sent = send(sock_, data, size, MSG_NOSIGNAL);
            if (sent <= 0) {
                fail("send()");
            }
            data += sent;
            size -= static_cast<size_t>(sent);
        }
    }

    void receiveAll(uint8_t *data, size_t size) {
        while (size > 0) {
            ssize_t got = recv(sock_, data, size, 0);
            if (got <= 0) {
                fail("recv()");
            }
            data += got;
            size -= static_cast<size_t>(got);
        }
    }

private:
    int sock_ = -1;
};

// The baseline server: a child process that answers every host message it reads
// (requestSize bytes) with one 11-byte answer per step it holds, reading whatever
// has arrived in one call and sending each message's answers with one call.
class RawServer {
public:
    RawServer(size_t requestSize, size_t answers) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0) {
            fail("raw server bind()/listen()");
        }
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            serve(listener, requestSize, answers);
            _exit(0);
        }
        close(listener);
    }

    ~RawServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    uint16_t port() const { return port_; }

private:
    // Answers every requestSize bytes with answers 11-byte responses in one send.
    static void serve(int listener, size_t requestSize, size_t answers) {
        int sock = accept(listener, nullptr, nullptr);
        int one = 1;
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        static uint8_t buffer[2 * XIL_BUFFER_SIZE];
        const uint8_t oneAnswer[kResponseSize] = {1, 6, 0, 0, 0, 2, 1, 0, 0, 0x80, 0x3F};
        std::vector<uint8_t> answer;
        for (size_t i = 0; i < answers; ++i) {
            answer.insert(answer.end(), oneAnswer, oneAnswer + kResponseSize);
        }
        size_t held = 0;
        for (;;) {
            ssize_t got = recv(sock, buffer + held, sizeof buffer - held, 0);
            if (got <= 0) {
                return;
            }
            held += static_cast<size_t>(got);
            size_t at = 0;
            for (; held - at >= requestSize; at += requestSize) {
                if (send(sock, answer.data(), answer.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(answer.size())) {
                    return;
                }
            }
            std::memmove(buffer, buffer + at, held - at);
            held -= at;
        }
    }

    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// The Quillet program as a server, with a host that has started the model.
class QuilletServer {
public:
    QuilletServer() : process_(QUILLET_PROGRAM, {"-blocking", "1"}) {
        auto port = process_.waitForPort();
        if (!port) {
            throw std::runtime_error("Quillet reported no port\n" + process_.diagnostics());
        }
        port_ = *port;
    }

    uint16_t port() const { return port_; }

    // Command 10 and an orderly exit.
    void shutDown(Client &client) {
        const Bytes shutdown = xiltest::message(Bytes{10});
        client.sendAll(shutdown.data(), shutdown.size());
        uint8_t answer[8];
        client.receiveAll(answer, sizeof answer);
    }

private:
    xiltest::QuilletProcess process_;
    uint16_t port_ = 0;
};

// One way of sending steps.
struct Shape {
    const char *name;      // of the benchmark
    int stepsPerMessage;   // step commands in one host message
    int inFlight;          // messages written back to back before their responses are read
    int messagesPerRound;  // a multiple of inFlight
};

constexpr Shape kShapes[] = {
    {"steps/1_in_flight", 1, 1, 5000},
    {"steps/64_in_flight", 1, 64, 64 * 80},
    {"batch/1024_per_message", 1024, 1, 200},
};
constexpr int kRounds = 15;

Bytes hostMessage(int steps) {
    Bytes commands;
    for (int i = 0; i < steps; ++i) {
        Bytes one = xiltest::stepCommand(0.001f * static_cast<float>(i));
        commands.insert(commands.end(), one.begin(), one.end());
    }
    return xiltest::message(commands);
}

// One round of the shape on the client: its wall seconds, or -1 when the link failed (said
// on standard error).
double driveRound(Client &client, const Shape &shape) {
    const Bytes message = hostMessage(shape.stepsPerMessage);
    std::vector<uint8_t> responses(kResponseSize * static_cast<size_t>(shape.stepsPerMessage) *
                                   static_cast<size_t>(shape.inFlight));
    const double start = quillet::bench::clockSeconds(CLOCK_MONOTONIC);
    try {
        for (int sent = 0; sent < shape.messagesPerRound; sent += shape.inFlight) {
            for (int i = 0; i < shape.inFlight; ++i) client.sendAll(message.data(), message.size());
            client.receiveAll(responses.data(), responses.size());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "xil_app_bench: %s: %s\n", shape.name, e.what());
        return -1;
    }
    benchmark::DoNotOptimize(responses.data());
    return quillet::bench::clockSeconds(CLOCK_MONOTONIC) - start;
}

// The shape through Quillet beside the raw server, both connected for the whole benchmark.
void runShape(benchmark::State &state, const Shape &shape) {
    try {
        QuilletServer quillet;
        Client toQuillet(quillet.port());
        RawServer raw(hostMessage(shape.stepsPerMessage).size(),
                      static_cast<size_t>(shape.stepsPerMessage));
        Client toRaw(raw.port());
        quillet::bench::runPaired(
            state, {shape.name, "Quillet", "raw ping-pong", "step", true},
            double(shape.messagesPerRound) * shape.stepsPerMessage,
            [&] { return driveRound(toQuillet, shape); }, [&] { return driveRound(toRaw, shape); });
        quillet.shutDown(toQuillet);
    } catch (const std::exception &e) {
        state.SkipWithError((std::string(shape.name) + ": " + e.what()).c_str());
    }
}

}  // namespace

int main(int argc, char **argv) {
    for (const Shape &shape : kShapes) {
        benchmark::RegisterBenchmark(shape.name,
                                     [&shape](benchmark::State &s) { runShape(s, shape); })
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
