// The host application service: the shared IO buffer, command sends, and whole response
// payloads joined from the application's type-1 messages.
#include "host/xil/fixed_arguments.h"
#include "host/xil/handle_registry.h"
#include "host/xil/host_report.h"
#include "host/xil/message_catalog.h"
#include "host/xil/wire_format.h"
#include "host/xil/xil_export.h"
#include "host/xil/xil_service_objects.h"

using namespace qsim::xil;

namespace qsim::xil {

// Undoes the links to the connection, so that neither the connection's app pointer nor the
// engine's type-1 sink refers to this object once it is gone.
AppService::~AppService() {
    if (comms) {
        comms->app = nullptr;
        if (comms->engine) comms->engine->registerSink(MSG_TYPE_APP, nullptr);
    }
}

}  // namespace qsim::xil

namespace {

// The IO buffer comes from the host allocator and is made persistent: the SIL block frees it
// with mxFree when it releases its resources.
void *persistentResize(void *old, std::size_t size) {
    void *moved = old ? mxRealloc(old, size) : mxMalloc(size);
    if (moved) mexMakeMemoryPersistent(moved);
    return moved;
}

AppService *appService(void *service, const char *call) {
    auto *s = lookupHandle<AppService>(service, HandleKind::AppService);
    if (s == nullptr)
        reportError(
            {ids::kCommsBadArgument, {std::string(call), std::string("invalid service handle")}});
    return s;
}

}  // namespace

XIL_EXPORT int xilHostAppSvcCreate(void **service, void *comms, void *utils,
                                   XilIOBufferHandle *ioBuffer, int a, int b, int c) {
    (void)utils;
    if (auto wrong = wrongFixedArgument({{"fifth", a, 1}, {"sixth", b, 1}, {"seventh", c, 0}})) {
        reportError({ids::kCommsBadArgument, {std::string("xilHostAppSvcCreate"), *wrong}});
        return 0;
    }
    auto *cs = lookupHandle<CommsService>(comms, HandleKind::Comms);
    if (service == nullptr || cs == nullptr || ioBuffer == nullptr) {
        reportError({ids::kCommsBadArgument,
                     {std::string("xilHostAppSvcCreate"),
                      std::string("missing service pointer, comms handle or IO buffer handle")}});
        return 0;
    }
    auto *created = new AppService(cs, ioBuffer, persistentResize, kMaxJoinedResponse);
    HandleRegistry::instance().add(created, HandleKind::AppService);
    *service = created;
    return 1;
}

XIL_EXPORT int xilHostAppSvcGrowIOBuffer(void *service, XilIOBufferHandle *ioBuffer, size_t size,
                                         int a) {
    (void)a;
    AppService *s = appService(service, "xilHostAppSvcGrowIOBuffer");
    if (s == nullptr) return 0;
    if (ioBuffer != s->assembler.handle()) {
        reportError({ids::kCommsBadArgument,
                     {std::string("xilHostAppSvcGrowIOBuffer"),
                      std::string("the IO buffer handle is not the service's own")}});
        return 0;
    }
    if (!s->assembler.grow(size)) {
        reportError({ids::kCommsOutOfMemory, {static_cast<double>(size)}});
        return 0;
    }
    return 1;
}

XIL_EXPORT int xilHostAppSvcSend(void *service, const uint8_t *buffer, size_t size, SimStruct *S) {
    (void)S;
    AppService *s = appService(service, "xilHostAppSvcSend");
    if (s == nullptr) return 0;
    if (s->comms == nullptr || !s->comms->engine) {
        reportError(
            {ids::kCommsBadArgument,
             {std::string("xilHostAppSvcSend"), std::string("the service has no connection")}});
        return 0;
    }
    if (buffer == nullptr && size > 0) {
        reportError({ids::kCommsBadArgument,
                     {std::string("xilHostAppSvcSend"), std::string("no buffer to send")}});
        return 0;
    }
    // A real host checks the send against the IO buffer the block grew: bytes past what it
    // asked for were written past the end of its buffer.
    if (auto overrun = s->assembler.checkSend(buffer, size)) {
        reportError({ids::kCommsBadArgument, {std::string("xilHostAppSvcSend"), *overrun}});
        return 0;
    }
    const int code = size > 0 ? buffer[0] : -1;
    // Whatever came since the last response was read answers no command: refuse it here, at
    // the step it shifts, instead of taking it as this command's answer.
    if (auto error = s->comms->engine->expectNothingPending(
            [code] { return "before command " + std::to_string(code) + " was sent"; })) {
        reportError(*error);
        return 0;
    }
    if (auto error = s->comms->engine->send(MSG_TYPE_APP, {buffer, size})) {
        reportError(*error);
        return 0;
    }
    s->lastCommand = code;
    if (code == CMD_START && s->comms->assumptions)
        s->reportsBeforeStart = s->comms->assumptions->checker.reportsChecked();
    if (size == 1 && buffer[0] == CMD_SHUTDOWN) s->comms->shutdownSent = true;
    return 1;
}

XIL_EXPORT void xilHostAppSvcSetIsResponseComplete(void *service, int complete) {
    AppService *s = appService(service, "xilHostAppSvcSetIsResponseComplete");
    if (s != nullptr && complete == 0) s->assembler.clearComplete();
}

XIL_EXPORT int xilHostAppSvcGetIsResponseComplete(void *service) {
    AppService *s = appService(service, "xilHostAppSvcGetIsResponseComplete");
    return s ? s->assembler.completeFlag() : 0;
}

XIL_EXPORT size_t xilHostAppSvcGetPayloadSizeForOneStep(void *service) {
    AppService *s = appService(service, "xilHostAppSvcGetPayloadSizeForOneStep");
    return s ? s->assembler.payloadSize() : 0;
}

XIL_EXPORT void xilHostAppSvcDestroy(void *service) {
    auto *s = lookupHandle<AppService>(service, HandleKind::AppService);
    if (s == nullptr) return;
    HandleRegistry::instance().remove(s);
    delete s;
}
