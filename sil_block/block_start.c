/* Start-up of the SIL block (mdlSetupRuntimeResources and the system initialize method): the
 * host hooks that prepare, launch and describe the XIL application, the transport and the XIL
 * services, and the start, parameter and initialize exchanges. Every slot is filled as soon as
 * its content exists, so a failure half-way leaves exactly what the release must free. */
#include <string.h>

#include "sil_block_internal.h"

_Static_assert(sizeof(RtIOStreamInfo) == 112, "RtIOStreamInfo is a 112-byte record");
_Static_assert(offsetof(RtIOStreamInfo, libraryName) == 40, "library name at offset 40");
_Static_assert(offsetof(RtIOStreamInfo, arguments) == 48, "arguments at offset 48");
_Static_assert(offsetof(RtIOStreamInfo, protocol) == 56, "the hook values from offset 56");
_Static_assert(offsetof(RtIOStreamInfo, reservedFlag) == 80, "byte at offset 80");
_Static_assert(offsetof(RtIOStreamInfo, reservedValue) == 84, "int32 at offset 84");
_Static_assert(offsetof(RtIOStreamInfo, reservedFlag2) == 88, "byte at offset 88");
_Static_assert(offsetof(RtIOStreamInfo, sendBufferSize) == 96, "sizes from offset 96");
_Static_assert(sizeof(SIL_DEBUGGING_DATA_T) == 24, "SIL_DEBUGGING_DATA_T is 24 bytes");
_Static_assert(sizeof(XilIOBufferHandle) == 32, "the IO buffer handle is 32 bytes");

#define ALLOCATION_FAILED "Error in allocating memory through mxCalloc."

enum { STREAM_INFO_OUTPUTS = 5 };

/* Zeroed persistent memory, or null. */
static void *persistentCalloc(size_t size) {
    void *p = mxCalloc(1, size);
    if (p != NULL) mexMakeMemoryPersistent(p);
    return p;
}

static char *persistentCopy(const char *text) {
    size_t size = strlen(text) + 1;
    char *copy = (char *)persistentCalloc(size);
    if (copy != NULL) memcpy(copy, text, size);
    return copy;
}

/* The block path for a hook, or null with the path message set. */
static char *blockPathOrError(SimStruct *S) {
    char *path = getSimulatorBlockPath(S);
    if (path == NULL) ssSetErrorStatus(S, BLOCK_PATH_MESSAGE);
    return path;
}

static void destroyOutputs(mxArray *outputs[STREAM_INFO_OUTPUTS]) {
    for (int i = 0; i < STREAM_INFO_OUTPUTS; ++i) mxDestroyArray(outputs[i]);
}

static void freeStreamInfo(RtIOStreamInfo *info) {
    if (info->libraryName != NULL) mxFree((void *)info->libraryName);
    mxDestroyArray(info->arguments);
    mxFree(info);
}

