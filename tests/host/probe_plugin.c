/* HostProbe: a plug-in built only for the host tests. Its first dialog parameter names a
 * scenario; its methods exercise the host's array API, MEX services and error paths. */
#include <string.h>

#include "mex.h"
#include "sfun_glue.h"
#include "simstruct.h"

/* pwork slots the tests read after mdlStart. */
enum {
    SLOT_TEMP_MEMORY,
    SLOT_KEPT_MEMORY,
    SLOT_TEMP_ARRAY,
    SLOT_KEPT_ARRAY,
    SLOT_TEXT,
    SLOT_COUNT
};

static char scenario[64];

static int is(const char *name) { return strcmp(scenario, name) == 0; }

static void mdlInitializeSizes(SimStruct *S) {
    ssSetNumSFcnParams(S, ssGetSFcnParamsCount(S));
    scenario[0] = '\0';
    if (ssGetSFcnParamsCount(S) > 0) {
        char *text = mxArrayToString(ssGetSFcnParam(S, 0));
        if (text) {
            strncpy(scenario, text, sizeof scenario - 1);
            mxFree(text);
        }
    }
    if (!ssSetNumInputPorts(S, 1)) return;
    ssSetInputPortWidth(S, 0, 1);
    ssSetInputPortDataType(S, 0, SS_DOUBLE);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    if (!ssSetNumOutputPorts(S, 1)) return;
    ssSetOutputPortWidth(S, 0, 1);
    ssSetOutputPortDataType(S, 0, SS_DOUBLE);
    if (is("multirate")) {
        ssSetNumSampleTimes(S, 2);
    } else {
        ssSetNumSampleTimes(S, 1);
    }
    ssSetNumPWork(S, SLOT_COUNT);
    ssSetSimStateCompliance(S, 3);
    if (is("sizes-error")) ssSetErrorStatus(S, "probe: sizes refused");
}

static void mdlInitializeSampleTimes(SimStruct *S) {
    if (is("multirate")) {
        ssSetSampleTime(S, 0, 0.002);
        ssSetOffsetTime(S, 0, 0.0);
        ssSetSampleTime(S, 1, 0.001);
        ssSetOffsetTime(S, 1, 0.0);
    } else if (is("bad-rate")) {
        ssSetSampleTime(S, 0, 0.0015);
        ssSetOffsetTime(S, 0, 0.0);
    } else {
        ssSetSampleTime(S, 0, SS_INHERITED_SAMPLE_TIME);
        ssSetOffsetTime(S, 0, 0.0);
    }
}

static void mdlStart(SimStruct *S) {
    void **pw = ssGetPWork(S);
    pw[SLOT_TEMP_MEMORY] = mxCalloc(4, 4);
    pw[SLOT_KEPT_MEMORY] = mxCalloc(8, 4);
    mexMakeMemoryPersistent(pw[SLOT_KEPT_MEMORY]);
    pw[SLOT_TEMP_ARRAY] = mxCreateDoubleScalar(7.0);
    mxArray *kept = mxCreateString("kept");
    mexMakeArrayPersistent(kept);
    pw[SLOT_KEPT_ARRAY] = kept;
    pw[SLOT_TEXT] = mxArrayToString(kept); /* not freed by the block: the call's end frees it */
    mexPrintf("probe start %d\n", 42);
    if (is("start-error")) mexErrMsgTxt("probe: start failed");
}

static void mdlOutputs(SimStruct *S, int tid) {
    const double *u = (const double *)ssGetInputPortSignal(S, 0);
    double *y = (double *)ssGetOutputPortSignal(S, 0);
    if (is("multirate")) {
        /* Count the calls per task in the output: tens for task 0, ones for task 1. */
        *y += tid == 0 ? 10.0 : 1.0;
        return;
    }
    *y = 2.0 * u[0];
    if (ssGetT(S) < 0.0015) return;
    if (is("errmsg")) mexErrMsgTxt("probe: outputs failed");
    if (is("status")) ssSetErrorStatus(S, "probe: outputs status");
    if (is("warn")) mexWarnMsgTxt("probe: a warning");
    if (is("callhost") || is("raise")) {
        mxArray *in[1] = {mxCreateDoubleScalar(u[0])};
        mxArray *out[1] = {NULL};
        mxArray *err = mexCallHostWithTrapWithObject(1, out, 1, in,
                                                     is("raise") ? "probe.raise" : "probe.echo");
        if (err) {
            *y = -1.0;
            mxDestroyArray(err); /* a raised error was recorded by the host function */
            return;
        }
        *y = mxGetScalar(out[0]);
        mxDestroyArray(out[0]);
    }
}

static void mdlTerminate(SimStruct *S) {
    void **pw = ssGetPWork(S);
    if (!pw) return;
    mxFree(pw[SLOT_KEPT_MEMORY]);
    mxDestroyArray((mxArray *)pw[SLOT_KEPT_ARRAY]);
    pw[SLOT_KEPT_MEMORY] = NULL;
    pw[SLOT_KEPT_ARRAY] = NULL;
}

static void mdlCleanupRuntimeResources(SimStruct *S) { (void)S; }

static mxArray *mdlGetSimState(SimStruct *S) {
    (void)S;
    return mxCreateDoubleScalar(1.0); /* not a sim-state structure: the host refuses it */
}

/* Restores the timing the way the scenario says: "own-timing" resumes at 0.003 and
 * "off-grid-timing" at 0.0025 whatever the state holds (the block keeps its own time), any
 * other scenario takes the state's tNext and tNextTid. */
static void mdlSetSimState(SimStruct *S, const mxArray *state) {
    if (is("own-timing") || is("off-grid-timing")) {
        ssSetTNext(S, is("own-timing") ? 0.003 : 0.0025);
        ssSetTNextTid(S, 0);
        return;
    }
    ssSetTNext(S, mxGetScalar(mxGetFieldByNumber_700(state, 0, 3)));
    ssSetTNextTid(S, (int)mxGetScalar(mxGetFieldByNumber_700(state, 0, 4)));
}

static const SsMethods kMethods = {
    .initializeSizes = mdlInitializeSizes,
    .initializeSampleTimes = mdlInitializeSampleTimes,
    .start = mdlStart,
    .outputs = mdlOutputs,
    .terminate = mdlTerminate,
    .cleanupRuntimeResources = mdlCleanupRuntimeResources,
    .getSimState = mdlGetSimState,
    .setSimState = mdlSetSimState,
};

SS_DEFINE_SFUNCTION("HostProbe", kMethods)
