// A stand-in for the Quillet program that puts a faulty UDP link between the host and the real
// application. Started by the host's start hook exactly as Quillet is (it takes the same
// options), it starts Quillet on a private server info file, binds its own UDP socket on
// 127.0.0.1 port 0, reports that port to the host's server info file, and relays datagrams in
// both directions, doing one fault to one of them:
//   ROBUSTNESS_RELAY_FAULT      none | drop | duplicate | reorder
//   ROBUSTNESS_RELAY_DIRECTION  to-app | to-host
//   ROBUSTNESS_RELAY_AT         index of the datagram (from 0) in that direction
//   ROBUSTNESS_RELAY_LOG        file that gets one line per fault done
// "reorder" holds the datagram back and sends it after the next one in the same direction (or
// after 500 ms if none comes). The relay ends when the application ends, with its status.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "reported_ports.h"

namespace {

using Clock = std::chrono::steady_clock;
using Datagram = std::vector<unsigned char>;

[[noreturn]] void die(const std::string &what) {
    std::fprintf(stderr, "udp_fault_relay: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::string env(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

struct Fault {
    std::string kind = env("ROBUSTNESS_RELAY_FAULT", "none");
    std::string direction = env("ROBUSTNESS_RELAY_DIRECTION", "to-host");
    long at = std::atol(env("ROBUSTNESS_RELAY_AT", "0").c_str());
    std::string log = env("ROBUSTNESS_RELAY_LOG", "");

    void note(const std::string &dir, long index, const char *what) const {
        if (log.empty()) return;
        std::ofstream(log, std::ios::app) << dir << ' ' << index << ' ' << what << '\n';
    }
};

std::optional<uint16_t> reportedPort(const std::string &file) {
    std::ifstream in(file);
    return qsim::testing::firstReportedPort(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// One direction of the link, with its datagram count and a datagram held back for reordering.
struct Direction {
    std::string name;
    long count = 0;
    std::optional<Datagram> held;
    Clock::time_point heldSince;
};

}  // namespace

int main(int argc, char *argv[]) {
    const Fault fault;
    std::string hostInfoFile;
    std::vector<std::string> appArgs = {ROBUSTNESS_QUILLET};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-server_info_file") == 0 && i + 1 < argc) {
            hostInfoFile = argv[++i];
            continue;
        }
        // The host names itself as the only peer; the application's peer is the relay.
        if ((std::strcmp(argv[i], "-peer_hostname") == 0 ||
             std::strcmp(argv[i], "-peer_port") == 0) &&
            i + 1 < argc) {
            ++i;
            continue;
        }
        appArgs.push_back(argv[i]);
    }
    if (hostInfoFile.empty()) {
        std::fprintf(stderr, "udp_fault_relay: no -server_info_file given\n");
        return 1;
    }
    // The host's file is a descriptor of the relay's own (/proc/self/fd/N): the application
    // reports to a file in a folder of the relay's, removed once the port is read.
    const char *tmp = std::getenv("TMPDIR");
    std::string appFolder = std::string(tmp && *tmp ? tmp : "/tmp") + "/udp_fault_relay_XXXXXX";
    if (mkdtemp(appFolder.data()) == nullptr) die("mkdtemp()");
    const std::string appInfoFile = appFolder + "/server_info";
    appArgs.insert(appArgs.end(), {"-server_info_file", appInfoFile});

    // The relay's side towards the application, bound first: the application takes it as its
    // only peer.
    const int back = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (back < 0) die("socket()");
    sockaddr_in backAddress{};
    backAddress.sin_family = AF_INET;
    backAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t backLength = sizeof backAddress;
    if (bind(back, reinterpret_cast<sockaddr *>(&backAddress), sizeof backAddress) != 0 ||
        getsockname(back, reinterpret_cast<sockaddr *>(&backAddress), &backLength) != 0)
        die("binding the relay's socket towards the application");
    appArgs.insert(appArgs.end(), {"-peer_hostname", "127.0.0.1", "-peer_port",
                                   std::to_string(ntohs(backAddress.sin_port))});

    // The application's standard streams are the relay's, as the host gave them.
    const std::vector<std::string> appOptions(appArgs.begin() + 1, appArgs.end());
    auto app = robustness::ChildProcess::spawn(
        appArgs.front(), appOptions, {}, {.inheritStandardStreams = true, .dieWithParent = true});
    if (!app) die("starting " + appArgs.front());
    const int appFd = app->pidfd();

    auto appEnded = [&] { return app->waitExit(std::chrono::milliseconds(0)); };
    auto endLikeTheApp = [&]() -> int {
        return app->termSignal() != 0 ? 128 + app->termSignal() : app->exitCode();
    };

    std::optional<unsigned> appPort;
    const auto portDeadline = Clock::now() + std::chrono::seconds(20);
    while (!(appPort = reportedPort(appInfoFile))) {
        if (appEnded()) return endLikeTheApp();
        if (Clock::now() > portDeadline) {
            std::fprintf(stderr, "udp_fault_relay: the application reported no port\n");
            return 1;
        }
        pollfd p{appFd, POLLIN, 0};
        poll(&p, 1, 5);
    }
    unlink(appInfoFile.c_str());
    rmdir(appFolder.c_str());

    const int front = socket(AF_INET, SOCK_DGRAM, 0);
    if (front < 0) die("socket()");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(front, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) die("bind()");
    socklen_t length = sizeof address;
    if (getsockname(front, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        die("getsockname()");
    sockaddr_in appAddress{};
    appAddress.sin_family = AF_INET;
    appAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    appAddress.sin_port = htons(static_cast<uint16_t>(*appPort));
    if (connect(back, reinterpret_cast<sockaddr *>(&appAddress), sizeof appAddress) != 0)
        die("connect()");
    {
        std::ofstream info(hostInfoFile, std::ios::app);
        info << "Server Port Number: " << ntohs(address.sin_port) << '\n';
        if (!info) die("writing the host's server info file");
    }

    sockaddr_in host{};
    socklen_t hostLength = 0;
    Direction toApp, toHost;
    toApp.name = "to-app";
    toHost.name = "to-host";
    // Sends the datagram `copies` times in one call, so that a duplicate is already waiting when
    // the receiver, woken by the first copy, looks for more (two calls leave a gap that a busy
    // machine can stretch past that look).
    auto sendOn = [&](Direction &d, const Datagram &g, unsigned copies = 1) {
        const bool toTheApp = &d == &toApp;
        if (!toTheApp && hostLength == 0) return;
        iovec data{const_cast<char *>(reinterpret_cast<const char *>(g.data())), g.size()};
        mmsghdr messages[2] = {};
        for (unsigned i = 0; i < copies && i < 2; ++i) {
            messages[i].msg_hdr.msg_iov = &data;
            messages[i].msg_hdr.msg_iovlen = 1;
            if (!toTheApp) {
                messages[i].msg_hdr.msg_name = &host;
                messages[i].msg_hdr.msg_namelen = hostLength;
            }
        }
        sendmmsg(toTheApp ? back : front, messages, copies < 2 ? copies : 2, 0);
    };
    // Passes one datagram through its direction, doing the fault where it is due.
    auto relay = [&](Direction &d, Datagram g) {
        const long index = d.count++;
        const bool due = fault.direction == d.name && index == fault.at;
        if (due && fault.kind == "drop") {
            fault.note(d.name, index, "dropped");
            return;
        }
        if (due && fault.kind == "reorder") {
            d.held = std::move(g);
            d.heldSince = Clock::now();
            return;
        }
        const bool duplicate = due && fault.kind == "duplicate";
        sendOn(d, g, duplicate ? 2 : 1);
        if (duplicate) fault.note(d.name, index, "duplicated");
        if (d.held) {
            sendOn(d, *d.held);
            d.held.reset();
            fault.note(d.name, fault.at, "reordered");
        }
    };

    Datagram buffer(65536);
    for (;;) {
        pollfd watched[3] = {{front, POLLIN, 0}, {back, POLLIN, 0}, {appFd, POLLIN, 0}};
        poll(watched, 3, 100);
        if (watched[0].revents & POLLIN) {
            hostLength = sizeof host;
            const ssize_t n = recvfrom(front, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr *>(&host), &hostLength);
            if (n >= 0) relay(toApp, Datagram(buffer.begin(), buffer.begin() + n));
        }
        if (watched[1].revents & POLLIN) {
            const ssize_t n = recv(back, buffer.data(), buffer.size(), 0);
            if (n >= 0) relay(toHost, Datagram(buffer.begin(), buffer.begin() + n));
        }
        for (Direction *d : {&toApp, &toHost}) {
            if (d->held && Clock::now() - d->heldSince > std::chrono::milliseconds(500)) {
                sendOn(*d, *d->held);
                d->held.reset();
                fault.note(d->name, fault.at, "delayed");
            }
        }
        if (appEnded()) return endLikeTheApp();
    }
}
