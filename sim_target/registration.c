/* mdlInitializeSizes and mdlSetWorkWidths of Quillet_msf.
 *
 * Every host call goes through ssCallGenericFcn, which answers 0 when the simulator gave no
 * generic host function; answers that do not stop registration are deliberately ignored. */
#include "registration.h"

#include <stdbool.h>
#include <stdint.h>

#include "generic_ops.h"
#include "model_instance.h"
#include "nonfinite.h"
#include "sim_state.h"
#include "slmr.h"
#include "symbol_list.h"

static const char kModelName[] = "Quillet";

/* The generic host function takes untyped, writable data; the texts and tables handed to it are
 * only read by the simulator. */
static void *data(const void *p) { return (void *)(uintptr_t)p; }

static int hostCall(SimStruct *S, int operation, int intArg, const void *d) {
    return ssCallGenericFcn(S, operation, intArg, data(d));
}

static int hostCallByte(SimStruct *S, int operation, uint8_t value) {
    return hostCall(S, operation, 0, &value);
}

static int hostCallDouble(SimStruct *S, int operation, int intArg, double value) {
    return hostCall(S, operation, intArg, &value);
}

/* The configuration values the simulator checks against the parent model. Answers false when
 * the simulator refused one that must be accepted. */
static bool configureModel(SimStruct *S) {
    const uint8_t one = 1;

    hostCall(S, HOST_OP_CONFIG_113, 2, NULL);
    hostCall(S, HOST_OP_CONFIG_261, 0, NULL);
    if (!hostCallDouble(S, HOST_OP_CONFIG_91, -1, 1.0)) return false;
    if (!hostCallDouble(S, HOST_OP_START_TIME, -1, 0.0)) return false;
    if (!hostCallDouble(S, HOST_OP_STOP_TIME, -1, 10.0)) return false;
    if (!hostCall(S, HOST_OP_HARDWARE_SETTINGS, HOST_HARDWARE_SETTINGS_COUNT,
                  hostHardwareSettings()))
        return false;
    if (!hostCall(S, HOST_OP_CONFIG_294, 0, "")) return false;
    slmrSetDataDictionarySet(S, "");
    slmrSetHasSignalLogging(S, false);
    if (!hostCall(S, HOST_OP_TWO_VALUE_SETTINGS, HOST_TWO_VALUE_SETTINGS_COUNT,
                  hostTwoValueSettings()))
        return false;
    slmrSetIsInlineParamsOn(S, true);
    if (!hostCall(S, HOST_OP_CONFIG_244, 0, NULL)) return false;
    if (!hostCall(S, HOST_OP_CONFIG_67, 0, &one)) return false;
    if (!hostCall(S, HOST_OP_SOLVER_NAME, 0, "FixedStepDiscrete")) return false;
    if (!hostCall(S, HOST_OP_CONFIG_39, 1, NULL)) return false;
    if (!hostCallDouble(S, HOST_OP_FIXED_STEP_SIZE, 0, QUILLET_MSF_SAMPLE_TIME)) return false;
    hostCall(S, HOST_OP_CONFIG_260, 2, NULL);
    return true;
}

/* Asks the simulator for a port's identifier; false when it answers -10. */
static bool requestPortIdentifier(SimStruct *S, int port, int32_t *identifier) {
    /* Stays 0 when the simulator does not fill it: only an explicit -10 refuses. */
    *identifier = 0;
    SsDataTypeIdQuery request = {"", identifier};
    hostCall(S, HOST_OP_DATA_TYPE_ID_BY_NAME, port, &request);
    return *identifier != SS_INVALID_DTYPE_ID;
}

