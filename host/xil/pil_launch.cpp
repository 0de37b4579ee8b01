/*
 * Builds emulator command lines and starts a target's program with them. startOnTarget chooses the
 * path by target kind: a bare-metal target first gets a connected socket pair from
 * connectSerialLink, one end becoming the emulator's standard input and the other going into the
 * HostEnd, while other kinds are started directly with the application's options. Descriptors stay
 * in UniqueFd holders until the link is complete and are then handed on as plain integers, which
 * startOnTarget must wrap or close. Failures come back as XilError values, and those of the link
 * take their reason from errno.
 */
#include "host/xil/pil_launch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/xil/child_environment.h"
#include "host/xil/message_catalog.h"
#include "host/xil/unique_fd.h"
#include "stack_use_report.h"

namespace qsim::xil {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it has to be called straight after the failing call, before anything else can
// overwrite it. Where no system call failed, as on a timeout, the caller sets errno first.
XilError linkError(const std::string &what) {
    return XilError{ids::kHookStartFailed,
                    {std::string("the serial link"), what + ": " + std::strerror(errno)}};
}

// Address and port are stored in network byte order, as the socket calls expect. Port 0 asks
// bind() to pick a free port, which localAddress then finds out.
sockaddr_in loopback(unsigned port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

bool localAddress(int fd, sockaddr_in &address) {
    socklen_t length = sizeof address;
    return getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
}

// Milliseconds for one poll() call, kept within 0 to 1000: 2500 ms left gives 1000, and a deadline
// already passed gives 0, never a negative number, which poll() would take as waiting forever.
// Because of the cap, a poll() that returns nothing doesn't mean the deadline has been reached;
// the caller has to check the clock itself.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1000));
}

constexpr const char *kSemihosting = "enable=on,target=native";

// The board alone: no default devices, no display or monitor. The boards' built-in network
// controller cannot be left out; it gets an isolated user-mode network as its peer (no host
// socket, no route out), as a controller without a peer draws a warning on every run.
std::vector<std::string> boardArguments(const PilTarget &target) {
    return {"-M",       target.machine, "-nodefaults",
            "-display", "none",         "-monitor",
            "none",     "-nic",         "user,restrict=on,ipv6=off,model=lan9118"};
}

}  // namespace

