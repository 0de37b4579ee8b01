/* End of a SIL simulation (mdlTerminate, mdlCleanupRuntimeResources): the terminate and
 * shutdown commands, the stop hook and the release of every slot, in a fixed order. Each step
 * empties its slot, so a second run finds nothing to do. Also the system reset method, which
 * the SIL block refuses. */
#include "sil_block_internal.h"

/* Sub-modes of mode 2 in which the block leaves everything as it is. */
static bool isUntouchedMode(const SimStruct *S) {
    int subMode = ssGetSimSubMode(S);
    return ssGetSimMode(S) == SS_MODE_SUBMODES && (subMode == 1 || subMode == 3 || subMode == 4);
}

/* Command 4 and its response, then the one-byte command 10 (the application ends without
 * answering it). A failure in the terminate exchange skips the shutdown command. */
static void stopApplication(SimStruct *S) {
    if (!blockRunCommand(S, CMD_TERMINATE, EXCHANGE_COMMON)) return;
    XilIOBufferHandle *ioBuffer = (XilIOBufferHandle *)blockSlot(S, SLOT_IO_BUFFER);
    void *service = blockSlot(S, SLOT_XIL_SERVICE);
    if (ioBuffer == NULL || service == NULL) return;
    if (xilHostAppSvcGrowIOBuffer(service, ioBuffer, CMD_SHUTDOWN_SIZE, 0) != 1 ||
        ioBuffer->buffer == NULL) {
        return;
    }
    ioBuffer->buffer[0] = CMD_SHUTDOWN;
    (void)blockSendCommand(S, ioBuffer, CMD_SHUTDOWN_SIZE);
}

void blockTerminate(SimStruct *S) {
    if (isUntouchedMode(S)) return;
    if (ssGetPWork(S) == NULL) return;
    const int32_t *started = (const int32_t *)blockSlot(S, SLOT_IS_XIL_APPLICATION_STARTED);
    const int32_t *commError = (const int32_t *)blockSlot(S, SLOT_COMM_ERROR_OCCURRED);
    if (started != NULL && *started != 0 && (commError == NULL || *commError == 0)) {
        stopApplication(S);
    }
    blockReleaseResources(S);
}

/* The stop hook for a launched application; false when the release must stop here. */
static bool releaseStartedFlag(SimStruct *S) {
    int32_t *started = (int32_t *)blockSlot(S, SLOT_IS_XIL_APPLICATION_STARTED);
    if (started == NULL) return true;
    if (*started == 1 && blockSlot(S, SLOT_XIL_UTILS) != NULL) {
        char *path = getSimulatorBlockPath(S);
        if (path == NULL) {
            ssSetErrorStatus(S, BLOCK_PATH_MESSAGE);
            return false;
        }
        (void)blockCallHook(S, XIL_HOOK_STOP, path, 0, NULL, 0, NULL);
        mxFree(path);
    }
    mxFree(started);
    blockSetSlot(S, SLOT_IS_XIL_APPLICATION_STARTED, NULL);
    return true;
}

static void releaseStreamInfo(SimStruct *S) {
    RtIOStreamInfo *info = (RtIOStreamInfo *)blockSlot(S, SLOT_STREAM_INFO);
    if (info == NULL) return;
    if (rtIOStreamUnloadLib(info) != 0) ssSetErrorStatus(S, "rtIOStreamUnloadLib failed.");
    if (info->libraryName != NULL) mxFree((void *)info->libraryName);
    mxDestroyArray(info->arguments);
    mxFree(info);
    blockSetSlot(S, SLOT_STREAM_INFO, NULL);
}

static void releaseDebuggingData(SimStruct *S) {
    SIL_DEBUGGING_DATA_T *debugging = (SIL_DEBUGGING_DATA_T *)blockSlot(S, SLOT_DEBUGGING_DATA);
    if (debugging == NULL) return;
    if (debugging->blockPath != NULL) mxFree(debugging->blockPath);
    if (debugging->interfaceName != NULL) mxFree(debugging->interfaceName);
    mxFree(debugging);
    blockSetSlot(S, SLOT_DEBUGGING_DATA, NULL);
}

static void releaseIOBuffer(SimStruct *S) {
    XilIOBufferHandle *ioBuffer = (XilIOBufferHandle *)blockSlot(S, SLOT_IO_BUFFER);
    if (ioBuffer == NULL) return;
    if (ioBuffer->buffer != NULL) mxFree(ioBuffer->buffer);
    mxFree(ioBuffer);
    blockSetSlot(S, SLOT_IO_BUFFER, NULL);
}

static void releaseService(SimStruct *S, int slot, void (*destroy)(void *)) {
    void *handle = blockSlot(S, slot);
    if (handle == NULL) return;
    destroy(handle);
    blockSetSlot(S, slot, NULL);
}

void blockReleaseResources(SimStruct *S) {
    if (ssGetPWork(S) == NULL) return;
    closeTargetIOFiles(S);
    if (!releaseStartedFlag(S)) return;
    int32_t *commError = (int32_t *)blockSlot(S, SLOT_COMM_ERROR_OCCURRED);
    if (commError != NULL) {
        mxFree(commError);
        blockSetSlot(S, SLOT_COMM_ERROR_OCCURRED, NULL);
    }
    releaseStreamInfo(S);
    releaseDebuggingData(S);
    releaseIOBuffer(S);
    closeTargetIOFiles(S);
    releaseService(S, SLOT_CODER_ASSUMP_SERVICE, coderAssumpHostAppSvcDestroy);
    releaseService(S, SLOT_XIL_SERVICE, xilHostAppSvcDestroy);
    releaseService(S, SLOT_COMMS, xilCommsDestroy);
    releaseService(S, SLOT_XIL_UTILS, xilUtilsDestroy);
}

void blockSystemReset(SimStruct *S) {
    void *utils = blockSlot(S, SLOT_XIL_UTILS);
    if (utils == NULL) {
        ssSetErrorStatus(S, "pXILUtils is NULL.");
        return;
    }
    mxArray *inputs[1] = {mxCreateString(xilBlockMessageId(XIL_MSG_RESET_REFUSED))};
    (void)xilUtilsCallHost(utils, 0, NULL, 1, inputs, xilHostFunctionName(XIL_HOST_ERROR));
    mxDestroyArray(inputs[0]);
}
