/* Orrery: the model's custom-code block as an S-function. Each evaluation of the block's output
 * applies the model's custom output function to its input. The block is stateless: it declares
 * no parameters, states or work vectors, and allocates nothing. */
#include <stddef.h>
#include <stdio.h>

#include "Quillet.h"
#include "generic_ops.h"
#include "sfun_glue.h"
#include "simstruct.h"

#define ORRERY_OPTIONS 0x20080002u /* option bits 0x2, 0x80000 and 0x20000000 */

static void mdlInitializeSizes(SimStruct *S) {
    ssSetNumSFcnParams(S, 0);
    if (ssGetSFcnParamsCount(S) != 0) return; /* the host reports the count mismatch */

    ssSetNumContStates(S, 0);
    ssSetNumDiscStates(S, 0);

    if (!ssSetNumInputPorts(S, 1)) return;
    ssSetInputPortWidth(S, 0, 1);
    ssSetInputPortDataType(S, 0, SS_SINGLE);
    ssSetInputPortComplexSignal(S, 0, 0);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    ssSetInputPortRequiredContiguous(S, 0, 1); /* read as one buffer, not per-element pointers */

    if (!ssSetNumOutputPorts(S, 1)) return;
    ssSetOutputPortWidth(S, 0, 1);
    ssSetOutputPortDataType(S, 0, SS_SINGLE);
    ssSetOutputPortComplexSignal(S, 0, 0);

    ssSetNumSampleTimes(S, 1);
    ssSetNumRWork(S, 0);
    ssSetNumIWork(S, 0);
    ssSetNumPWork(S, 0);
    ssSetNumModes(S, 0);
    ssSetNumNonsampledZCs(S, 0);

    /* The simulator version the block was generated for; the answer is not examined. */
    if (ssGetGenericFcn(S) != NULL) {
        (void)ssCallGenericFcn(S, HOST_OP_VERSION_TEXT, 0, (void *)"8.8");
    }

    ssSetOptions(S, ORRERY_OPTIONS);
}

static void mdlInitializeSampleTimes(SimStruct *S) {
    ssSetSampleTime(S, 0, SS_INHERITED_SAMPLE_TIME);
    ssSetSizeFlagsField(S, 11, 2, 1u);
    ssSetOffsetTime(S, 0, 0.0);
}

/* Error texts of the port methods; the error status must outlive the call. */
static char portError[160];

/* The block computes in single precision only: any other data type would have mdlOutputs read
 * and write buffers of another size. The port index is not consulted: the block has one port
 * each way, and the error names port 0 of the given direction. */
static void setPortDataType(SimStruct *S, const char *direction, int dataTypeId,
                            void (*set)(SimStruct *, int, int)) {
    if (dataTypeId != SS_SINGLE) {
        snprintf(portError, sizeof portError,
                 "Orrery: %s port 0 must be single (data type id %d), not data type id %d.",
                 direction, SS_SINGLE, dataTypeId);
        ssSetErrorStatus(S, portError);
        return;
    }
    set(S, 0, dataTypeId);
}

static void mdlSetInputPortDataType(SimStruct *S, int port, int dataTypeId) {
    (void)port;
    setPortDataType(S, "input", dataTypeId, ssSetInputPortDataType);
}

static void mdlSetOutputPortDataType(SimStruct *S, int port, int dataTypeId) {
    (void)port;
    setPortDataType(S, "output", dataTypeId, ssSetOutputPortDataType);
}

/* Single, the only type the block computes in. */
static void mdlSetDefaultPortDataTypes(SimStruct *S) {
    ssSetInputPortDataType(S, 0, SS_SINGLE);
    ssSetOutputPortDataType(S, 0, SS_SINGLE);
}

/* The port index comes from the simulator's call and indexes the port array: one the block does
 * not have is refused. */
static void mdlSetInputPortFrameData(SimStruct *S, int port, int frame) {
    if (port < 0 || port >= ssGetNumInputPorts(S)) {
        snprintf(portError, sizeof portError,
                 "Orrery: cannot set the frame data of input port %d: the block has %d input "
                 "port(s).",
                 port, ssGetNumInputPorts(S));
        ssSetErrorStatus(S, portError);
        return;
    }
    ssSetInputPortFrameData(S, port, frame);
}

static void mdlOutputs(SimStruct *S, int tid) {
    (void)tid;
    const float *in = (const float *)ssGetInputPortSignal(S, 0);
    float *out = (float *)ssGetOutputPortSignal(S, 0);
    custom_block_outputs(in, out);
}

static void mdlTerminate(SimStruct *S) { (void)S; }

static const SsMethods kMethods = {
    .initializeSizes = mdlInitializeSizes,
    .initializeSampleTimes = mdlInitializeSampleTimes,
    .setInputPortDataType = mdlSetInputPortDataType,
    .setOutputPortDataType = mdlSetOutputPortDataType,
    .setDefaultPortDataTypes = mdlSetDefaultPortDataTypes,
    .setInputPortFrameData = mdlSetInputPortFrameData,
    .outputs = mdlOutputs,
    .terminate = mdlTerminate,
};

SS_DEFINE_SFUNCTION("Orrery", kMethods)
