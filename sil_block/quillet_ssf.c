/* The SIL block Quillet_ssf: the methods it hands to the simulator. */
#include "sfun_glue.h"
#include "sil_block_internal.h"

static void blockNoSampleTimes(SimStruct *S) { (void)S; }
/* Fills both the input and the output slot, so a body added here could not tell from port alone
   which side is meant. */
static void blockNoPortSampleTime(SimStruct *S, int port, double period, double offset) {
    (void)S, (void)port, (void)period, (void)offset;
}
/* Shared by setWorkWidths, checkParameters, enable and disable, so a body added here would run for
   all four. */
static void blockNothing(SimStruct *S) { (void)S; }
static void blockNoUpdate(SimStruct *S, int tid) { (void)S, (void)tid; }

/* blockStart fills the pointer-work slots, so it must run before outputs. blockTerminate sits in
   two slots and has to tolerate a second call after one start. */
static const SsMethods kMethods = {
    .initializeSizes = blockInitializeSizes,
    .initializeSampleTimes = blockNoSampleTimes,
    .setInputPortSampleTime = blockNoPortSampleTime,
    .setOutputPortSampleTime = blockNoPortSampleTime,
    .setWorkWidths = blockNothing,
    .checkParameters = blockNothing,
    .processParameters = blockProcessParameters,
    .setupRuntimeResources = blockStart,
    .outputs = blockOutputs,
    .update = blockNoUpdate,
    .enable = blockNothing,
    .disable = blockNothing,
    .terminate = blockTerminate,
    .cleanupRuntimeResources = blockTerminate,
    /* mdlZeroCrossings and mdlGetTimeOfNextVarHit stay undefined: the glue answers them. */
};

SS_DEFINE_SFUNCTION("Quillet_ssf", kMethods)
