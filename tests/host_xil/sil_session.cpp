/*
 * Runs one host-side session against the XIL services and builds the command and message bytes the
 * tests compare or send. The start hook comes first, then the stream information hook, whose
 * outputs fill the stream record; that record loads the transport and is what the communication
 * service is created from. The application and coder-assumption services are then created on the
 * communication service and registered with it. Commands and responses pass through one shared IO
 * buffer, so a response is copied out before the buffer is used again.
 */
#include "sil_session.h"

#include <cstring>

#include "host/sim_errors.h"
#include "xil_protocol.h"

namespace xiltest {

Bytes shortCommand(std::uint8_t code) {
    Bytes c(CMD_SHORT_SIZE);
    xilEncodeCommand(c.data(), code);
    return c;
}

Bytes stepCommand(float u) {
    Bytes c(CMD_STEP_SIZE);
    xilEncodeStepCommand(c.data(), &u);
    return c;
}

// Builds type byte, payload length in four bytes with the lowest first, then the payload. The
// length leaves out the five header bytes: message(1, {2, 4}) gives 1, 2, 0, 0, 0, 2, 4.
Bytes message(std::uint8_t type, const Bytes &payload) {
    Bytes m(5 + payload.size());
    m[0] = type;
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) m[1 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!payload.empty()) std::memcpy(m.data() + 5, payload.data(), payload.size());
    return m;
}

// S_.path points into blockPath_, so that string must not change while the session lives. A failed
// creation of the utilities is not reported here; it only leaves utils_ null.
SilSession::SilSession(std::string blockPath) : blockPath_(std::move(blockPath)) {
    S_.path = blockPath_.c_str();
    S_.modelName = "Quillet";
    S_.mdlInfo = &modelInfo_;
    modelInfo_.mode = SS_MODE_NORMAL;
    if (xilSimulatorUtilsCreate(&utils_, &S_) != 0) utils_ = nullptr;
}

SilSession::~SilSession() {
    // The stop hook that release() may run goes through utils_, so the utilities are destroyed
    // last.
    release();
    if (utils_) xilUtilsDestroy(utils_);
}

// Puts the interface name, 1.0 and the block path before the extra inputs. It takes over the extra
// inputs and destroys them whatever the result; the outputs stay with the caller.
int SilSession::callHook(const char *name, int outputCount, mxArray *outputs[],
                         const std::vector<mxArray *> &extraInputs) {
    std::vector<mxArray *> inputs = {mxCreateString(kInterfaceName), mxCreateDoubleScalar(1.0),
                                     mxCreateString(blockPath_.c_str())};
    inputs.insert(inputs.end(), extraInputs.begin(), extraInputs.end());
    const int result = xilUtilsCallHost(utils_, outputCount, outputs,
                                        static_cast<int>(inputs.size()), inputs.data(), name);
    for (mxArray *a : inputs) mxDestroyArray(a);
    return result;
}

int SilSession::initializeHook(std::string *answer) {
    mxArray *out[1] = {};
    const int result = callHook("xil.pil.SILPILInterface.sfunctionInitializeHook", 1, out,
                                {mxCreateString("sil_harness")});
    if (result == 0 && answer) {
        char *text = mxArrayToString(out[0]);
        *answer = text ? text : "";
        mxFree(text);
    }
    mxDestroyArray(out[0]);
    return result;
}

int SilSession::startHook() {
    const int result = callHook("xil.pil.SILPILInterface.sfunctionPILStartHook", 0, nullptr,
                                {mxCreateString("uint8")});
    // Set only on success, so release() runs the stop hook only for a start that worked.
    if (result == 0) started_ = true;
    return result;
}

int SilSession::streamInfoHook(StreamInfoOutputs *outputs) {
    mxArray *out[5] = {};
    const int result =
        callHook("xil.pil.SILPILInterface.sfunctionGetRtIOStreamInfoHook", 5, out, {});
    if (result == 0 && outputs) {
        char *lib = mxArrayToString(out[0]);
        outputs->library = lib ? lib : "";
        mxFree(lib);
        outputs->arguments.clear();
        for (std::size_t i = 0; i < mxGetNumberOfElements(out[1]); ++i) {
            char *a = mxArrayToString(mxGetCell(out[1], i));
            // A cell that does not convert keeps its place as a marker text, so the argument count
            // still matches the cell array.
            outputs->arguments.push_back(a ? a : "<not a string>");
            mxFree(a);
        }
        for (int i = 0; i < 3; ++i) outputs->values[i] = mxGetScalar(out[2 + i]);
    }
    for (mxArray *a : out) mxDestroyArray(a);
    return result;
}

int SilSession::stopHook() {
    // Cleared before the call, so a stop hook that fails is not run again by release().
    started_ = false;
    return callHook("xil.pil.SILPILInterface.sfunctionPILStopHook", 0, nullptr, {});
}

