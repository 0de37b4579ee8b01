/* The S-function Quillet_msf: the simulation target of the model Quillet, run by the simulator
 * as one block when a parent model references Quillet. */
#include "execution.h"
#include "registration.h"
#include "sfun_glue.h"
#include "sim_state.h"

static const SsMethods kMethods = {
    .initializeSizes = mdlInitializeSizes,
    .initializeSampleTimes = mdlInitializeSampleTimes,
    .setWorkWidths = mdlSetWorkWidths,
    .setupRuntimeResources = mdlSetupRuntimeResources,
    .start = mdlStart,
    .outputs = mdlOutputs,
    .getSimState = mdlGetSimState,
    .setSimState = mdlSetSimState,
    .terminate = mdlTerminate,
    .cleanupRuntimeResources = mdlCleanupRuntimeResources,
};

SS_DEFINE_SFUNCTION("Quillet_msf", kMethods)
