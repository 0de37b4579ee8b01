// How a SIL run reaches its XIL application: which program the start hook launches, which
// host-side transport the stream-info hook names, the protocol, the trace, and the bound on
// every wait for the application. The caller (qsim) builds it once when it reads its command
// line, checks it with checkXilConfig, and hands it to registerXilHostFunctions; the hooks keep
// their own copy. Header-only, so that a caller can build and check one without the services.
#ifndef QUILLET_HOST_XIL_XIL_CONFIG_H
#define QUILLET_HOST_XIL_XIL_CONFIG_H

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/xil/pil_targets.h"

namespace qsim::xil {

enum class Protocol { Tcp, Udp, UdpLossDetection };

// The in-the-loop release the SIL block was generated for; the release query answers it.
inline constexpr const char *kInstalledRelease = "6.11 (R2016b)_12";

// Every wait for the application (its port report, each response, its exit) takes at most
// this long. Below a millisecond no wait can be honoured; above a day a hung application
// would keep a run alive for longer than anyone waits for it.
inline constexpr double kDefaultTimeoutSeconds = 10.0;
inline constexpr double kMinTimeoutSeconds = 0.001;
inline constexpr double kMaxTimeoutSeconds = 86400.0;

struct XilConfig {
    Protocol protocol = Protocol::Tcp;
    bool verbose = false;  // the transport's trace lines, on both sides
    double timeoutSeconds = kDefaultTimeoutSeconds;
    std::string executable;        // the XIL application program
    std::string transportLibrary;  // the host side of the stream transport
    std::string pilVersion = kInstalledRelease;
    // Files the application writes on the host go beneath this folder; empty: a fresh private
    // folder made beneath targetFilesParent ("." when empty) when the first one is opened.
    std::string targetFilesDir;
    std::string targetFilesParent;
    // Processor-in-the-loop: the target whose build runs under its emulator instead of the
    // host's executable; nothing for SIL.
    std::optional<PilTarget> pil;
};

// The allowed range of a timeout in seconds, for messages ("from 0.001 to 86400").
inline std::string timeoutRange() {
    char text[64];
    std::snprintf(text, sizeof text, "from %g to %g", kMinTimeoutSeconds, kMaxTimeoutSeconds);
    return text;
}

inline bool timeoutInRange(double seconds) {
    return std::isfinite(seconds) && seconds >= kMinTimeoutSeconds && seconds <= kMaxTimeoutSeconds;
}

// The timeout as a clock duration, unrounded to the clock's resolution.
inline std::chrono::steady_clock::duration timeoutDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

// The names qsim's --protocol takes.
inline std::optional<Protocol> protocolFromName(std::string_view name) {
    if (name == "tcp") return Protocol::Tcp;
    if (name == "udp") return Protocol::Udp;
    if (name == "udp-loss-detection") return Protocol::UdpLossDetection;
    return std::nullopt;
}

inline const char *protocolName(Protocol protocol) {
    switch (protocol) {
        case Protocol::Udp:
            return "udp";
        case Protocol::UdpLossDetection:
            return "udp-loss-detection";
        case Protocol::Tcp:
            break;
    }
    return "tcp";
}

// The transport's -protocol value.
inline const char *protocolOption(Protocol protocol) {
    switch (protocol) {
        case Protocol::Udp:
            return "UDP";
        case Protocol::UdpLossDetection:
            return "UDP_PACKET_LOSS_DETECTION";
        case Protocol::Tcp:
            break;
    }
    return "TCP";
}

// What makes a configuration unusable, or nothing. A program or library left unnamed is not
// checked here: the hook that needs it fails with its own message.
inline std::optional<std::string> checkXilConfig(const XilConfig &config) {
    if (!timeoutInRange(config.timeoutSeconds))
        return "the XIL timeout is out of range: use a number of seconds " + timeoutRange();
    if (config.pil && config.pil->kind == TargetKind::BareMetal && config.protocol != Protocol::Tcp)
        return "the target " + config.pil->name +
               " has no sockets: its serial port is reached over TCP only, not " +
               protocolName(config.protocol);
    return std::nullopt;
}

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_XIL_CONFIG_H
