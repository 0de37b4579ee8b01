/* mdlInitializeSizes of the SIL block: the in-the-loop release check and everything the block
 * registers with the simulator (ports, sample times, solver settings, work vectors, methods).
 * Nothing is allocated here, so a refusal only sets the error status and returns. */
#include <math.h>
#include <string.h>

#include "generic_ops.h"
#include "sil_block_internal.h"
#include "slmr.h"

#define BLOCK_RELEASE "6.11 (R2016b)_12"
#define BLOCK_SAMPLE_TIME 0.001

static const char kVersionQueryFailed[] =
    "Failed to determine the installed In-the-Loop version for comparison against the "
    "In-the-Loop s-function version (release " BLOCK_RELEASE
    "). To avoid this error, remove "
    "the In-the-Loop s-function from your host search path (e.g. delete it or move to a clean "
    "working directory).";
static const char kVersionIncompatible[] =
    "The In-the-Loop s-function is incompatible with the installed In-the-Loop version (see "
    "the installed In-the-Loop release); it was generated for release " BLOCK_RELEASE
    ". To "
    "avoid this error, remove the In-the-Loop s-function from your host search path (e.g. "
    "delete it or move to a clean working directory)";

/* The unbounded range values of the ports, set during set-up. */
static double blockPosInf;
static double blockNegInf;

/* Data handed to the generic host function; the host reads it during the call only, but
 * static storage keeps every pointer valid regardless. */
static uint8_t kThreeZeroBytes[3];
static uint8_t kZeroRecord[64];
static const char *const kModelNameTable[1][2] = {{BLOCK_MODEL_NAME, BLOCK_MODEL_NAME}};

/* One generic host call whose answer is not examined. */
static void hostSetting(SimStruct *S, int operation, int intArg, const void *data) {
    if (ssGetGenericFcn(S)) (void)ssCallGenericFcn(S, operation, intArg, (void *)data);
}

/* One generic host call whose refusal (answer 0) stops the set-up. */
static bool hostSettingChecked(SimStruct *S, int operation, int intArg, const void *data) {
    if (!ssGetGenericFcn(S)) return true;
    return ssCallGenericFcn(S, operation, intArg, (void *)data) != 0;
}

/* Asks the host for the data type id under the empty name; the id is kept in the port's
 * record. False when the host has no valid type. */
static bool queryPortDataTypeId(SimStruct *S, SsPortInfo *port) {
    if (!ssGetGenericFcn(S)) return true;
    SsDataTypeIdQuery query = {"", &port->identifier};
    (void)ssCallGenericFcn(S, HOST_OP_DATA_TYPE_ID_BY_NAME, 0, &query);
    return port->identifier != SS_INVALID_DTYPE_ID;
}

/* The installed in-the-loop release must be exactly this block's release. */
static bool checkRelease(SimStruct *S) {
    mxArray *outputs[1] = {NULL};
    mxArray *error = mexCallHostWithTrapWithObject(1, outputs, 0, NULL,
                                                   xilHostFunctionName(XIL_HOST_PIL_VERSION));
    if (error != NULL) {
        mxDestroyArray(error);
        mxDestroyArray(outputs[0]);
        ssSetErrorStatus(S, kVersionQueryFailed);
        return false;
    }
    if (mxIsEmpty(outputs[0])) {
        mxDestroyArray(outputs[0]);
        ssSetErrorStatus(S, "xil.pil.getPILVersion returned empty!");
        return false;
    }
    char *installed = mxArrayToString(outputs[0]);
    mxDestroyArray(outputs[0]);
    if (installed == NULL) {
        ssSetErrorStatus(S, "Failed to determine installed In-the-Loop version.");
        return false;
    }
    /* Over the terminating NUL too, so a longer text with this prefix does not match; strncmp
     * stops at a shorter text's end instead of reading past it. */
    bool match = strncmp(installed, BLOCK_RELEASE, sizeof BLOCK_RELEASE) == 0;
    mxFree(installed);
    if (!match) {
        ssSetErrorStatus(S, kVersionIncompatible);
        return false;
    }
    return true;
}

/* Rows 2 to 13 of the settings: hardware, solver and step; a refusal stops the set-up. */
static bool registerSolverSettings(SimStruct *S) {
    static const double one = 1.0, zero = 0.0, ten = 10.0, step = BLOCK_SAMPLE_TIME;
    static const uint8_t byteOne = 1;
    hostSetting(S, HOST_OP_CONFIG_113, 2, NULL);
    return hostSettingChecked(S, HOST_OP_CONFIG_91, -1, &one) &&
           hostSettingChecked(S, HOST_OP_START_TIME, -1, &zero) &&
           hostSettingChecked(S, HOST_OP_STOP_TIME, -1, &ten) &&
           hostSettingChecked(S, HOST_OP_HARDWARE_SETTINGS, HOST_HARDWARE_SETTINGS_COUNT,
                              hostHardwareSettings()) &&
           hostSettingChecked(S, HOST_OP_TWO_VALUE_SETTINGS, HOST_TWO_VALUE_SETTINGS_COUNT,
                              hostTwoValueSettings()) &&
           hostSettingChecked(S, HOST_OP_CONFIG_244, 0, NULL) &&
           hostSettingChecked(S, HOST_OP_SOLVER_NAME, 0, "FixedStepDiscrete") &&
           hostSettingChecked(S, HOST_OP_FIXED_STEP_SIZE, 0, &step) &&
           hostSettingChecked(S, HOST_OP_CONFIG_67, 2, &byteOne) &&
           hostSettingChecked(S, HOST_OP_CONFIG_39, 1, NULL) &&
           hostSettingChecked(S, HOST_OP_CONFIG_294, 0, "");
}