// The record, its name and its arguments are made persistent because MEX memory is otherwise
// reclaimed when a MEX call ends. They belong to the session until release() frees them.
int SilSession::loadTransport(const StreamInfoOutputs &hook) {
    info_ = static_cast<RtIOStreamInfo *>(mxCalloc(1, sizeof(RtIOStreamInfo)));
    mexMakeMemoryPersistent(info_);
    // The extra byte stays zero from mxCalloc and ends the string, since the memcpy below copies
    // only the characters.
    char *name = static_cast<char *>(mxCalloc(hook.library.size() + 1, 1));
    mexMakeMemoryPersistent(name);
    std::memcpy(name, hook.library.c_str(), hook.library.size());
    info_->libraryName = name;
    info_->arguments = mxCreateCellMatrix(1, hook.arguments.size());
    for (std::size_t i = 0; i < hook.arguments.size(); ++i)
        mxSetCell(info_->arguments, i, mxCreateString(hook.arguments[i].c_str()));
    mexMakeArrayPersistent(info_->arguments);
    info_->protocol = hook.values[0];
    info_->port = hook.values[1];
    info_->timeoutSeconds = hook.values[2];
    info_->reservedFlag = 1;
    info_->reservedValue = 9;
    info_->reservedFlag2 = 1;
    info_->sendBufferSize = XIL_BUFFER_SIZE;
    info_->recvBufferSize = XIL_BUFFER_SIZE;
    return rtIOStreamLoadLib(info_, name);
}

// Stops at the first failure and leaves what was created in the members for release(). Success is
// 0 for the communication calls but 1 for creating the other two services.
bool SilSession::createServices() {
    io_ = static_cast<XilIOBufferHandle *>(mxCalloc(1, sizeof(XilIOBufferHandle)));
    mexMakeMemoryPersistent(io_);
    debugging_.blockPath = nullptr;
    debugging_.interfaceName = nullptr;
    debugging_.one = 1;
    if (xilCommsCreate(&comms_, info_, &debugging_, 1, 0, utils_) != 0) {
        comms_ = nullptr;
        return false;
    }
    if (xilHostAppSvcCreate(&app_, comms_, utils_, io_, 1, 1, 0) != 1) return false;
    mxArray *model = mxCreateString("Quillet");
    const int created =
        coderAssumpHostAppSvcCreate(&assumptions_, comms_, utils_, 0, 1, model, 1, 0);
    mxDestroyArray(model);
    if (created != 1) return false;
    return xilCommsRegisterApplication(comms_, app_) == 0 &&
           xilCommsRegisterApplication(comms_, assumptions_) == 0;
}

bool SilSession::connect(StreamInfoOutputs *outputs) {
    StreamInfoOutputs local;
    StreamInfoOutputs &hook = outputs ? *outputs : local;
    std::string ignored;
    return initializeHook(&ignored) == 0 && startHook() == 0 && streamInfoHook(&hook) == 0 &&
           loadTransport(hook) == 0 && createServices();
}

// The buffer is grown first, because the host refuses a send longer than the size it was grown to.
bool SilSession::send(const Bytes &command) {
    if (xilHostAppSvcGrowIOBuffer(app_, io_, command.size(), 0) != 1) return false;
    std::memcpy(io_->buffer, command.data(), command.size());
    return xilHostAppSvcSend(app_, io_->buffer, command.size(), &S_) == 1;
}

// Flag 0 means no complete payload yet, 1 a complete payload with more to come, 2 the last one.
// Payloads {0, 0} with flag 1 and an empty one with flag 2 give flags {1, 2} and payload {0, 0}. A
// failed run drops whatever was gathered.
std::optional<Response> SilSession::receive() {
    Response response;
    for (;;) {
        // Without this reset, the flag of the previous payload could be taken for a new one.
        xilHostAppSvcSetIsResponseComplete(app_, 0);
        if (xilCommsRun(comms_, utils_) != 0) return std::nullopt;
        const int flag = xilHostAppSvcGetIsResponseComplete(app_);
        if (flag == 0) continue;
        const std::size_t size = xilHostAppSvcGetPayloadSizeForOneStep(app_);
        response.flags.push_back(flag);
        response.payload.insert(response.payload.end(), io_->buffer, io_->buffer + size);
        if (flag == 2) return response;
    }
}

// The library is unloaded before the record's name and arguments are freed. Each pointer is nulled
// afterwards, so a second call finds nothing to release.
void SilSession::release() {
    if (started_) stopHook();
    if (info_) {
        rtIOStreamUnloadLib(info_);
        mxFree(const_cast<char *>(info_->libraryName));
        mxDestroyArray(info_->arguments);
        mxFree(info_);
        info_ = nullptr;
    }
    if (io_) {
        if (io_->buffer) mxFree(io_->buffer);
        mxFree(io_);
        io_ = nullptr;
    }
    // Both services were created on comms_, so it goes last.
    if (assumptions_) coderAssumpHostAppSvcDestroy(assumptions_);
    if (app_) xilHostAppSvcDestroy(app_);
    if (comms_) xilCommsDestroy(comms_);
    assumptions_ = app_ = comms_ = nullptr;
}

}  // namespace xiltest
