/* Execution methods of Quillet_msf: the model instance's set-up and the output step. */
#ifndef QUILLET_SIM_TARGET_EXECUTION_H
#define QUILLET_SIM_TARGET_EXECUTION_H

#include "model_instance.h"
#include "simstruct.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const char EXECUTION_ERROR_NO_INSTANCE[];

/* The model instance in DWork 0, or null when the simulator gave the block no DWork 0 or one
 * too small to hold the instance. */
ModelInstance *quilletInstance(SimStruct *S);

void mdlInitializeSampleTimes(SimStruct *S);
void mdlSetupRuntimeResources(SimStruct *S);
void mdlStart(SimStruct *S);
/* y = custom_output_fcn(u) on the port buffers, except for task ids -2 and -5, whose calls
 * leave the output as it is. */
void mdlOutputs(SimStruct *S, int tid);
void mdlTerminate(SimStruct *S);
void mdlCleanupRuntimeResources(SimStruct *S);

#ifdef __cplusplus
}
#endif

#endif