/* One input and one output port of one single each, at 0.001 s. */
static bool registerPorts(SimStruct *S) {
    static const int32_t inputPort = 0, outputPort = 0;
    bool sizesOnly = ssGetSimMode(S) == SS_MODE_SIZES_ONLY;

    if (!ssSetNumInputPorts(S, 1) || !ssSetNumOutputPorts(S, 1)) return false;
    slmrInitializeIOPortDataVectors(S, 1, 1);

    ssSetInputPortWidth(S, 0, 1);
    hostSetting(S, HOST_OP_INPUT_PORT_SETTING, 0, &inputPort);
    if (!sizesOnly) {
        ssSetInputPortDataType(S, 0, SS_SINGLE);
        if (!queryPortDataTypeId(S, &S->inputs[0])) return false;
    }
    ssSetInputPortComplexSignal(S, 0, 0);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    ssSetInputPortRequiredContiguous(S, 0, 1);
    ssSetInputPortSampleTime(S, 0, BLOCK_SAMPLE_TIME);
    ssSetInputPortOffsetTime(S, 0, 0.0);

    ssSetOutputPortWidth(S, 0, 1);
    hostSetting(S, HOST_OP_OUTPUT_PORT_SETTING, 0, &outputPort);
    if (!sizesOnly) {
        ssSetOutputPortDataType(S, 0, SS_SINGLE);
        if (!queryPortDataTypeId(S, &S->outputs[0])) return false;
    }
    ssSetOutputPortComplexSignal(S, 0, 0);
    ssSetOutputPortSampleTime(S, 0, BLOCK_SAMPLE_TIME);
    ssSetOutputPortOffsetTime(S, 0, 0.0);
    return true;
}

/* Model-reference settings, range values and the rest of rows 19 to 34. */
static void registerModelReferenceSettings(SimStruct *S) {
    static const uint8_t byteZero = 0, byteOne = 1;
    hostSetting(S, HOST_OP_OUTPUT_142, 0, kThreeZeroBytes);
    slmrModelRefSetOutputPortDrivenByNonCondExecChart(S, 0, 0);
    slmrModelRefSetOutputPortDrivenByResetITVS(S, 0, 0);
    slmrModelRefSetHasStatesModifiedInOutputUpdate(S, 0);
    slmrModelRefSetHasDescExpFcnMdl(S, 0);
    hostSetting(S, HOST_OP_FIRST_RANGE_MIN, 0, &blockNegInf);
    hostSetting(S, HOST_OP_FIRST_RANGE_MAX, 0, &blockPosInf);
    hostSetting(S, HOST_OP_SECOND_RANGE_MIN, 0, &blockNegInf);
    hostSetting(S, HOST_OP_SECOND_RANGE_MAX, 0, &blockPosInf);
    slmrSetModelRefLoggingSaveFormat(S, 2);
    hostSetting(S, HOST_OP_BLOCK_246, 2, NULL);
    hostSetting(S, HOST_OP_BLOCK_229, 0, NULL);
    hostSetting(S, HOST_OP_BLOCK_296, 0, NULL);
    hostSetting(S, HOST_OP_BLOCK_326, -1, NULL);
    hostSetting(S, HOST_OP_BLOCK_323, 1, NULL);
    hostSetting(S, HOST_OP_BLOCK_42, 0, kZeroRecord);
    hostSetting(S, HOST_OP_OUTPUT_158, 0, &byteZero);
    hostSetting(S, HOST_OP_BLOCK_143, 0, &byteOne);
    hostSetting(S, HOST_OP_BLOCK_252, 0, NULL);
    hostSetting(S, HOST_OP_BLOCK_84, 1, NULL);
    hostSetting(S, HOST_OP_MODEL_NAMES, 1, kModelNameTable);
}

void blockInitializeSizes(SimStruct *S) {
    ssSetNumSFcnParams(S, 0);
    if (ssGetSFcnParamsCount(S) != 0 || ssGetErrorStatus(S) != NULL) return;
    ssSetNumContStates(S, 0);
    ssSetNumDiscStates(S, 0);

    ssSetSimStateCompliance(S, 4);
    hostSetting(S, HOST_OP_CONFIG_122, 1, NULL);
    ssFxpSetU32BitRegionCompliant(S, 1);

    if (!checkRelease(S)) return;
    blockPosInf = INFINITY;
    blockNegInf = -INFINITY;

    if (!registerSolverSettings(S)) return;

    slmrSetIsInlineParamsOn(S, 1);
    slmrSetDataDictionarySet(S, "");
    hostSetting(S, HOST_OP_CONFIG_260, 2, NULL);
    if (!registerPorts(S)) return;
    registerModelReferenceSettings(S);

    ssSetNumSampleTimes(S, -1);
    ssSetSizeFlagsField(S, 11, 2, 2);
    ssSetOptions(S, 0x40200020u);
    slmrRegisterSystemInitializeMethod(S, blockSystemInitialize);
    slmrRegisterSystemResetMethod(S, blockSystemReset);
    ssSetSizeFlagsField(S, 17, 2, 1);
    ssSetNumPWork(S, BLOCK_NUM_PWORK);
    ssSetNumRWork(S, 0);
    ssSetNumIWork(S, 0);
    ssSetNumModes(S, 0);
    ssSetNumNonsampledZCs(S, 0);
}
