#include "host/xil/step_batch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/expected.h"
#include "host/xil/handle_registry.h"
#include "host/xil/message_catalog.h"
#include "host/xil/wire_format.h"
#include "host/xil/xil_service_objects.h"

namespace qsim::xil {
namespace {

// Reads one whole response (joined from partial messages if need be) into payload.
std::optional<XilError> readResponse(CommsService& comms, AppService& app,
                                     std::vector<std::uint8_t>& payload) {
    ResponseAssembler& assembler = app.assembler;
    payload.clear();
    for (;;) {
        assembler.clearComplete();
        if (auto error = comms.engine->runUntil([&] { return assembler.hasCompleteResponse(); },
                                                "waiting for batched step responses"))
            return error;
        const std::uint8_t* data = assembler.handle()->buffer;
        payload.insert(payload.end(), data, data + assembler.payloadSize());
        if (assembler.completeFlag() == RESP_COMPLETE) break;
    }
    assembler.clearComplete();
    return std::nullopt;
}

// The output of one step response.
Expected<float, XilError> decodeStep(const std::vector<std::uint8_t>& payload) {
    if (payload.size() == STEP_RESPONSE_SIZE && payload[0] == RESP_OUTPUT_DATA) {
        float y;
        std::memcpy(&y, payload.data() + 1, sizeof y);
        return y;
    }
    if (payload.size() >= 2 && payload[0] == RESP_STATUS)
        return XilError{"PIL:pilverification:PILError", {static_cast<double>(payload[1])}};
    if (payload.empty())
        return XilError{ids::kCommsMalformedMessage,
                        {std::string("an empty response to a step command")}};
    return XilError{"PIL:pilverification:UnknownResponseId", {static_cast<double>(payload[0])}};
}

}  // namespace

std::optional<XilError> runStepBatch(void* comms, void* appService, std::span<const float> inputs,
                                     std::span<float> outputs, std::size_t perMessage) {
    auto* c = lookupHandle<CommsService>(comms, HandleKind::Comms);
    auto* app = lookupHandle<AppService>(appService, HandleKind::AppService);
    if (c == nullptr || app == nullptr || !c->engine || c->app != app)
        return XilError{ids::kCommsBadArgument,
                        {std::string("runStepBatch"),
                         std::string("the comms and application service handles do not belong "
                                     "together")}};
    if (inputs.size() != outputs.size())
        return XilError{
            ids::kCommsBadArgument,
            {std::string("runStepBatch"), std::string("inputs and outputs differ in size")}};
    perMessage = std::clamp<std::size_t>(perMessage, 1, kMaxStepsPerMessage);

    std::vector<std::uint8_t> commands, payload;
    for (std::size_t first = 0; first < inputs.size(); first += perMessage) {
        const std::size_t count = std::min(perMessage, inputs.size() - first);
        commands.assign(count * CMD_STEP_SIZE, 0);
        for (std::size_t i = 0; i < count; ++i)
            xilEncodeStepCommand(commands.data() + i * CMD_STEP_SIZE, &inputs[first + i]);
        if (auto error = c->engine->expectNothingPending(
                [] { return "before a batch of step commands was sent"; }))
            return error;
        if (auto error = c->engine->send(MSG_TYPE_APP, commands, "sending batched step commands"))
            return error;
        // Every command of the message is answered: after a failed step the rest of the
        // responses are still read, so that the connection stays in step.
        std::optional<XilError> firstFailure;
        for (std::size_t i = 0; i < count; ++i) {
            if (auto error = readResponse(*c, *app, payload)) return error;
            if (firstFailure) continue;
            auto y = decodeStep(payload);
            if (y.ok())
                outputs[first + i] = y.value();
            else
                firstFailure = y.error();
        }
        if (firstFailure) return firstFailure;
        if (auto error = c->engine->expectNothingPending(
                [] { return "after the responses to a batch of step commands"; }))
            return error;
    }
    return std::nullopt;
}

}  // namespace qsim::xil
