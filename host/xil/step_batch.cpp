/*
 * Runs many model steps with few messages: step commands are packed together, sent at once, and
 * answered by one response each. runStepBatch cuts the inputs into messages, and for each command
 * readResponse collects a whole payload that decodeStep turns into an output or an error.
 * Responses are matched to steps purely by order of arrival, so reading one too few or too many
 * would shift the later outputs. That is why the engine is asked before and after each message
 * whether something is still pending.
 */
#include "host/xil/step_batch.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/xil/handle_registry.h"
#include "host/xil/message_catalog.h"
#include "host/xil/wire_format.h"
#include "host/xil/xil_service_objects.h"
#include "mex.h"
#include "xil_host_names.h"
#include "xil_response_items.h"

namespace qsim::xil {
namespace {

// Reads one whole response (joined from partial messages if need be) into payload.
std::optional<XilError> readResponse(CommsService &comms, AppService &app,
                                     std::vector<std::uint8_t> &payload) {
    ResponseAssembler &assembler = app.assembler;
    payload.clear();
    for (;;) {
        // Frees the assembler for the next piece, as it refuses messages while a complete one is
        // held. On the first pass this also drops a leftover response.
        assembler.clearComplete();
        if (auto error = comms.engine->runUntil([&] { return assembler.hasCompleteResponse(); },
                                                "waiting for batched step responses"))
            return error;
        // Fetched anew on each pass, because joining a response may have moved the buffer.
        const std::uint8_t *data = assembler.handle()->buffer;
        payload.insert(payload.end(), data, data + assembler.payloadSize());
        // Flag 1 fills the buffer without ending the response, so the loop goes on: 400 bytes with
        // flag 1 and then 100 with flag 2 give a payload of 500.
        if (assembler.completeFlag() == RESP_COMPLETE) break;
    }
    assembler.clearComplete();
    return std::nullopt;
}

XilError blockMessage(XilBlockMessage message, double value) {
    return XilError{xilBlockMessageId(message), {value}};
}

// What one step's response answers: its output, or the error the SIL block raises for the
// same items (read by the same reader). A fault signal ends the connection: the application
// closes its end right after the item.
struct StepAnswer {
    std::optional<float> output;
    std::optional<XilError> error;
    // Set only together with error, which runStepBatch dereferences when it closes the stream.
    bool connectionEnded = false;
};

// The first bad item ends the walk and discards an output already read, so the caller gets either
// an output or an error, not both.
StepAnswer decodeStep(const std::vector<std::uint8_t> &payload, std::size_t step) {
    if (payload.empty())
        return {std::nullopt, XilError{ids::kCommsMalformedMessage,
                                       {std::string("an empty response to a step command")}}};
    StepAnswer answer;
    const std::uint8_t *pos = payload.data();
    const std::uint8_t *const end = pos + payload.size();
    while (pos < end) {
        XilResponseItem item;
        // The reader gets the address of pos and moves it past the item; nothing else here
        // advances the loop.
        const XilItemReadResult read = xilReadResponseItem(&pos, end, &item);
        if (read == XIL_ITEM_UNKNOWN)
            return {std::nullopt, blockMessage(XIL_MSG_UNKNOWN_RESPONSE_ID, item.type)};
        if (read == XIL_ITEM_TRUNCATED)
            return {std::nullopt, blockMessage(XIL_MSG_MALFORMED_RESPONSE, item.type)};
        switch (item.type) {
            case RESP_OUTPUT_DATA: {
                float y;
                // Copied bytewise, since the item's bytes need not be aligned for a float.
                std::memcpy(&y, item.text, sizeof y);
                answer.output = y;
                break;
            }
            case RESP_STATUS:
                if (item.status != STATUS_OK)
                    return {std::nullopt, blockMessage(XIL_MSG_STATUS_FAILURE, item.status)};
                break;
            case RESP_PRINTF:
                if (item.error != 0)
                    return {std::nullopt, blockMessage(XIL_MSG_TARGET_IO_ERROR, item.error)};
                // %s needs a terminating NUL, so text without one is skipped silently. Passing the
                // text as an argument keeps percent signs in it from being read as formats.
                if (xilItemTextTerminated(&item))
                    mexPrintf("%s", reinterpret_cast<const char *>(item.text));
                break;
            case RESP_SIGNAL:
                // A batch has no simulation time: the value is the step's index in the batch.
                return {std::nullopt,
                        XilError{xilBlockMessageId(XIL_MSG_TARGET_SIGNAL),
                                 {std::string(xilSignalName(item.signalCode)),
                                  static_cast<double>(step)}},
                        true};
            default:  // type sizes, and the file items that only the block's file table serves
                return {std::nullopt, blockMessage(XIL_MSG_UNKNOWN_RESPONSE_ID, item.type)};
        }
    }
    if (!answer.output)
        return {std::nullopt,
                XilError{ids::kCommsMalformedMessage,
                         {std::string("a response to a step command without its output data")}}};
    return answer;
}

}  // namespace

std::optional<XilError> runStepBatch(void *comms, void *appService, std::span<const float> inputs,
                                     std::span<float> outputs, std::size_t perMessage) {
    // readResponse runs the engine of one handle and waits on the assembler of the other, so the
    // two must be a pair.
    auto *c = lookupHandle<CommsService>(comms, HandleKind::Comms);
    auto *app = lookupHandle<AppService>(appService, HandleKind::AppService);
    if (c == nullptr || app == nullptr || !c->engine || c->app != app)
        return XilError{ids::kCommsBadArgument,
                        {std::string("runStepBatch"),
                         std::string("the comms and application service handles do not belong "
                                     "together")}};
    if (inputs.size() != outputs.size())
        return XilError{
            ids::kCommsBadArgument,
            {std::string("runStepBatch"), std::string("inputs and outputs differ in size")}};
    // A perMessage of 0 becomes 1; otherwise first would never advance and the loop would not end.
    perMessage = std::clamp<std::size_t>(perMessage, 1, kMaxStepsPerMessage);

    std::vector<std::uint8_t> commands, payload;
    for (std::size_t first = 0; first < inputs.size(); first += perMessage) {
        // The last message may be shorter: 10 inputs at 4 per message go out as 4, 4 and 2.
        const std::size_t count = std::min(perMessage, inputs.size() - first);
        commands.assign(count * CMD_STEP_SIZE, 0);
        for (std::size_t i = 0; i < count; ++i)
            xilEncodeStepCommand(commands.data() + i * CMD_STEP_SIZE, &inputs[first + i]);
        // A response left over from before would be taken for the answer to this message's first
        // step.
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
            // The step is counted over the whole batch, not within the message. If step 5 fails at
            // 4 per message, the responses for 6 and 7 are read but not decoded, and outputs from
            // 5 on stay unwritten.
            StepAnswer answer = decodeStep(payload, first + i);
            if (answer.connectionEnded) {
                // Returns without reading the remaining responses, as the application closes its
                // end after a signal.
                c->engine->closeStream(*answer.error);
                return answer.error;
            }
            if (answer.error)
                firstFailure = answer.error;
            else
                outputs[first + i] = *answer.output;
        }
        // Returned only once this message is fully read; later messages are not sent, and the
        // outputs before the failed step remain valid.
        if (firstFailure) return firstFailure;
        if (auto error = c->engine->expectNothingPending(
                [] { return "after the responses to a batch of step commands"; }))
            return error;
    }
    return std::nullopt;
}

}  // namespace qsim::xil