static bool registerInputPort(SimStruct *S, bool sizesOnly) {
    static const int kDims[1] = {1};
    const SsDimsInfo dims = {1, 1, kDims};
    const int32_t zero = 0;

    if (!ssSetNumInputPorts(S, 1)) return false;
    if (!ssSetInputPortDimensionInfo(S, 0, &dims)) return false;
    hostCall(S, HOST_OP_INPUT_PORT_SETTING, 0, &zero);
    ssSetInputPortFrameData(S, 0, SS_FRAME_NO);
    if (!sizesOnly) {
        ssSetInputPortDataType(S, 0, SS_SINGLE);
        int32_t identifier;
        if (!requestPortIdentifier(S, 0, &identifier)) return false;
        S->inputs[0].identifier = identifier;
    }
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    ssSetInputPortRequiredContiguous(S, 0, 1);
    ssSetPortAttrField(&S->inputs[0], 1, 2, 0u); /* reuse/optimisation: none */
    ssSetPortAttrField(&S->inputs[0], 0, 1, 0u);
    ssSetInputPortSampleTime(S, 0, QUILLET_MSF_SAMPLE_TIME);
    ssSetInputPortOffsetTime(S, 0, 0.0);
    return true;
}

static bool registerOutputPort(SimStruct *S, bool sizesOnly) {
    static const int kDims[1] = {1};
    const SsDimsInfo dims = {1, 1, kDims};
    const int32_t zero = 0;
    const uint8_t threeZeros[3] = {0, 0, 0};

    if (!ssSetNumOutputPorts(S, 1)) return false;
    if (!ssSetOutputPortDimensionInfo(S, 0, &dims)) return false;
    hostCall(S, HOST_OP_OUTPUT_PORT_SETTING, 0, &zero);
    ssSetOutputPortFrameData(S, 0, SS_FRAME_NO);
    if (!sizesOnly) {
        ssSetOutputPortDataType(S, 0, SS_SINGLE);
        int32_t identifier;
        if (!requestPortIdentifier(S, 0, &identifier)) return false;
        S->outputs[0].identifier = identifier;
    }
    ssSetOutputPortSampleTime(S, 0, QUILLET_MSF_SAMPLE_TIME);
    ssSetOutputPortOffsetTime(S, 0, 0.0);
    hostCallByte(S, HOST_OP_OUTPUT_141, 0);
    ssSetPortAttrField(&S->outputs[0], 8, 2, 2u);
    hostCall(S, HOST_OP_OUTPUT_142, 0, threeZeros);
    hostCallByte(S, HOST_OP_OUTPUT_158, 0);
    slmrModelRefSetOutputPortDrivenByNonCondExecChart(S, 0, false);
    slmrModelRefSetOutputPortDrivenByResetITVS(S, 0, false);
    ssSetPortAttrField(&S->outputs[0], 0, 2, 0u); /* reuse/optimisation: none */
    return true;
}

/* Registers DWork 0 as the model instance. False when the simulator refused its data type. The
 * data type comes only from the generic host function: without one, or without a DWork entry,
 * or when the count is refused, no DWork is registered and registration goes on; the missing
 * instance storage is reported by mdlSetupRuntimeResources. */
static bool registerInstanceStorage(SimStruct *S, bool hasHost) {
    if (!hasHost || !ssHasDWorkEntry(S) || !ssSetNumDWork(S, 1)) return true;
    /* Stays -10 when the simulator does not fill it, so no type is sized without an id. */
    int32_t dataTypeId = SS_INVALID_DTYPE_ID;
    hostCall(S, HOST_OP_NEW_DATA_TYPE_ID, 0, &dataTypeId);
    if (dataTypeId == SS_INVALID_DTYPE_ID) return false;
    if (!ssSetDataTypeSize(S, dataTypeId, (int)sizeof(ModelInstance))) return false;
    ssSetDWorkDataType(S, 0, dataTypeId);
    ssSetDWorkWidth(S, 0, 1);
    return true;
}

