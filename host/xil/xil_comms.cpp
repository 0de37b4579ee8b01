// The communication service: one stream connection over the loaded transport, messages of
// type 1 to the host application service and of type 3 to the coder-assumption service.
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

#include "host/xil/application_registry.h"
#include "host/xil/fixed_arguments.h"
#include "host/xil/handle_registry.h"
#include "host/xil/host_report.h"
#include "host/xil/message_catalog.h"
#include "host/xil/mx_values.h"
#include "host/xil/wire_format.h"
#include "host/xil/xil_config.h"
#include "host/xil/xil_export.h"
#include "host/xil/xil_service_objects.h"

using namespace qsim::xil;

namespace qsim::xil {

namespace {
std::mutex gCommsMutex;
std::multimap<const void *, CommsService *> gCommsByUtils;
}  // namespace

ClosedStreams closeCommsStreams(const void *utils) {
    std::lock_guard<std::mutex> lock(gCommsMutex);
    ClosedStreams closed;
    auto [first, last] = gCommsByUtils.equal_range(utils);
    for (auto it = first; it != last; ++it) {
        closed.shutdownSent = closed.shutdownSent || it->second->shutdownSent;
        closed.startAnswered = closed.startAnswered || it->second->startAnswered;
        if (it->second->engine)
            it->second->engine->closeStream({ids::kCommsClosed, {std::string("the stop hook")}});
    }
    return closed;
}

// The order matters: leave the map first, so that closeCommsStreams can no longer reach this
// object, then clear the back pointers of the registered services, then close the stream, and drop
// the library reference last. A service that failed halfway through xilCommsCreate also ends here;
// it is simply not found in the map.
CommsService::~CommsService() {
    {
        std::lock_guard<std::mutex> lock(gCommsMutex);
        for (auto it = gCommsByUtils.begin(); it != gCommsByUtils.end(); ++it)
            if (it->second == this) {
                gCommsByUtils.erase(it);
                break;
            }
    }
    if (app) app->comms = nullptr;
    if (assumptions) assumptions->comms = nullptr;
    engine.reset();  // closes the stream while the transport is still loaded
    if (libraryReference) dlclose(libraryReference);
}

}  // namespace qsim::xil

namespace {

int badArgument(const char *call, const std::string &what) {
    reportError({ids::kCommsBadArgument, {std::string(call), what}});
    return 1;
}

// At the end of a whole response: nothing may follow it before the next command, and the
// response to the start command comes after a checked data-type report.
std::optional<XilError> checkResponseEnd(CommsService &comms, AppService &app) {
    if (app.lastCommand == CMD_START && app.reportsBeforeStart >= 0 && comms.assumptions) {
        const AssumptionChecker &checker = comms.assumptions->checker;
        const bool reported = checker.reportsChecked() > app.reportsBeforeStart;
        app.reportsBeforeStart = -1;
        if (!reported) {
            XilError missing{ids::kAssumptionMissing, {checker.modelName()}};
            comms.engine->closeStream(missing);
            return missing;
        }
    }
    if (app.lastCommand == CMD_START) comms.startAnswered = true;
    const int command = app.lastCommand;
    auto when = [command] { return "after the response to command " + std::to_string(command); };
    // After a step comes the next step or terminate, and its send asks the connection first:
    // here the bytes already received are enough, which saves one system call per step. After
    // any other command the connection is asked here too.
    if (command == CMD_STEP) return comms.engine->expectNothingBuffered(when);
    return comms.engine->expectNothingPending(when);
}

}  // namespace