std::vector<std::string> linuxUserArguments(const PilTarget &target,
                                            const std::vector<std::string> &options) {
    std::vector<std::string> arguments = {target.program};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

std::vector<std::string> bareMetalArguments(const PilTarget &target) {
    std::vector<std::string> arguments = boardArguments(target);
    // STACK_USE_REQUEST has to be a string literal, since it is joined to ",arg=" at compile time.
    const std::string semihosting = target.reportStackUse
                                        ? std::string(kSemihosting) + ",arg=" STACK_USE_REQUEST
                                        : std::string(kSemihosting);
    arguments.insert(arguments.end(),
                     {"-semihosting-config", semihosting, "-kernel", target.program});
    return arguments;
}

std::vector<std::string> bareMetalProgramArguments(const PilTarget &target,
                                                   const std::vector<std::string> &words) {
    std::string commandLine;
    // The words are joined by single blanks with their commas doubled: "sweep" and "x=1,2" become
    // "sweep x=1,,2", which the emulator reads back as "sweep x=1,2". A blank inside a word is not
    // protected and would split it in two.
    for (const std::string &w : words) {
        if (!commandLine.empty()) commandLine += ' ';
        // A comma ends the option's value unless doubled.
        for (char c : w) commandLine += c == ',' ? std::string(",,") : std::string(1, c);
    }
    std::vector<std::string> arguments = boardArguments(target);
    arguments.insert(arguments.end(), {"-kernel", target.program, "-semihosting-config",
                                       std::string(kSemihosting) + ",arg=" + commandLine});
    return arguments;
}

Expected<SerialLink, XilError> connectSerialLink(Clock::duration wait) {
    const auto deadline = Clock::now() + wait;
    UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0) return linkError("socket()");
    // Port 0 leaves the choice to the kernel. The same address later binds the host end, which
    // gets a port of its own.
    sockaddr_in any = loopback(0);
    if (bind(listener.get(), reinterpret_cast<sockaddr *>(&any), sizeof any) != 0)
        return linkError("bind() of the listener");
    if (listen(listener.get(), 4) != 0) return linkError("listen()");
    sockaddr_in listening{};
    if (!localAddress(listener.get(), listening)) return linkError("getsockname()");

    // Non-blocking, because this one thread both connects and accepts: connect() may return before
    // the connection is complete, and the loop below then waits for it under the deadline.
    UniqueFd host(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (host.get() < 0) return linkError("socket()");
    // Bound before connecting, so that the host end's address is already known when accepted peers
    // are compared with it.
    if (bind(host.get(), reinterpret_cast<sockaddr *>(&any), sizeof any) != 0)
        return linkError("bind() of the host end");
    sockaddr_in hostAddress{};
    if (!localAddress(host.get(), hostAddress)) return linkError("getsockname()");
    // EINPROGRESS only says that the connection is still being made, so it is not a failure here.
    if (connect(host.get(), reinterpret_cast<sockaddr *>(&listening), sizeof listening) != 0 &&
        errno != EINPROGRESS)
        return linkError("connect()");

    // Whoever else reached the listener in the meantime is turned away.
    UniqueFd target;
    while (target.get() < 0) {
        pollfd p{listener.get(), POLLIN, 0};
        const int ready = poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno != EINTR) return linkError("poll()");
        // Nothing arrived, or a signal interrupted the wait. As one poll() lasts at most a second,
        // the loop goes round again until the clock passes the deadline.
        if (ready <= 0) {
            if (Clock::now() >= deadline) {
                // No system call failed here, so errno is set for linkError to report a timeout.
                errno = ETIMEDOUT;
                return linkError("waiting for the host end's connection");
            }
            continue;
        }
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        UniqueFd accepted(
            accept4(listener.get(), reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC));
        if (accepted.get() < 0) {
            // An interrupted call, or a connection that went away before it was accepted, says
            // nothing about the host end, so the wait goes on.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
            return linkError("accept()");
        }
        if (peer.sin_addr.s_addr == hostAddress.sin_addr.s_addr &&
            peer.sin_port == hostAddress.sin_port)
            target.reset(accepted.release());
    }
    listener.reset(-1);

    // The host end's connect has completed once its peer was accepted. A second connect to the
    // same address marks it connected (a socket left "connecting" would take any later connect
    // as done, whatever the address); from now on it blocks.
    if (connect(host.get(), reinterpret_cast<sockaddr *>(&listening), sizeof listening) != 0 &&
        errno != EISCONN)
        return linkError("connect() of the host end");
    const int flags = fcntl(host.get(), F_GETFL);
    if (flags < 0 || fcntl(host.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return linkError("fcntl()");
    const int on = 1;
    // Sends small messages at once instead of holding them back to be merged. The results are
    // ignored because the link works without the option, only slower.
    setsockopt(host.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(target.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SerialLink link;
    link.hostPort = ntohs(hostAddress.sin_port);
    sockaddr_in targetAddress{};
    if (!localAddress(target.get(), targetAddress)) return linkError("getsockname()");
    // An accepted socket keeps the listener's port, so this is the port the host end connected to.
    link.targetPort = ntohs(targetAddress.sin_port);
    // Released only after the last step that can fail; until here an early return closes both
    // sockets.
    link.hostEnd = host.release();
    link.targetEnd = target.release();
    return link;
}

Expected<PilStarted, XilError> startOnTarget(const PilTarget &target,
                                             const std::vector<std::string> &options,
                                             Clock::duration wait) {
    PilStarted started;
    LaunchOptions launch;
    launch.displayName =
        target.program + " (target " + target.name + " under " + target.emulator + ")";
    launch.environmentPrefixes = {emulatorVariablePrefix(target.emulator)};
    // Native targets take this branch as well; only bare-metal ones need the serial link.
    if (target.kind != TargetKind::BareMetal) {
        auto process = ApplicationProcess::start(target.emulator,
                                                 linuxUserArguments(target, options), wait, launch);
        if (!process.ok()) return process.error();
        started.process = std::move(process).value();
        return started;
    }
    auto linked = connectSerialLink(wait);
    if (!linked.ok()) return linked.error();
    const SerialLink &link = linked.value();
    // The host end gets its owner before the emulator is started, so a failed start gives it up
    // together with started.
    started.hostEnd = HostEnd::connected(UniqueFd(link.hostEnd), link.targetPort);
    launch.reportsPort = false;
    launch.stdinFd = link.targetEnd;
    auto process =
        ApplicationProcess::start(target.emulator, bareMetalArguments(target), wait, launch);
    // Closed before the result is checked, so that success and failure both give it up. A copy
    // left open here would keep the connection alive after the emulator exits, and the host end
    // would not see it close.
    close(link.targetEnd);  // the emulator holds it now
    if (!process.ok()) return process.error();
    started.process = std::move(process).value();
    return started;
}

}  // namespace qsim::xil
