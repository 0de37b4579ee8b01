// The host functions behind the SIL block's hooks. The start hook launches the XIL application
// as a server on any free port; the stream-info hook names the host-side transport and the
// client arguments that reach it; the stop hook waits for the application to exit and reaps it.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/expected.h"
#include "host/host_functions.h"
#include "host/interrupt.h"
#include "host/xil/application_registry.h"
#include "host/xil/host_report.h"
#include "host/xil/message_catalog.h"
#include "host/xil/mx_values.h"
#include "host/xil/target_files.h"
#include "host/xil/xil_host.h"
#include "host/xil/xil_service_objects.h"
#include "xil_host_names.h"

namespace qsim::xil {
namespace {

const char *const kInitializeHook = xilHostFunctionName(XIL_HOOK_INITIALIZE);
const char *const kStartHook = xilHostFunctionName(XIL_HOOK_START);
const char *const kStreamInfoHook = xilHostFunctionName(XIL_HOOK_STREAM_INFO);
const char *const kStopHook = xilHostFunctionName(XIL_HOOK_STOP);
const char *const kOpenTargetFileHook = xilHostFunctionName(XIL_HOOK_OPEN_TARGET_FILE);
const char *const kPilVersion = xilHostFunctionName(XIL_HOST_PIL_VERSION);
const char *const kHostError = xilHostFunctionName(XIL_HOST_ERROR);
constexpr const char *kInterfaceName = XIL_INTERFACE_NAME;
constexpr const char *kStartHookDataType = XIL_START_HOOK_DATA_TYPE;
// What the initialize hook answers: the name of this connectivity configuration.
constexpr const char *kConnectivityName = "host SIL over rtiostream_tcpip";
// The client's receive wait per transport call; the communication service's own timeout
// (the configured XIL timeout) bounds the whole wait for a response.
constexpr const char *kClientRecvTimeoutSecs = "1";
constexpr const char *kLoopback = "127.0.0.1";
constexpr std::chrono::milliseconds kNoShutdownGrace{1000};

using Config = std::shared_ptr<const XilConfig>;

qsim::HostError hostError(const XilError &error) { return {error.id, renderMessage(error)}; }

qsim::HostError badArguments(const char *hook, const std::string &what) {
    return hostError({ids::kHookBadArguments, {std::string(hook), what}});
}

// Checks the common inputs of the SIL/PIL hooks (interface name, 1.0, block path) and the
// output count; answers the block path.
Expected<std::string, qsim::HostError> hookBlockPath(const char *hook, int nlhs, int wantOut,
                                                     int nrhs, mxArray *prhs[], int wantIn) {
    if (nlhs != wantOut)
        return badArguments(hook, std::to_string(nlhs) + " outputs asked for instead of " +
                                      std::to_string(wantOut));
    if (nrhs != wantIn)
        return badArguments(hook,
                            std::to_string(nrhs) + " inputs instead of " + std::to_string(wantIn));
    auto iface = arrayText(prhs[0]);
    if (!iface || *iface != kInterfaceName)
        return badArguments(
            hook, std::string("the first input is not the interface name ") + kInterfaceName);
    const mxArray *version = prhs[1];
    if (version == nullptr || !mxIsDouble(version) || mxGetNumberOfElements(version) != 1 ||
        mxGetScalar(version) != XIL_HOOK_SECOND_INPUT)
        return badArguments(hook, "the second input is not the double 1.0, but " +
                                      formatValue(arrayMessageValue(version)));
    auto path = arrayText(prhs[2]);
    if (!path || path->empty()) return badArguments(hook, "the third input is not a block path");
    return *path;
}

std::optional<qsim::HostError> pilVersion(const XilConfig &config, int nlhs, mxArray *plhs[],
                                          int nrhs, mxArray *[]) {
    if (nlhs != 1 || nrhs != 0)
        return badArguments(kPilVersion, "it takes no input and gives one output");
    plhs[0] = mxCreateString(config.pilVersion.c_str());
    return std::nullopt;
}

std::optional<qsim::HostError> initializeHook(int nlhs, mxArray *plhs[], int nrhs,
                                              mxArray *prhs[]) {
    auto path = hookBlockPath(kInitializeHook, nlhs, 1, nrhs, prhs, 4);
    if (!path.ok()) return path.error();
    if (!arrayText(prhs[3]))
        return badArguments(kInitializeHook, "the fourth input is not the root model's name");
    plhs[0] = mxCreateString(kConnectivityName);
    return std::nullopt;
}

std::shared_ptr<void> removedIfTheProcessEndsAtOnce(const std::string &folder) {
    return std::make_shared<qsim::RemovedOnAbruptEnd>(folder);
}

std::optional<qsim::HostError> startHook(const XilConfig &config, int nlhs, mxArray *[], int nrhs,
                                         mxArray *prhs[]) {
    auto pathOr = hookBlockPath(kStartHook, nlhs, 0, nrhs, prhs, 4);
    if (!pathOr.ok()) return pathOr.error();
    const std::string &path = pathOr.value();
    if (arrayText(prhs[3]) != std::optional<std::string>(kStartHookDataType))
        return badArguments(kStartHook, std::string("the fourth input is not the data type \"") +
                                            kStartHookDataType + "\", but " +
                                            formatValue(arrayMessageValue(prhs[3])));

    const ApplicationRegistry::Key key{currentCallContext(), path};
    if (ApplicationRegistry::instance().find(key))
        return hostError({ids::kHookAlreadyStarted, {path}});
    std::vector<std::string> options = {"-port", "0",         "-blocking",
                                        "1",     "-protocol", protocolOption(config.protocol)};
    if (config.verbose) options.insert(options.end(), {"-verbose", "1"});
    const auto wait = timeoutDuration(config.timeoutSeconds);
    ApplicationSession session;
    session.protocol = config.protocol;
    // A server on a socket (the host's application, a Linux target under its emulator) binds
    // 127.0.0.1 only and takes one peer: the host's end, bound first. No other local process
    // can join, end or steer the session. A bare-metal target's serial link is private already.
    const bool serialLink = config.pil && config.pil->kind == TargetKind::BareMetal;
    if (!serialLink) {
        auto bound = HostEnd::bindLoopback(config.protocol);
        if (!bound.ok())
            return hostError(
                {ids::kHookStartFailed,
                 {config.executable, "the host's end of the connection: " + bound.error()}});
        session.hostEnd = std::move(bound).value();
        options.insert(options.begin(), {"-hostname", kLoopback, "-peer_hostname", kLoopback,
                                         "-peer_port", std::to_string(session.hostEnd->port())});
    }
    setPrivateFolderGuard(removedIfTheProcessEndsAtOnce);
    if (config.pil && config.pil->kind != TargetKind::Native) {
        // Processor-in-the-loop: the target's build under its emulator.
        auto started = startOnTarget(*config.pil, options, wait);
        if (!started.ok()) return hostError(started.error());
        PilStarted &pil = started.value();
        session.process = std::move(pil.process);
        if (pil.hostEnd) session.hostEnd = std::move(pil.hostEnd);
    } else {
        auto started = ApplicationProcess::start(config.executable, options, wait);
        if (!started.ok()) return hostError(started.error());
        session.process = std::move(started).value();
    }
    ApplicationRegistry::instance().add(key, std::move(session));
    return std::nullopt;
}

std::optional<qsim::HostError> streamInfoHook(const XilConfig &config, int nlhs, mxArray *plhs[],
                                              int nrhs, mxArray *prhs[]) {
    auto pathOr = hookBlockPath(kStreamInfoHook, nlhs, 5, nrhs, prhs, 3);
    if (!pathOr.ok()) return pathOr.error();
    const std::string &path = pathOr.value();
    auto session = ApplicationRegistry::instance().find({currentCallContext(), path});
    if (!session) return hostError({ids::kHookNotStarted, {path}});

    // A bare-metal target's serial link is connected already: the client takes its host end.
    // Otherwise the client connects from the host's end that the application was pinned to.
    if (!session->hostEnd || session->hostEnd->fd() < 0)
        return hostError({ids::kHookNotStarted, {path}});
    const HostEnd &hostEnd = *session->hostEnd;
    const unsigned port = hostEnd.isConnected() ? hostEnd.peerPort() : session->process->port();
    const int clientFd = hostEnd.fd();
    std::vector<std::string> arguments = {"-client",
                                          "1",
                                          "-hostname",
                                          kLoopback,
                                          "-port",
                                          std::to_string(port),
                                          "-client_socket_fd",
                                          std::to_string(clientFd),
                                          "-blocking",
                                          "1",
                                          "-recv_timeout_secs",
                                          kClientRecvTimeoutSecs,
                                          "-protocol",
                                          protocolOption(session->protocol)};
    if (config.verbose) arguments.insert(arguments.end(), {"-verbose", "1"});
    plhs[0] = mxCreateString(config.transportLibrary.c_str());
    plhs[1] = createTextList(arguments);
    plhs[2] =
        mxCreateDoubleScalar(static_cast<double>(session->protocol));  // 0 TCP, 1 UDP, 2 UDP+seq
    plhs[3] = mxCreateDoubleScalar(static_cast<double>(port));
    plhs[4] = mxCreateDoubleScalar(config.timeoutSeconds);  // the communication service's bound
    return std::nullopt;
}

std::optional<qsim::HostError> stopHook(const XilConfig &config, int nlhs, mxArray *[], int nrhs,
                                        mxArray *prhs[]) {
    auto pathOr = hookBlockPath(kStopHook, nlhs, 0, nrhs, prhs, 3);
    if (!pathOr.ok()) return pathOr.error();
    const std::string &path = pathOr.value();
    auto session = ApplicationRegistry::instance().take({currentCallContext(), path});
    if (!session) return std::nullopt;  // nothing was started for this block: nothing to stop
    // The application's close waits for its host to close the connection first.
    const ClosedStreams closed = closeCommsStreams(currentCallContext());
    const bool toldToShutDown = closed.shutdownSent;
    // The transport closed its own copy; an emulator sees its serial line close only once the
    // host's copy is gone too.
    if (session->hostEnd) session->hostEnd->close();
    // Without the shutdown command (the start-up, the connection or the run failed) the application
    // waits for its next host for ever: it gets a short grace only before it is stopped.
    const auto timeout = timeoutDuration(config.timeoutSeconds);
    const std::chrono::steady_clock::duration wait =
        toldToShutDown ? timeout
                       : std::min<std::chrono::steady_clock::duration>(timeout, kNoShutdownGrace);
    auto report = session->process->stop(wait);
    const std::string &exe = session->process->executable();
    const double waitSeconds = std::chrono::duration<double>(wait).count();
    if (!report.lastResort.empty() && toldToShutDown)
        reportWarning({ids::kStopKilled, {exe, waitSeconds, report.lastResort}});
    else if (!report.lastResort.empty())
        reportWarning({ids::kStopNotShutDown,
                       {exe,
                        std::string(closed.startAnswered
                                        ? "the start-up succeeded, then the run ended with an "
                                          "error before the shutdown command"
                                        : "the start-up or the connection failed"),
                        waitSeconds, report.lastResort}});
    else if (!report.exitedNormally)
        reportWarning({ids::kStopAbnormalExit, {exe, report.description}});
    return std::nullopt;
}

// A file the application writes on the host: opened beneath the target-file folder, its
// descriptor answered as a double for the block to write through.
std::optional<qsim::HostError> openTargetFileHook(TargetFileFolder &folder, int nlhs,
                                                  mxArray *plhs[], int nrhs, mxArray *prhs[]) {
    auto path = hookBlockPath(kOpenTargetFileHook, nlhs, 1, nrhs, prhs, 4);
    if (!path.ok()) return path.error();
    auto file = arrayText(prhs[3]);
    if (!file) return badArguments(kOpenTargetFileHook, "the fourth input is not a file path");
    auto opened = folder.open(*file);
    if (!opened.ok()) return hostError(opened.error());
    plhs[0] = mxCreateDoubleScalar(static_cast<double>(opened.value()));
    return std::nullopt;
}

std::optional<qsim::HostError> hostErrorFunction(int, mxArray *[], int nrhs, mxArray *prhs[]) {
    auto id = nrhs >= 1 ? arrayText(prhs[0]) : std::nullopt;
    if (!id || id->empty())
        return hostError({ids::kUtilsBadErrorCall,
                          {nrhs >= 1 ? arrayMessageValue(prhs[0]) : MessageValue("no values")}});
    std::vector<MessageValue> values;
    for (int i = 1; i < nrhs; ++i) values.push_back(arrayMessageValue(prhs[i]));
    return qsim::HostError{*id, renderMessage(*id, values)};
}

}  // namespace
}  // namespace qsim::xil

std::optional<std::string> qsim::registerXilHostFunctions(const xil::XilConfig &config) {
    using namespace qsim::xil;
    if (auto problem = checkXilConfig(config)) return problem;
    const Config shared = std::make_shared<const XilConfig>(config);
    // Each hook gets the configuration it was registered with.
    auto with = [shared](auto hook) {
        return [shared, hook](int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[]) {
            return hook(*shared, nlhs, plhs, nrhs, prhs);
        };
    };
    qsim::registerHostFunction(kPilVersion, with(pilVersion));
    qsim::registerHostFunction(kInitializeHook, initializeHook);
    qsim::registerHostFunction(kStartHook, with(startHook));
    qsim::registerHostFunction(kStreamInfoHook, with(streamInfoHook));
    qsim::registerHostFunction(kStopHook, with(stopHook));
    auto folder = std::make_shared<TargetFileFolder>(config);
    qsim::registerHostFunction(kOpenTargetFileHook,
                               [folder](int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[]) {
                                   return openTargetFileHook(*folder, nlhs, plhs, nrhs, prhs);
                               });
    qsim::registerHostFunction(kHostError, hostErrorFunction);
    return std::nullopt;
}