XIL_EXPORT int xilCommsCreate(void **comms, RtIOStreamInfo *info, SIL_DEBUGGING_DATA_T *debugging,
                              int a, int b, void *utils) {
    (void)debugging;
    if (comms == nullptr || info == nullptr)
        return badArgument("xilCommsCreate", "no handle to fill or no transport record");
    if (auto wrong = wrongFixedArgument({{"fourth", a, 1}, {"fifth", b, 0}}))
        return badArgument("xilCommsCreate", *wrong);
    *comms = nullptr;
    LoaderArea area;
    std::memcpy(&area, info->loaderArea, sizeof area);
    if (area.libraryHandle == nullptr)
        return badArgument("xilCommsCreate",
                           "the transport record holds no loaded transport "
                           "(rtIOStreamLoadLib did not succeed)");
    auto arguments = arrayTextList(info->arguments);
    if (!arguments)
        return badArgument("xilCommsCreate",
                           "the transport arguments are not a cell array of strings");
    // The stream-info hook's fifth output bounds every wait for the application.
    const double timeoutSeconds = info->timeoutSeconds;
    if (!timeoutInRange(timeoutSeconds))
        return badArgument("xilCommsCreate", "the transport record's timeout " +
                                                 formatValue(timeoutSeconds) +
                                                 " s is out of range (use a number of seconds " +
                                                 timeoutRange() + ")");

    auto service = std::make_unique<CommsService>();
    service->utils = utils;
    // The stream must outlive rtIOStreamUnloadLib, which the SIL block calls before it
    // destroys this service: take a reference of our own on the loaded transport.
    Dl_info where{};
    CommsOptions options;
    if (dladdr(reinterpret_cast<void *>(area.ops.open), &where) != 0 && where.dli_fname) {
        service->libraryReference = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        options.transportName = where.dli_fname;
    }
    if (service->libraryReference == nullptr)
        return badArgument("xilCommsCreate", "the loaded transport cannot be referenced again");
    options.inactivityTimeout = timeoutDuration(timeoutSeconds);
    options.maxMessagePayload = info->recvBufferSize ? info->recvBufferSize : XIL_BUFFER_SIZE;
    options.peerExitProbe = [utils] {
        return ApplicationRegistry::instance().exitDescription(utils);
    };
    // The application was started (and its host end registered) before its stream was opened.
    options.inputPending = ApplicationRegistry::instance().inputProbe(utils);

    auto opened = CommsEngine::open(area.ops, *arguments, std::move(options));
    if (!opened.ok()) {
        reportError(opened.error());
        return 1;
    }
    service->engine = std::move(opened).value();
    HandleRegistry::instance().add(service.get(), HandleKind::Comms);
    {
        std::lock_guard<std::mutex> lock(gCommsMutex);
        gCommsByUtils.emplace(utils, service.get());
    }
    *comms = service.release();
    return 0;
}

XIL_EXPORT int xilCommsRegisterApplication(void *comms, void *service) {
    auto *c = lookupHandle<CommsService>(comms, HandleKind::Comms);
    if (c == nullptr) return badArgument("xilCommsRegisterApplication", "invalid comms handle");
    if (auto *app = lookupHandle<AppService>(service, HandleKind::AppService)) {
        c->app = app;
        app->comms = c;
        c->engine->registerSink(MSG_TYPE_APP, app);
        return 0;
    }
    if (auto *assumptions =
            lookupHandle<AssumptionService>(service, HandleKind::AssumptionService)) {
        c->assumptions = assumptions;
        assumptions->comms = c;
        c->engine->registerSink(MSG_TYPE_ASSUMPTIONS, assumptions);
        return 0;
    }
    return badArgument("xilCommsRegisterApplication", "the service handle is not a XIL service");
}

XIL_EXPORT int xilCommsRun(void *comms, void *utils) {
    (void)utils;
    auto *c = lookupHandle<CommsService>(comms, HandleKind::Comms);
    if (c == nullptr) return badArgument("xilCommsRun", "invalid comms handle");
    std::optional<XilError> error;
    if (AppService *app = c->app) {
        error = c->engine->runUntil([app] { return app->assembler.hasCompleteResponse(); },
                                    "waiting for the response to a command");
        if (!error && app->assembler.completeFlag() == RESP_COMPLETE)
            error = checkResponseEnd(*c, *app);
    } else {
        error = c->engine->deliverBuffered([] { return false; });
    }
    if (error) {
        reportError(*error);
        return 1;
    }
    return 0;
}

XIL_EXPORT void xilCommsDestroy(void *comms) {
    auto *c = lookupHandle<CommsService>(comms, HandleKind::Comms);
    if (c == nullptr) return;
    HandleRegistry::instance().remove(c);
    delete c;
}
