/*
 * Reads the XIL settings from the host's settings store into one value. readXilSettings() checks
 * protocol, verbose and timeout in that order and answers the first bad one as an error made by
 * badSetting(). Paths and the release text are taken unchecked, with the default paths built from
 * programFolder().
 */
#include "host/xil/xil_settings.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "host/settings.h"
#include "host/xil/message_catalog.h"

namespace qsim::xil {
namespace {

constexpr const char* kDefaultPilVersion = "6.11 (R2016b)_12";
constexpr double kMaxTimeoutSeconds = 24 * 3600;

// The folder of the running program: the build puts Quillet and the transport beside qsim.
std::string programFolder() {
    // On Linux this link names the running executable. If it cannot be read, the defaults become
    // relative to the working directory, such as "./Quillet".
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

XilError badSetting(const char* key, const std::string& value, const char* expected) {
    return XilError{ids::kHookBadSetting, {std::string(key), value, std::string(expected)}};
}

}  // namespace

const char* protocolOption(Protocol protocol) {
    switch (protocol) {
        case Protocol::Udp:
            return "UDP";
        case Protocol::UdpLossDetection:
            return "UDP_PACKET_LOSS_DETECTION";
        case Protocol::Tcp:
            // TCP is returned after the switch, so the function has a result for every value.
            break;
    }
    return "TCP";
}

std::variant<XilSettings, XilError> readXilSettings() {
    auto& store = qsim::settings();
    XilSettings s;

    const std::string protocol = store.get("xil.protocol", "tcp");
    if (protocol == "tcp")
        s.protocol = Protocol::Tcp;
    else if (protocol == "udp")
        s.protocol = Protocol::Udp;
    else if (protocol == "udp-loss-detection")
        s.protocol = Protocol::UdpLossDetection;
    else
        return badSetting("xil.protocol", protocol, "use tcp, udp or udp-loss-detection");

    const std::string verbose = store.get("xil.verbose", "0");
    if (verbose != "0" && verbose != "1") return badSetting("xil.verbose", verbose, "use 0 or 1");
    s.verbose = verbose == "1";

    const std::string timeout = store.get("xil.timeout_s", "10");
    char* end = nullptr;
    s.timeoutSeconds = std::strtod(timeout.c_str(), &end);
    // Text after the number is refused: "10s" leaves end at the "s". An empty text needs its own
    // test, since end then points at the terminator. strtod also accepts "nan" and "inf"; a NaN
    // would pass both range comparisons, so isfinite has to catch it.
    if (timeout.empty() || *end != '\0' || !std::isfinite(s.timeoutSeconds) ||
        s.timeoutSeconds <= 0 || s.timeoutSeconds > kMaxTimeoutSeconds)
        return badSetting("xil.timeout_s", timeout,
                          "use a number of seconds above 0, at most 86400");

    const std::string folder = programFolder();
    s.executable = store.get("xil.executable", folder + "/Quillet");
    s.transportLibrary = store.get("xil.transport_library", folder + "/librtiostream_tcpip.so");
    s.pilVersion = store.get("pil.version", kDefaultPilVersion);
    return s;
}

}  // namespace qsim::xil
