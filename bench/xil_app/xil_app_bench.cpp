// Steps per second of a host driving the Quillet program with command 3 over
// TCP, one step at a time, with many steps in flight, and 1024 steps in one
// host message, beside a raw socket ping-pong of the same message shape (an
// 18-byte request: 5-byte header and 13-byte step, or one message of 1024
// steps; an 11-byte response per step) served by a child process that does
// no work, in the same run. Prints the ratio of each Quillet case to its raw
// baseline at the end.
//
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
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "quillet_process.h"
#include "wire_format.h"
#include "xil_protocol.h"

namespace {

using xiltest::Bytes;

constexpr size_t kRequestSize = 18;
constexpr size_t kResponseSize = 11;

Bytes stepRequest(float input) { return xiltest::message(xiltest::stepCommand(input)); }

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

// The baseline server: a child process that answers every 18 bytes it reads
// with 11 bytes (or every batch message with one 11-byte answer per step),
// reading whatever has arrived in one call and sending each answer with one
// call.
class RawServer {
public:
    explicit RawServer(size_t requestSize = kRequestSize, size_t answers = 1) {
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

// Runs the loop: inFlight requests written back to back, then as many
// responses read.
void driveSteps(benchmark::State &state, Client &client, int inFlight) {
    Bytes requests;
    for (int i = 0; i < inFlight; ++i) {
        Bytes one = stepRequest(0.001f * static_cast<float>(i));
        requests.insert(requests.end(), one.begin(), one.end());
    }
    std::vector<uint8_t> responses(kResponseSize * static_cast<size_t>(inFlight));
    for (auto _ : state) {
        for (int i = 0; i < inFlight; ++i) {
            client.sendAll(requests.data() + kRequestSize * static_cast<size_t>(i), kRequestSize);
        }
        client.receiveAll(responses.data(), responses.size());
        benchmark::DoNotOptimize(responses.data());
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
}

void BM_QuilletSteps(benchmark::State &state) {
    QuilletServer server;
    Client client(server.port());
    driveSteps(state, client, static_cast<int>(state.range(0)));
    server.shutDown(client);
}

void BM_RawPingPong(benchmark::State &state) {
    RawServer server;
    Client client(server.port());
    driveSteps(state, client, static_cast<int>(state.range(0)));
}

// One host message holding state.range(0) step commands, and all their
// responses read back, as a batched sweep drives the program.
Bytes batchRequest(int steps) {
    Bytes commands;
    for (int i = 0; i < steps; ++i) {
        Bytes one = xiltest::stepCommand(0.001f * static_cast<float>(i));
        commands.insert(commands.end(), one.begin(), one.end());
    }
    return xiltest::message(commands);
}

void driveBatches(benchmark::State &state, Client &client, int steps) {
    const Bytes request = batchRequest(steps);
    std::vector<uint8_t> responses(kResponseSize * static_cast<size_t>(steps));
    for (auto _ : state) {
        client.sendAll(request.data(), request.size());
        client.receiveAll(responses.data(), responses.size());
        benchmark::DoNotOptimize(responses.data());
    }
    state.SetItemsProcessed(state.iterations() * steps);
}

void BM_QuilletBatch(benchmark::State &state) {
    QuilletServer server;
    Client client(server.port());
    driveBatches(state, client, static_cast<int>(state.range(0)));
    server.shutDown(client);
}

void BM_RawBatch(benchmark::State &state) {
    const int steps = static_cast<int>(state.range(0));
    RawServer server(batchRequest(steps).size(), static_cast<size_t>(steps));
    Client client(server.port());
    driveBatches(state, client, steps);
}

BENCHMARK(BM_RawPingPong)->Arg(1)->Arg(64)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_QuilletSteps)->Arg(1)->Arg(64)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_RawBatch)->Arg(1024)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_QuilletBatch)->Arg(1024)->UseRealTime()->MinTime(0.5);

// Keeps each case's steps per second for the ratio table: the median over
// the repetitions when there are several, else the one run.
class RateReporter : public benchmark::ConsoleReporter {
public:
    RateReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) {
                continue;
            }
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = rate->second;
            } else if (run.run_type == Run::RT_Iteration) {
                singles[name] = rate->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> rates() const {
        std::map<std::string, double> out = singles;
        for (const auto &[name, rate] : medians) {
            out[name] = rate;
        }
        return out;
    }

private:
    std::map<std::string, double> singles;
    std::map<std::string, double> medians;
};

void printRatios(const std::map<std::string, double> &rates) {
    std::printf(
        "\nQuillet steps per second against the raw ping-pong of the same shape"
        " (medians):\n");
    auto rateOf = [&rates](const std::string &prefix) {
        for (const auto &[name, rate] : rates) {
            if (name.rfind(prefix, 0) == 0) {
                return rate;
            }
        }
        return 0.0;
    };
    for (const char *inFlight : {"1", "64"}) {
        double quillet = rateOf(std::string("BM_QuilletSteps/") + inFlight + "/");
        double raw = rateOf(std::string("BM_RawPingPong/") + inFlight + "/");
        if (quillet <= 0 || raw <= 0) {
            continue;
        }
        std::printf("  %2s in flight: Quillet %8.0f steps/s  raw %8.0f steps/s  ratio %.3f\n",
                    inFlight, quillet, raw, quillet / raw);
    }
    double quillet = rateOf("BM_QuilletBatch/1024/");
    double raw = rateOf("BM_RawBatch/1024/");
    if (quillet > 0 && raw > 0) {
        std::printf("  1024 per message: Quillet %8.0f steps/s  raw %8.0f steps/s  ratio %.3f\n",
                    quillet, raw, quillet / raw);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Both cases run in the same process, repeated and interleaved so that
    // the load of the machine weighs on them alike; the medians are compared.
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i) {
        chosen = chosen || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    }
    if (!chosen) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
    }
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter.rates());
    benchmark::Shutdown();
    return 0;
}
