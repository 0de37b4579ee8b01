/* S-function glue: the MEX entry's registration call, flag dispatch and command-line call. */
#include "sfun_glue.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Turns each MEX call into a plug-in into a call of one of its methods. ssGlueMexFunction looks at
   the arguments: a host call carries the address of a SimStruct, and anything else goes to
   commandLineCall, which runs the sizes method on a temporary SimStruct and returns the sizes
   vector. For a host call, the sizes flag must come first, because it stores the method table in
   the SimStruct, and dispatch reads the table from there for every other flag. A method missing on
   a host call is reported through the SimStruct's error status, while malformed calls end in
   mexErrMsgTxt, which does not return. */
void ssGlueApiVersion(unsigned int *buildRelease, unsigned int *targetApiVersion) {
    *buildRelease = SS_BUILD_RELEASE;
    *targetApiVersion = SS_TARGET_API_VERSION;
}

/* Indexed by flag, so the order must follow the SS_CALL_* values. A list that is too short still
   compiles and leaves null names at its end. */
static const char *const kMethodNames[SS_CALL_COUNT] = {"mdlInitializeSizes",
                                                        "mdlDerivatives",
                                                        "mdlUpdate",
                                                        "mdlOutputs",
                                                        "mdlGetTimeOfNextVarHit",
                                                        "mdlZeroCrossings",
                                                        "mdlInitializeSampleTimes",
                                                        "mdlInitializeConditions",
                                                        "mdlStart",
                                                        "mdlTerminate",
                                                        "mdlSetWorkWidths",
                                                        "mdlCheckParameters",
                                                        "mdlProcessParameters",
                                                        "mdlSetupRuntimeResources",
                                                        "mdlCleanupRuntimeResources",
                                                        "mdlEnable",
                                                        "mdlDisable",
                                                        "mdlSetDefaultPortDataTypes",
                                                        "mdlSetInputPortDataType",
                                                        "mdlSetOutputPortDataType",
                                                        "mdlSetInputPortFrameData",
                                                        "mdlSetInputPortSampleTime",
                                                        "mdlSetOutputPortSampleTime",
                                                        "mdlGetSimState",
                                                        "mdlSetSimState"};

/* Error texts must outlive the call; one static text per method flag. */
static char missingMethodText[SS_CALL_COUNT][160];

/* Does not check the flag, which indexes both tables: callers must pass 0 to SS_CALL_COUNT - 1. A
   text longer than 159 characters is cut, and a later call for the same flag rewrites the same
   buffer. */
static const char *missingMethod(const char *sfcnName, int flag) {
    snprintf(missingMethodText[flag], sizeof missingMethodText[flag],
             "S-function '%s' does not implement %s (flag %d).", sfcnName, kMethodNames[flag],
             flag);
    return missingMethodText[flag];
}

static int isScalarDouble(const mxArray *a) {
    return a != NULL && mxIsDouble(a) && mxGetNumberOfElements(a) == 1;
}

/* A missing or non-scalar argument reads as 0.0, so a method called without its port or task id
   gets 0 rather than an error. */
static double argScalar(int inputCount, const mxArray *inputs[], int i) {
    return (i < inputCount && isScalarDouble(inputs[i])) ? mxGetScalar(inputs[i]) : 0.0;
}

/* A flag, port or task id given as a double: truncated toward zero, or INT_MIN when it is not a
 * number or lies outside int, where the plain conversion is undefined. The glue refuses only
 * flags outside the method table; a port index or task id, INT_MIN included, reaches the method
 * as it is, and a method that indexes its ports with it checks it against its port count. */
static int toInt(double value) {
    /* The bounds are one beyond int on each side because truncation comes afterwards: 2147483647.5
       passes and gives 2147483647, while 2147483648.0 gives INT_MIN. NaN fails both comparisons
       and so gives INT_MIN too. */
    return (value > (double)INT_MIN - 1.0 && value < (double)INT_MAX + 1.0) ? (int)value : INT_MIN;
}