void mdlInitializeSizes(SimStruct *S) {
    const bool hasHost = ssGetGenericFcn(S) != NULL;
    const bool sizesOnly = ssGetSimMode(S) == SS_MODE_SIZES_ONLY;
    const bool hasExtension = ssGetExtension(S) != NULL;
    const char *noLoggedStates[2] = {"", NULL};
    const char *modelNames[2] = {kModelName, kModelName};

    ssSetNumSFcnParams(S, 0);
    ssFxpSetU32BitRegionCompliant(S, 1);
    initNonFinite(sizeof(double));
    if (hasHost && !configureModel(S)) return;
    slmrSetModelRefMaxFreqHz(S, -1.0);
    slmrSetModelRefAutoSolverStatusFlags(S, 323);
    ssSetSFcnLevel(S, 2);
    ssSetNumContStates(S, 0);
    ssSetNumDiscStates(S, 0);
    slmrSetHasNonBuiltinLoggedState(S, 0, noLoggedStates);
    hostCall(S, HOST_OP_CONFIG_302, 1, NULL);
    slmrInitializeIOPortDataVectors(S, 1, 1);

    if (!registerInputPort(S, sizesOnly)) return;
    if (!registerOutputPort(S, sizesOnly)) return;
    slmrModelRefSetHasStatesModifiedInOutputUpdate(S, false);
    slmrModelRefSetHasDescExpFcnMdl(S, false);

    hostCallDouble(S, HOST_OP_FIRST_RANGE_MIN, 0, minusInfDouble);
    hostCallDouble(S, HOST_OP_FIRST_RANGE_MAX, 0, infDouble);
    hostCallDouble(S, HOST_OP_SECOND_RANGE_MIN, 0, minusInfDouble);
    hostCallDouble(S, HOST_OP_SECOND_RANGE_MAX, 0, infDouble);

    ssSetSimStateCompliance(S, QUILLET_MSF_SIM_STATE_COMPLIANCE);
    mr_Quillet_RegisterSimStateChecksum(S);

    hostCall(S, HOST_OP_BLOCK_42, 0, "");
    hostCall(S, HOST_OP_BLOCK_246, 2, NULL);
    slmrSetModelRefLoggingSaveFormat(S, 2);
    ssSetNumSampleTimes(S, -1);
    hostCall(S, HOST_OP_BLOCK_323, 1, NULL);
    ssSetNumRWork(S, 0);
    ssSetNumIWork(S, 0);
    ssSetNumPWork(S, 0);
    ssSetNumModes(S, 0);

    ssSetPortAttrField(&S->outputs[0], 12, 1, 0u);
    ssSetPortAttrField(&S->outputs[0], 15, 1, 0u);
    ssSetPortAttrField(&S->inputs[0], 9, 1, 1u);
    ssSetSizeFlagsField(S, 11, 2, 2u);
    hostCall(S, HOST_OP_BLOCK_84, 1, NULL);
    hostCallByte(S, HOST_OP_BLOCK_143, 1);
    hostCall(S, HOST_OP_BLOCK_229, 0, NULL);
    ssSetSizeFlagsField(S, 17, 2, 1u);

    if (hasExtension) hostCallByte(S, HOST_OP_EXT_197, 0);
    hostCall(S, HOST_OP_MULTI_INSTANCE_DIAGNOSTIC, 0, multiInstanceDiagnostic);
    if (hasExtension) {
        hostCallByte(S, HOST_OP_EXT_207, 0);
        hostCallByte(S, HOST_OP_EXT_217, 0);
    }
    hostCallByte(S, HOST_OP_BLOCK_250, 0);
    hostCall(S, HOST_OP_BLOCK_296, 0, NULL);
    hostCall(S, HOST_OP_BLOCK_326, -1, NULL);

    ssSetOptions(S, QUILLET_MSF_OPTIONS);

    if (hasHost) {
        if (!hostCall(S, HOST_OP_MODEL_NAMES, 1, modelNames)) return;
        if (!sizesOnly) {
            const HostSymbolListRecord symbols = {kModelName, symbolList, SYMBOL_LIST_LENGTH};
            if (!hostCall(S, HOST_OP_SYMBOL_LIST, 0, &symbols)) return;
        }
    }
    if (!registerInstanceStorage(S, hasHost)) return;

    slmrSetDataTypeOverrideSettings(S, 0, 0);
    slmrSetRemoveDisableFunc(S, false);
    slmrSetRemoveResetFunc(S, true);
    hostCall(S, HOST_OP_VERSION_TEXT, 0, "8.8");
    hostCall(S, HOST_OP_BLOCK_252, 0, NULL);
}

void mdlSetWorkWidths(SimStruct *S) {
    if (ssGetGenericFcn(S) == NULL) return;
    const char *firstList[1] = {""};
    const char *secondList[1] = {""};
    hostCall(S, HOST_OP_WORK_148, 1, NULL);
    if (!hostCall(S, HOST_OP_WORK_74, 0, firstList)) return;
    hostCall(S, HOST_OP_WORK_73, 0, secondList);
}
