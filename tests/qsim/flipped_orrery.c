/* A deliberately wrong custom-code block for the tests: registered as Orrery like the real one,
 * it computes the model's output but flips the lowest bit of the result for the one input 1.0f.
 * Loaded in place of the real plug-in (through --plugin-dir), it must make verify and sweep
 * report exactly that input. */
#include <stdint.h>
#include <string.h>

#include "Quillet.h"
#include "sfun_glue.h"
#include "simstruct.h"

#define FLIPPED_INPUT_BITS 0x3F800000u /* 1.0f */

static void mdlInitializeSizes(SimStruct *S) {
    ssSetNumSFcnParams(S, 0);
    if (ssGetSFcnParamsCount(S) != 0) return;
    ssSetNumContStates(S, 0);
    ssSetNumDiscStates(S, 0);
    if (!ssSetNumInputPorts(S, 1)) return;
    ssSetInputPortWidth(S, 0, 1);
    ssSetInputPortDataType(S, 0, SS_SINGLE);
    ssSetInputPortComplexSignal(S, 0, 0);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    ssSetInputPortRequiredContiguous(S, 0, 1);
    if (!ssSetNumOutputPorts(S, 1)) return;
    ssSetOutputPortWidth(S, 0, 1);
    ssSetOutputPortDataType(S, 0, SS_SINGLE);
    ssSetOutputPortComplexSignal(S, 0, 0);
    ssSetNumSampleTimes(S, 1);
    ssSetOptions(S, 0x20080002u);
}

static void mdlInitializeSampleTimes(SimStruct *S) {
    ssSetSampleTime(S, 0, SS_INHERITED_SAMPLE_TIME);
    ssSetOffsetTime(S, 0, 0.0);
}

static void mdlOutputs(SimStruct *S, int tid) {
    (void)tid;
    const float *in = (const float *)ssGetInputPortSignal(S, 0);
    float *out = (float *)ssGetOutputPortSignal(S, 0);
    uint32_t in_bits, out_bits;
    memcpy(&in_bits, in, sizeof in_bits);
    *out = custom_output_fcn(*in);
    if (in_bits == FLIPPED_INPUT_BITS) {
        memcpy(&out_bits, out, sizeof out_bits);
        out_bits ^= 1u;
        memcpy(out, &out_bits, sizeof out_bits);
    }
}

static void mdlTerminate(SimStruct *S) { (void)S; }

static const SsMethods kMethods = {
    .initializeSizes = mdlInitializeSizes,
    .initializeSampleTimes = mdlInitializeSampleTimes,
    .outputs = mdlOutputs,
    .terminate = mdlTerminate,
};

SS_DEFINE_SFUNCTION("Orrery", kMethods)
