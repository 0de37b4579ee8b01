/* Model instance set-up and the output step of Quillet_msf. */
#include "execution.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "generic_ops.h"
#include "model_output.h"

const char EXECUTION_ERROR_NO_INSTANCE[] =
    "Quillet_msf: the block has no DWork 0 to hold the model instance.";

/* Filled when DWork 0 is too small; the error status must outlive the call. */
static char dworkSizeError[160];

/* Bytes of DWork 0's storage as the simulator sized it; 0 when it has no size. */
static size_t dworkBytes(SimStruct *S) {
    const SsDWork *d = &S->dwork[0];
    const int size = ssGetDataTypeSize(S, d->dataTypeId);
    if (size <= 0 || d->width <= 0) return 0;
    return (size_t)size * (size_t)d->width;
}

/* Whether the simulator gave the block a DWork 0 with storage. */
static bool hasDWork0(const SimStruct *S) {
    return S->numDWork >= 1 && S->dwork != NULL && S->dwork[0].data != NULL;
}

ModelInstance *quilletInstance(SimStruct *S) {
    if (!hasDWork0(S)) return NULL;
    if (dworkBytes(S) < sizeof(ModelInstance)) return NULL;
    return (ModelInstance *)ssGetDWork(S, 0);
}

/* Sample times are port-based and set in mdlInitializeSizes. */
void mdlInitializeSampleTimes(SimStruct *S) { (void)S; }

void mdlSetupRuntimeResources(SimStruct *S) {
    if (!hasDWork0(S)) {
        ssSetErrorStatus(S, EXECUTION_ERROR_NO_INSTANCE);
        return;
    }
    ModelInstance *inst = quilletInstance(S);
    if (inst == NULL) {
        snprintf(dworkSizeError, sizeof dworkSizeError,
                 "Quillet_msf: DWork 0 holds %zu bytes (data type id %d, width %d), but the "
                 "model instance needs %zu.",
                 dworkBytes(S), S->dwork[0].dataTypeId, S->dwork[0].width, sizeof(ModelInstance));
        ssSetErrorStatus(S, dworkSizeError);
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
