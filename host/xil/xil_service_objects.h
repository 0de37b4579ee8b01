// The objects behind the opaque handles of the XIL host services.
#ifndef QUILLET_HOST_XIL_XIL_SERVICE_OBJECTS_H
#define QUILLET_HOST_XIL_XIL_SERVICE_OBJECTS_H

#include <memory>
#include <string>

#include "host/trace.h"
#include "host/xil/assumption_checker.h"
#include "host/xil/comms_engine.h"
#include "host/xil/response_assembler.h"
#include "simstruct.h"

namespace qsim::xil {

struct XilUtilities {
    SimStruct *S = nullptr;
};

struct AppService;
struct AssumptionService;

struct CommsService {
    std::unique_ptr<CommsEngine> engine;
    void *libraryReference = nullptr;  // keeps the transport loaded until the stream is closed
    void *utils = nullptr;
    AppService *app = nullptr;
    AssumptionService *assumptions = nullptr;
    bool shutdownSent = false;   // the one-byte shutdown command went out on this connection
    bool startAnswered = false;  // the response to the start command came whole
    ~CommsService();
};

struct AppService final : MessageSink {
    AppService(CommsService *c, XilIOBufferHandle *handle, BufferResize resize,
               std::size_t maxResponse)
        : comms(c), assembler(handle, resize, maxResponse) {}
    ~AppService() override;
    std::optional<XilError> deliver(std::span<const std::uint8_t> payload) override {
        return assembler.deliver(payload);
    }
    CommsService *comms;
    ResponseAssembler assembler;
    int lastCommand = -1;  // code of the last command sent
    // Reports the assumption service had checked when the start command went out; -1 while no
    // start command awaits its response.
    int reportsBeforeStart = -1;
};

struct AssumptionService final : MessageSink {
    AssumptionService(CommsService *c, std::string modelName)
        : comms(c), checker(std::move(modelName)) {}
    ~AssumptionService() override;
    std::optional<XilError> deliver(std::span<const std::uint8_t> payload) override {
        const int checkedBefore = checker.reportsChecked();
        std::optional<XilError> error = checker.deliver(payload);
        // A trace line per report that passed, so a run shows that the check took place.
        if (checker.reportsChecked() != checkedBefore && qsim::trace::enabled())
            qsim::trace::line("coder-assumption service: data-type report checked, it matches");
        return error;
    }
    CommsService *comms;
    AssumptionChecker checker;
};

// Closes the streams of the communication services created with these utilities, so that an
// application that is told to stop sees its host close the connection. Says whether the shutdown
// command was sent on one of them (only then can the application end by itself) and whether the
// start-up exchange had succeeded.
struct ClosedStreams {
    bool shutdownSent = false;
    bool startAnswered = false;
};
ClosedStreams closeCommsStreams(const void *utils);

// Largest joined response the application service accepts.
inline constexpr std::size_t kMaxJoinedResponse = 64u << 20;

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_XIL_SERVICE_OBJECTS_H
