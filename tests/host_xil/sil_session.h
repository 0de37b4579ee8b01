// Drives the XIL host services the way the SIL block does, on a minimal SimStruct: hooks through
// the utilities, the transport loaded by name, the communication, application and
// coder-assumption services, command exchanges through the shared IO buffer, and the release
// in the block's order.
#ifndef QUILLET_TESTS_HOST_XIL_SIL_SESSION_H
#define QUILLET_TESTS_HOST_XIL_SIL_SESSION_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simstruct.h"
#include "xil_host_names.h"
#include "xil_protocol.h"
#include "xil_services.h"

namespace xiltest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char *kInterfaceName = XIL_INTERFACE_NAME;

struct StreamInfoOutputs {
    std::string library;
    std::vector<std::string> arguments;
    double values[3] = {};
};

// One whole response as the block sees it.
struct Response {
    Bytes payload;           // the joined payloads up to the one with flag 2
    std::vector<int> flags;  // the flag of each complete payload, in order
};

class SilSession {
public:
    explicit SilSession(std::string blockPath = "sil_harness/Quillet");
    ~SilSession();  // releases whatever is still held, in the block's order
    SilSession(const SilSession &) = delete;
    SilSession &operator=(const SilSession &) = delete;

    // Each answers the service's own result (0 = ok for utilities, loader and comms).
    int callHook(const char *name, int outputCount, mxArray *outputs[],
                 const std::vector<mxArray *> &extraInputs);
    int initializeHook(std::string *answer);
    int startHook();
    int streamInfoHook(StreamInfoOutputs *outputs);
    int stopHook();

    // Fills the stream record as the block does; the library is the one the hook named unless
    // another is given.
    int loadTransport(const StreamInfoOutputs &hookOutputs);
    // Comms, application service and coder-assumption service, registered; false on failure.
    bool createServices();
    // Everything from the start hook to the created services.
    bool connect(StreamInfoOutputs *outputs = nullptr);

    bool send(const Bytes &command);
    // Receives until a payload with flag 2; nothing when a communication run failed.
    std::optional<Response> receive();
    std::optional<Response> exchange(const Bytes &command) {
        if (!send(command)) return std::nullopt;
        return receive();
    }

    void *utils() const { return utils_; }
    void *comms() const { return comms_; }
    void *appService() const { return app_; }
    void *assumptionService() const { return assumptions_; }
    XilIOBufferHandle *ioBuffer() const { return io_; }
    const std::string &blockPath() const { return blockPath_; }

    // Release steps, in the block's order; each is safe to repeat.
    void release();

private:
    std::string blockPath_;
    SsModelInfo modelInfo_{};
    SimStruct S_{};
    void *utils_ = nullptr;
    RtIOStreamInfo *info_ = nullptr;
    XilIOBufferHandle *io_ = nullptr;
    SIL_DEBUGGING_DATA_T debugging_{};
    void *comms_ = nullptr;
    void *app_ = nullptr;
    void *assumptions_ = nullptr;
    bool started_ = false;
};

Bytes shortCommand(std::uint8_t code);  // code, first argument 0
Bytes stepCommand(float u);
Bytes message(std::uint8_t type, const Bytes &payload);

}  // namespace xiltest

#endif  // QUILLET_TESTS_HOST_XIL_SIL_SESSION_H
