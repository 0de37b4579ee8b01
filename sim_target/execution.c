/* Model instance set-up and the output step of Quillet_msf. */
#include "execution.h"

#include <stddef.h>
#include <stdint.h>

#include "generic_ops.h"
#include "model_output.h"

const char EXECUTION_ERROR_NO_INSTANCE[] =
    "Quillet_msf: the block has no DWork 0 to hold the model instance.";

ModelInstance *quilletInstance(const SimStruct *S) {
    if (S->numDWork < 1 || S->dwork == NULL) return NULL;
    return (ModelInstance *)ssGetDWork(S, 0);
}

/* Sample times are port-based and set in mdlInitializeSizes. */
void mdlInitializeSampleTimes(SimStruct *S) { (void)S; }

void mdlSetupRuntimeResources(SimStruct *S) {
    ModelInstance *inst = quilletInstance(S);
    if (inst == NULL) {
        ssSetErrorStatus(S, EXECUTION_ERROR_NO_INSTANCE);
        return;
    }
    void *runMarker = NULL;
    int32_t contextTaskId = 0;
    ssCallGenericFcn(S, HOST_OP_RUN_MARKER, 0, &runMarker);
    ssCallGenericFcn(S, HOST_OP_CONTEXT_TASK_ID, 0, &contextTaskId);
    if (contextTaskId == -2) contextTaskId = 0;
    initModelInstance(S, ssGetSampleTimeTaskID(S, 0), inst, runMarker, contextTaskId, NULL, NULL, 0,
                      -1);
    ssCallGenericFcn(S, HOST_OP_INSTANCE_DATA_MAP, 0, &inst->dataMap);
}

void mdlStart(SimStruct *S) { (void)S; }

void mdlOutputs(SimStruct *S, int tid) {
    const float *u = (const float *)ssGetInputPortSignal(S, 0);
    float *y = (float *)ssGetOutputPortSignal(S, 0);
    if (tid != -2 && tid != -5) Quillet_output(u, y);
}

void mdlTerminate(SimStruct *S) { (void)S; }

/* The target allocated nothing; the simulator frees the instance's DWork. */
void mdlCleanupRuntimeResources(SimStruct *S) { (void)S; }
