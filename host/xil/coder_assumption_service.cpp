// The coder-assumption service: checks the application's data-type report (type-3 messages).
#include "host/xil/fixed_arguments.h"
#include "host/xil/handle_registry.h"
#include "host/xil/host_report.h"
#include "host/xil/message_catalog.h"
#include "host/xil/mx_values.h"
#include "host/xil/wire_format.h"
#include "host/xil/xil_export.h"
#include "host/xil/xil_service_objects.h"

using namespace qsim::xil;

namespace qsim::xil {

// The engine keeps a plain pointer to its sink, so it must be cleared before this object goes.
// Assumption messages that arrive afterwards fail in the engine as an unexpected type.
AssumptionService::~AssumptionService() {
    if (comms) {
        comms->assumptions = nullptr;
        if (comms->engine) comms->engine->registerSink(MSG_TYPE_ASSUMPTIONS, nullptr);
    }
}

}  // namespace qsim::xil

// Returns 1 with the new handle stored in *service, or reports the error and returns 0 with
// *service untouched. The fixed arguments are checked first, before any handle is looked up.
XIL_EXPORT int coderAssumpHostAppSvcCreate(void **service, void *comms, void *utils, int a, int b,
                                           const mxArray *modelName, int c, int d) {
    (void)utils;
    if (auto wrong = wrongFixedArgument(
            {{"fourth", a, 0}, {"fifth", b, 1}, {"seventh", c, 1}, {"eighth", d, 0}})) {
        reportError({ids::kCommsBadArgument, {std::string("coderAssumpHostAppSvcCreate"), *wrong}});
        return 0;
    }
    auto *cs = lookupHandle<CommsService>(comms, HandleKind::Comms);
    auto name = arrayText(modelName);
    if (service == nullptr || cs == nullptr || !name) {
        reportError({ids::kCommsBadArgument,
                     {std::string("coderAssumpHostAppSvcCreate"),
                      std::string("missing service pointer, comms handle or model name string")}});
        return 0;
    }
    auto *created = new AssumptionService(cs, *name);
    // Registered under its kind, which is what the destroy call looks the handle up by.
    HandleRegistry::instance().add(created, HandleKind::AssumptionService);
    *service = created;
    return 1;
}

// Does nothing when the lookup yields no service.
XIL_EXPORT void coderAssumpHostAppSvcDestroy(void *service) {
    auto *s = lookupHandle<AssumptionService>(service, HandleKind::AssumptionService);
    if (s == nullptr) return;
    // Taken out of the registry before the delete, so that the registry does not list a freed
    // object.
    HandleRegistry::instance().remove(s);
    delete s;
}