/* Steps up to the launch: utilities, the initialize hook, the two flags, the start hook. */
static bool launchApplication(SimStruct *S) {
    void *utils = NULL;
    if (xilSimulatorUtilsCreate(&utils, S) != 0) {
        ssSetErrorStatus(S, "Error instantiating XIL Utils!");
        return false;
    }
    blockSetSlot(S, SLOT_XIL_UTILS, utils);

    char *path = blockPathOrError(S);
    if (path == NULL) return false;
    SimStruct *root = ssGetRootSS(S);
    const char *rootPath = root != NULL ? ssGetPath(root) : NULL;
    mxArray *rootName[1] = {mxCreateString(rootPath != NULL ? rootPath : "")};
    mxArray *initOutput[1] = {NULL};
    bool ok = blockCallHook(S, XIL_HOOK_INITIALIZE, path, 1, rootName, 1, initOutput);
    char *initText = NULL;
    if (ok) {
        initText = mxArrayToString(initOutput[0]); /* asked for by the hook's contract, unused */
        mxDestroyArray(initOutput[0]);
    }
    int32_t *commError = ok ? (int32_t *)persistentCalloc(sizeof(int32_t)) : NULL;
    mxFree(path);
    if (initText != NULL) mxFree(initText);
    if (!ok) return false;
    if (commError == NULL) {
        ssSetErrorStatus(S, "Error in allocating memory for pCommErrorOccurred through mxCalloc.");
        return false;
    }
    blockSetSlot(S, SLOT_COMM_ERROR_OCCURRED, commError);

    int32_t *started = (int32_t *)persistentCalloc(sizeof(int32_t));
    if (started == NULL) {
        ssSetErrorStatus(
            S, "Error in allocating memory for pIsXILApplicationStarted through mxCalloc.");
        return false;
    }
    blockSetSlot(S, SLOT_IS_XIL_APPLICATION_STARTED, started);

    path = blockPathOrError(S);
    if (path == NULL) return false;
    mxArray *dataType[1] = {mxCreateString(XIL_START_HOOK_DATA_TYPE)};
    ok = blockCallHook(S, XIL_HOOK_START, path, 1, dataType, 0, NULL);
    mxFree(path);
    if (!ok) return false;
    *started = 1;
    return true;
}

/* The stream-info hook's description of the transport, loaded: slot 0. */
static bool loadTransport(SimStruct *S) {
    char *path = blockPathOrError(S);
    if (path == NULL) return false;
    mxArray *outputs[STREAM_INFO_OUTPUTS] = {NULL};
    bool ok = blockCallHook(S, XIL_HOOK_STREAM_INFO, path, 0, NULL, STREAM_INFO_OUTPUTS, outputs);
    mxFree(path);
    if (!ok) return false;

    RtIOStreamInfo *info = (RtIOStreamInfo *)persistentCalloc(sizeof *info);
    if (info == NULL) {
        destroyOutputs(outputs);
        ssSetErrorStatus(S, ALLOCATION_FAILED);
        return false;
    }
    char *libraryName = mxArrayToString(outputs[0]);
    if (libraryName != NULL) mexMakeMemoryPersistent(libraryName);
    info->libraryName = libraryName;
    info->arguments = mxDuplicateArray(outputs[1]);
    if (info->arguments != NULL) mexMakeArrayPersistent(info->arguments);
    info->protocol = mxGetScalar(outputs[2]);
    info->port = mxGetScalar(outputs[3]);
    info->timeoutSeconds = mxGetScalar(outputs[4]);
    info->reservedFlag = 1;
    info->reservedValue = 9;
    info->reservedFlag2 = 1;
    info->sendBufferSize = XIL_BUFFER_SIZE;
    info->recvBufferSize = XIL_BUFFER_SIZE;
    destroyOutputs(outputs);

    if (libraryName == NULL || rtIOStreamLoadLib(info, libraryName) != 0) {
        /* Not loaded: nothing for the release to unload, so the record goes now. */
        freeStreamInfo(info);
        ssSetErrorStatus(S, "rtIOStreamLoadLib failed.");
        return false;
    }
    blockSetSlot(S, SLOT_STREAM_INFO, info);
    return true;
}