/* The caller owns the returned array and must either hand it out as an output or destroy it. */
static mxArray *sizesVector(const SimStruct *S) {
    mxArray *v = mxCreateDoubleMatrix(1, SS_SIZES_VECTOR_LENGTH);
    double *d = mxGetPr(v);
    d[SS_SIZE_NUM_CONT_STATES] = S->numContStates;
    d[SS_SIZE_NUM_DISC_STATES] = S->numDiscStates;
    d[SS_SIZE_NUM_OUTPUT_PORTS] = S->numOutputPorts;
    d[SS_SIZE_NUM_INPUT_PORTS] = S->numInputPorts;
    d[SS_SIZE_NUM_SFCN_PARAMS] = S->numSFcnParams;
    d[SS_SIZE_NUM_SAMPLE_TIMES] = S->numSampleTimes;
    d[SS_SIZE_NUM_RWORK] = S->numRWork;
    d[SS_SIZE_NUM_IWORK] = S->numIWork;
    d[SS_SIZE_NUM_PWORK] = S->numPWork;
    d[SS_SIZE_NUM_MODES] = S->numModes;
    d[SS_SIZE_NUM_NONSAMPLED_ZCS] = S->numNonsampledZCs;
    d[SS_SIZE_NUM_DWORK] = S->numDWork;
    d[SS_SIZE_OPTIONS] = (double)S->options;
    d[SS_SIZE_FLAGS] = (double)S->sizeFlags;
    d[SS_SIZE_SFCN_LEVEL] = S->sfcnLevel;
    /* Only the first port of each direction is described. Without ports, these entries keep the 0
       from the zero-filled matrix. */
    if (S->numInputPorts > 0 && S->inputs) {
        d[SS_SIZE_INPUT0_WIDTH] = S->inputs[0].width;
        d[SS_SIZE_INPUT0_DTYPE] = S->inputs[0].dataTypeId;
        d[SS_SIZE_INPUT0_FEEDTHROUGH] = S->inputs[0].directFeedThrough;
    }
    if (S->numOutputPorts > 0 && S->outputs) {
        d[SS_SIZE_OUTPUT0_WIDTH] = S->outputs[0].width;
        d[SS_SIZE_OUTPUT0_DTYPE] = S->outputs[0].dataTypeId;
    }
    return v;
}

/* Runs the method of one flag on a registered block. */
static void dispatch(SimStruct *S, const char *sfcnName, int flag, int outputCount,
                     mxArray *outputs[], int inputCount, const mxArray *inputs[]) {
    const SsMethods *m = &S->methods;
    /* Inputs 0 to 3 are the address, the empty matrix, the layout version and the flag, so method
       arguments start at 4. This is read for every flag; where input 4 is absent or no scalar, the
       value is 0 and the method concerned does not use it. */
    int a = toInt(argScalar(inputCount, inputs, 4));
    int tid = a;
    /* Collects the methods that take nothing but the SimStruct, to be called once after the
       switch. Methods with further arguments are called inside their case and return there, so
       leaving the switch with this still null means that the method is missing. */
    void (*plain)(SimStruct *) = NULL;
    switch (flag) {
        case SS_CALL_DERIVATIVES:
            plain = m->derivatives;
            break;
        case SS_CALL_GET_TIME_OF_NEXT_VAR_HIT:
            plain = m->getTimeOfNextVarHit;
            break;
        case SS_CALL_ZERO_CROSSINGS:
            plain = m->zeroCrossings;
            break;
        case SS_CALL_INITIALIZE_SAMPLE_TIMES:
            plain = m->initializeSampleTimes;
            break;
        case SS_CALL_INITIALIZE_CONDITIONS:
            plain = m->initializeConditions;
            break;
        case SS_CALL_START:
            plain = m->start;
            break;
        case SS_CALL_TERMINATE:
            plain = m->terminate;
            break;
        case SS_CALL_SET_WORK_WIDTHS:
            plain = m->setWorkWidths;
            break;
        case SS_CALL_CHECK_PARAMETERS:
            plain = m->checkParameters;
            break;
        case SS_CALL_PROCESS_PARAMETERS:
            plain = m->processParameters;
            break;
        case SS_CALL_SETUP_RUNTIME_RESOURCES:
            plain = m->setupRuntimeResources;
            break;
        case SS_CALL_CLEANUP_RUNTIME_RESOURCES:
            plain = m->cleanupRuntimeResources;
            break;
        case SS_CALL_ENABLE:
            plain = m->enable;
            break;
        case SS_CALL_DISABLE:
            plain = m->disable;
            break;
        case SS_CALL_SET_DEFAULT_PORT_DATA_TYPES:
            plain = m->setDefaultPortDataTypes;
            break;
        case SS_CALL_OUTPUTS:
            if (m->outputs) {
                m->outputs(S, tid);
                return;
            }
            break;
        case SS_CALL_UPDATE:
            if (m->update) {
                m->update(S, tid);
                return;
            }
            break;
        case SS_CALL_SET_INPUT_PORT_DATA_TYPE:
            if (m->setInputPortDataType) {
                m->setInputPortDataType(S, a, toInt(argScalar(inputCount, inputs, 5)));
                return;
            }
            break;
        case SS_CALL_SET_OUTPUT_PORT_DATA_TYPE:
            if (m->setOutputPortDataType) {
                m->setOutputPortDataType(S, a, toInt(argScalar(inputCount, inputs, 5)));
                return;
            }
            break;
        case SS_CALL_SET_INPUT_PORT_FRAME_DATA:
            if (m->setInputPortFrameData) {
                m->setInputPortFrameData(S, a, toInt(argScalar(inputCount, inputs, 5)));
                return;
            }
            break;
        /* The last two arguments stay doubles instead of going through toInt, so a fractional
           value such as 0.1 arrives unchanged. */
        case SS_CALL_SET_INPUT_PORT_SAMPLE_TIME:
            if (m->setInputPortSampleTime) {
                m->setInputPortSampleTime(S, a, argScalar(inputCount, inputs, 5),
                                          argScalar(inputCount, inputs, 6));
                return;
            }
            break;
        case SS_CALL_SET_OUTPUT_PORT_SAMPLE_TIME:
            if (m->setOutputPortSampleTime) {
                m->setOutputPortSampleTime(S, a, argScalar(inputCount, inputs, 5),
                                           argScalar(inputCount, inputs, 6));
                return;
            }
            break;
        case SS_CALL_GET_SIM_STATE:
            if (m->getSimState) {
                /* The method runs even if no output was requested; its array is then destroyed
                   here. */
                mxArray *state = m->getSimState(S);
                if (outputCount > 0)
                    outputs[0] = state;
                else
                    mxDestroyArray(state);
                return;
            }
            break;
        case SS_CALL_SET_SIM_STATE:
            if (m->setSimState) {
                /* The array remains the caller's. The method gets null when the host passed no
                   state. */
                m->setSimState(S, inputCount > 4 ? inputs[4] : NULL);
                return;
            }
            break;
        default:
            break;
    }
    if (plain) {
        plain(S);
        return;
    }
    /* Reported through the SimStruct instead of mexErrMsgTxt, so the call returns normally and the
       host finds the error there. */
    ssSetErrorStatus(S, missingMethod(sfcnName, flag));
}

