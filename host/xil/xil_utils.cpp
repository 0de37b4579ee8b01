// Utilities: host function calls by name and error raising, for the SIL block.
#include <exception>

#include "host/host_functions.h"
#include "host/sim_errors.h"
#include "host/xil/application_registry.h"
#include "host/xil/handle_registry.h"
#include "host/xil/host_report.h"
#include "host/xil/message_catalog.h"
#include "host/xil/mx_values.h"
#include "host/xil/xil_export.h"
#include "host/xil/xil_service_objects.h"

using namespace qsim::xil;

namespace {
// Applies to each leftover application in turn, so three of them can take three such waits.
constexpr auto kLeftoverStopWait = std::chrono::seconds(1);
}

XIL_EXPORT int xilSimulatorUtilsCreate(void **utils, SimStruct *S) {
    if (utils == nullptr) return 1;
    auto *created = new XilUtilities{S};
    HandleRegistry::instance().add(created, HandleKind::Utilities);
    *utils = created;
    return 0;
}

XIL_EXPORT int xilUtilsCallHost(void *utils, int outputCount, mxArray *outputs[], int inputCount,
                                mxArray *inputs[], const char *functionName) {
    const std::string name = functionName ? functionName : "";
    auto fail = [&](const std::string &why) {
        reportError({ids::kUtilsHostFunctionFailed, {name, why}});
        return 1;
    };
    if (lookupHandle<XilUtilities>(utils, HandleKind::Utilities) == nullptr)
        return fail("the utilities handle is not valid");
    if (functionName == nullptr) return fail("no function name given");
    if (outputCount < 0 || inputCount < 0 || (outputCount > 0 && outputs == nullptr) ||
        (inputCount > 0 && inputs == nullptr))
        return fail("invalid output or input arrays");
    for (int i = 0; i < outputCount; ++i) outputs[i] = nullptr;

    std::optional<qsim::HostError> error;
    try {
        CallContextScope scope(utils);
        error = qsim::callHostFunction(name, outputCount, outputs, inputCount, inputs);
    } catch (const std::exception &e) {
        error = qsim::HostError{ids::kUtilsHostFunctionFailed,
                                renderMessage(ids::kUtilsHostFunctionFailed, {name, e.what()})};
    }
    if (!error) {
        for (int i = 0; i < outputCount; ++i)
            if (outputs[i] == nullptr)
                error = qsim::HostError{
                    ids::kUtilsHostFunctionFailed,
                    renderMessage(ids::kUtilsHostFunctionFailed,
                                  {name, "it left output " + std::to_string(i + 1) + " unset"})};
    }
    if (error) {
        for (int i = 0; i < outputCount; ++i) {
            mxDestroyArray(outputs[i]);
            outputs[i] = nullptr;
        }
        qsim::raiseSimulationError(*error);
        return 1;
    }
    return 0;
}

XIL_EXPORT void xilUtilsHandleError(void *utils, int valueCount, mxArray *values[]) {
    (void)utils;  // errors are raised even through a released handle: losing one is worse
    if (valueCount < 1 || values == nullptr) {
        reportError({ids::kUtilsBadErrorCall, {std::string("no values")}});
        return;
    }
    auto id = arrayText(values[0]);
    if (!id || id->empty()) {
        reportError({ids::kUtilsBadErrorCall, {arrayMessageValue(values[0])}});
        return;
    }
    XilError error{*id, {}};
    for (int i = 1; i < valueCount; ++i) error.values.push_back(arrayMessageValue(values[i]));
    reportError(error);
}

XIL_EXPORT void xilUtilsDestroy(void *utils) {
    auto *u = lookupHandle<XilUtilities>(utils, HandleKind::Utilities);
    if (u == nullptr) return;
    // An application whose stop hook never ran must not outlive its simulation. Its host end
    // goes first: an emulator sees its serial line close only then.
    for (ApplicationSession &session : ApplicationRegistry::instance().takeAll(utils)) {
        if (session.hostEnd) session.hostEnd->close();
        auto report = session.process->stop(kLeftoverStopWait);
        std::string how = report.description;
        if (!report.lastResort.empty()) how += " after " + report.lastResort;
        reportWarning({ids::kStopHookMissed, {session.process->executable(), how}});
    }
    HandleRegistry::instance().remove(u);
    delete u;
}