/* IO buffer handle, debugging record and file table: slots 1, 2 and 3. */
static bool createBlockRecords(SimStruct *S) {
    XilIOBufferHandle *ioBuffer = (XilIOBufferHandle *)persistentCalloc(sizeof *ioBuffer);
    if (ioBuffer == NULL) {
        ssSetErrorStatus(S, ALLOCATION_FAILED);
        return false;
    }
    blockSetSlot(S, SLOT_IO_BUFFER, ioBuffer);

    SIL_DEBUGGING_DATA_T *debugging = (SIL_DEBUGGING_DATA_T *)persistentCalloc(sizeof *debugging);
    char *path = blockPathOrError(S);
    char *interfaceName = debugging != NULL ? persistentCopy(XIL_INTERFACE_NAME) : NULL;
    if (path == NULL || debugging == NULL || interfaceName == NULL) {
        if (path != NULL) mxFree(path);
        if (interfaceName != NULL) mxFree(interfaceName);
        if (debugging != NULL) mxFree(debugging);
        if (path != NULL) {
            ssSetErrorStatus(S,
                             "Error in allocating memory through mxCalloc for "
                             "SIL_DEBUGGING_DATA_T.");
        }
        return false;
    }
    mexMakeMemoryPersistent(path);
    debugging->blockPath = path;
    debugging->interfaceName = interfaceName;
    debugging->one = 1;
    blockSetSlot(S, SLOT_DEBUGGING_DATA, debugging);

    TargetIOFileTable *files = (TargetIOFileTable *)persistentCalloc(sizeof *files);
    if (files == NULL) return false;
    files->files = NULL;
    files->count = 0;
    files->lastFileId = -1;
    blockSetSlot(S, SLOT_TARGET_IO_FILES, files);
    return true;
}

/* Communication, host application and coder-assumption services: slots 7, 9 and 10. */
static bool createServices(SimStruct *S) {
    void *utils = blockSlot(S, SLOT_XIL_UTILS);
    void *comms = NULL;
    if (xilCommsCreate(&comms, (RtIOStreamInfo *)blockSlot(S, SLOT_STREAM_INFO),
                       (SIL_DEBUGGING_DATA_T *)blockSlot(S, SLOT_DEBUGGING_DATA), 1, 0,
                       utils) != 0) {
        return false;
    }
    blockSetSlot(S, SLOT_COMMS, comms);

    void *service = NULL;
    if (xilHostAppSvcCreate(&service, comms, utils,
                            (XilIOBufferHandle *)blockSlot(S, SLOT_IO_BUFFER), 1, 1, 0) != 1) {
        return false;
    }
    blockSetSlot(S, SLOT_XIL_SERVICE, service);

    void *assumptions = NULL;
    mxArray *modelName = mxCreateString(BLOCK_MODEL_NAME);
    int created = coderAssumpHostAppSvcCreate(&assumptions, comms, utils, 0, 1, modelName, 1, 0);
    mxDestroyArray(modelName);
    if (created != 1) return false;
    blockSetSlot(S, SLOT_CODER_ASSUMP_SERVICE, assumptions);

    xilCommsRegisterApplication(comms, service);
    xilCommsRegisterApplication(comms, assumptions);
    return true;
}

/* Start, parameters and initialize. The start exchange is skipped without buffer or service. */
static bool runStartUpExchanges(SimStruct *S) {
    if (blockSlot(S, SLOT_IO_BUFFER) != NULL && blockSlot(S, SLOT_XIL_SERVICE) != NULL) {
        if (!blockRunCommand(S, CMD_START, EXCHANGE_START)) return false;
    }
    return blockExchangeParameters(S) && blockRunCommand(S, CMD_INITIALIZE, EXCHANGE_COMMON);
}

/* The whole start-up; false when it stopped with an error (status set or raised). */
static bool blockStartApplication(SimStruct *S) {
    if (ssGetPWork(S) == NULL) {
        ssSetErrorStatus(S, "The SIL block's pointer work vector is missing.");
        return false;
    }
    /* The utilities are the first slot filled: a start that already ran is not repeated, which
     * would overwrite (and lose) what it created. */
    if (blockSlot(S, SLOT_XIL_UTILS) != NULL) return ssGetErrorStatus(S) == NULL;
    return launchApplication(S) && loadTransport(S) && createBlockRecords(S) && createServices(S) &&
           runStartUpExchanges(S);
}

void blockStart(SimStruct *S) { (void)blockStartApplication(S); }

void blockSystemInitialize(SimStruct *S) {
    if (ssGetPWork(S) != NULL && blockSlot(S, SLOT_IS_XIL_APPLICATION_STARTED) == NULL) {
        if (!blockStartApplication(S)) return;
    }
    (void)blockRunCommand(S, CMD_SYSTEM_INITIALIZE, EXCHANGE_COMMON);
}