/* ---- Command-line sizes call: a SimStruct of the glue's own, sizes-only. ---- */

static int glueSetNumPorts(SsPortInfo **ports, int *count, int n) {
    /* Refused before anything is freed, so the earlier ports and count stay. Zero is accepted and
       leaves a null array. */
    if (n < 0) return 0;
    /* The sizes method may set the count more than once; each call drops the earlier ports with
       their settings. On the first call the pointer is null, which free ignores. */
    free(*ports);
    *ports = n > 0 ? (SsPortInfo *)calloc((size_t)n, sizeof(SsPortInfo)) : NULL;
    if (n > 0 && *ports == NULL) return 0;
    /* A port whose type the plug-in never sets is therefore reported as SS_DOUBLE in the sizes
       vector. */
    for (int i = 0; i < n; ++i) {
        (*ports)[i].dataTypeId = SS_DOUBLE;
        (*ports)[i].sampleTimeIndex = -1;
    }
    *count = n;
    return 1;
}
static int glueSetNumInputPorts(SimStruct *S, int n) {
    return glueSetNumPorts(&S->inputs, &S->numInputPorts, n);
}
static int glueSetNumOutputPorts(SimStruct *S, int n) {
    return glueSetNumPorts(&S->outputs, &S->numOutputPorts, n);
}
/* Works only after the port count has been set, since a port outside the current count is refused
   with 0. */
static int glueSetDims(SsPortInfo *ports, int count, int port, const SsDimsInfo *d) {
    if (port < 0 || port >= count || d == NULL) return 0;
    ports[port].width = d->width;
    ports[port].numDims = d->numDims;
    /* At most two sizes are copied, while numDims keeps the full number: with numDims 3, the third
       size is not stored. */
    for (int i = 0; i < d->numDims && i < 2; ++i) ports[port].dims[i] = d->dims[i];
    return 1;
}
static int glueSetInputDims(SimStruct *S, int p, const SsDimsInfo *d) {
    return glueSetDims(S->inputs, S->numInputPorts, p, d);
}
static int glueSetOutputDims(SimStruct *S, int p, const SsDimsInfo *d) {
    return glueSetDims(S->outputs, S->numOutputPorts, p, d);
}

static void commandLineCall(const char *sfcnName, const SsMethods *methods, int outputCount,
                            mxArray *outputs[], int inputCount, const mxArray *inputs[]) {
    int flag = toInt(argScalar(inputCount, inputs, 3));
    if (flag != SS_CALL_INITIALIZE_SIZES) {
        mexErrMsgTxt("Only the sizes call (flag 0) can be made from the command line.");
    }
    /* Gives the SimStruct arrays to point at during the sizes method. They hold eight entries each
       and, being static, keep their contents between calls. */
    static double sampleTimes[8], offsetTimes[8];
    static int taskIds[8];
    static bool hits[8];
    SsModelInfo info;
    memset(&info, 0, sizeof info);
    info.mode = SS_MODE_SIZES_ONLY;
    SimStruct s;
    memset(&s, 0, sizeof s);
    s.sfcnName = sfcnName;
    s.path = sfcnName;
    s.modelName = sfcnName;
    s.mdlInfo = &info;
    /* The two structures point at each other and both live on the stack, so no pointer to them may
       be kept after this call. */
    info.root = &s;
    /* These four functions take the simulator's place for port set-up and write into the local
       SimStruct. All other entries stay null from the memset. */
    s.entries.setNumInputPorts = glueSetNumInputPorts;
    s.entries.setNumOutputPorts = glueSetNumOutputPorts;
    s.entries.setInputPortDimensionInfo = glueSetInputDims;
    s.entries.setOutputPortDimensionInfo = glueSetOutputDims;
    /* Parameters follow t, x, u and flag: with six inputs the count is 2, and they are inputs 4
       and 5. */
    s.sfcnParamsCount = inputCount > 4 ? inputCount - 4 : 0;
    s.sfcnParams = inputCount > 4 ? inputs + 4 : NULL;
    s.sampleTimes = sampleTimes;
    s.offsetTimes = offsetTimes;
    s.sampleTimeTaskIds = taskIds;
    s.sampleHits = hits;
    s.methods = *methods;
    /* Checked before the method can allocate ports, so nothing needs freeing when the error ends
       the call. */
    if (methods->initializeSizes == NULL) {
        mexErrMsgTxt(missingMethod(sfcnName, SS_CALL_INITIALIZE_SIZES));
    }
    methods->initializeSizes(&s);
    /* Added after the method has run, so that a method assigning the options as a whole cannot
       clear it. */
    s.options |= SS_OPTION_GLUE_BIT;
    /* Must come before the ports are freed, because it reads the first input and output port. */
    mxArray *sizes = sizesVector(&s);
    /* The ports come from calloc, which the host does not clean up, so they are freed before the
       error check below, where mexErrMsgTxt would leave the function. */
    free(s.inputs);
    free(s.outputs);
    if (s.errorStatus) {
        mxDestroyArray(sizes);
        mexErrMsgTxt(s.errorStatus);
    }
    if (outputCount > 0)
        outputs[0] = sizes;
    else
        mxDestroyArray(sizes);
}

void ssGlueMexFunction(const char *sfcnName, const SsMethods *methods, int outputCount,
                       mxArray *outputs[], int inputCount, const mxArray *inputs[]) {
    /* The host's calls carry (SimStruct address, [], layout version, flag, method
     * arguments...); anything else is a command-line call (t, x, u, flag, parameters...). */
    int isHostCall = inputCount >= 4 && isScalarDouble(inputs[0]) && mxIsEmpty(inputs[1]) &&
                     isScalarDouble(inputs[2]) && mxGetScalar(inputs[2]) == SS_LAYOUT_VERSION &&
                     isScalarDouble(inputs[3]);
    if (!isHostCall) {
        if (inputCount < 4) {
            mexErrMsgTxt(
                "Usage: S-function called with fewer than four arguments (t, x, u, flag).");
        }
        commandLineCall(sfcnName, methods, outputCount, outputs, inputCount, inputs);
        return;
    }
    SimStruct *S = NULL;
    /* The double carries the pointer's bytes, not its numeric value, so they are copied; a
       conversion to integer would give a different address. */
    memcpy(&S, mxGetPr(inputs[0]), sizeof S);
    int flag = toInt(mxGetScalar(inputs[3]));
    if (S == NULL) mexErrMsgTxt("S-function called with a null SimStruct.");
    /* Protects the flag-indexed tables in missingMethod. A flag that toInt could not convert is
       INT_MIN and is refused here as negative. */
    if (flag < 0 || flag >= SS_CALL_COUNT) {
        mexErrMsgTxt("S-function called with an unknown flag.");
    }
    if (flag != SS_CALL_INITIALIZE_SIZES) {
        dispatch(S, sfcnName, flag, outputCount, outputs, inputCount, inputs);
        return;
    }
    /* Checked only on the sizes call, before the method table is stored, so a block naming another
       S-function never receives these methods. */
    if (S->sfcnName == NULL || strcmp(S->sfcnName, sfcnName) != 0) {
        static char text[256];
        snprintf(text, sizeof text,
                 "S-function name mismatch: the block names '%s' but this plug-in is '%s'.",
                 S->sfcnName ? S->sfcnName : "(none)", sfcnName);
        mexErrMsgTxt(text);
    }
    /* A copy, which later calls with other flags use through dispatch. */
    S->methods = *methods;
    if (methods->initializeSizes == NULL) {
        ssSetErrorStatus(S, missingMethod(sfcnName, SS_CALL_INITIALIZE_SIZES));
        return;
    }
    methods->initializeSizes(S);
    S->options |= SS_OPTION_GLUE_BIT;
    /* Built only on request, so there is no array to destroy otherwise. */
    if (outputCount > 0) outputs[0] = sizesVector(S);
}
