/* The SIL block's calls into the host environment through the XIL utilities: the block path
 * the hooks are given, the SIL/PIL interface hooks, and errors raised by message id. */
#include <string.h>

#include "sil_block_internal.h"

/* Host functions and error reports receive their arguments as mxArrays. blockCallHook and
   blockRaiseError take over the arrays passed to them and destroy them on every path, early
   refusals included, so callers must not free or reuse them. The outputs of a successful hook, and
   the text from getSimulatorBlockPath, belong to the caller. */
#define BLOCK_PATH_MARKER "TmpSFcnForModelReference_"

char *getSimulatorBlockPath(SimStruct *S) {
    const char *path = ssGetPath(S);
    if (path == NULL) return NULL;
    const char *marker = strstr(path, BLOCK_PATH_MARKER);
    if (marker == NULL) return NULL;
    size_t length = strlen(path);
    size_t markerLength = sizeof BLOCK_PATH_MARKER - 1;
    size_t before = (size_t)(marker - path);
    /* Room for the path without the marker, plus the NUL that the zeroed memory supplies. For
       "top/TmpSFcnForModelReference_ctl", 32 characters less 25 plus 1 gives 8 bytes, filled by 4
       and then 3 characters as "top/ctl". */
    char *copy = (char *)mxCalloc(length - markerLength + 1, 1);
    if (copy == NULL) return NULL;
    memcpy(copy, path, before);
    memcpy(copy + before, marker + markerLength, length - before - markerLength);
    return copy;
}

static void destroyArrays(int count, mxArray *arrays[]) {
    for (int i = 0; i < count; ++i) {
        mxDestroyArray(arrays[i]);
        arrays[i] = NULL;
    }
}

bool blockCallHook(SimStruct *S, XilHostFunction hook, const char *path, int extraCount,
                   mxArray *extra[], int outputCount, mxArray *outputs[]) {
    enum { STANDARD_INPUTS = 3, MAX_EXTRA = 1 };
    void *utils = blockSlot(S, SLOT_XIL_UTILS);
    if (utils == NULL || extraCount > MAX_EXTRA) {
        destroyArrays(extraCount, extra);
        ssSetErrorStatus(S,
                         utils == NULL ? "pXILUtils is NULL." : "blockCallHook: too many inputs.");
        return false;
    }
    mxArray *inputs[STANDARD_INPUTS + MAX_EXTRA] = {mxCreateString(XIL_INTERFACE_NAME),
                                                    mxCreateDoubleScalar(XIL_HOOK_SECOND_INPUT),
                                                    mxCreateString(path)};
    for (int i = 0; i < extraCount; ++i) inputs[STANDARD_INPUTS + i] = extra[i];
    /* Cleared first, so that after a failed call the cleanup finds either a created array or NULL. */
    for (int i = 0; i < outputCount; ++i) outputs[i] = NULL;
    int answer = xilUtilsCallHost(utils, outputCount, outputs, STANDARD_INPUTS + extraCount, inputs,
                                  xilHostFunctionName(hook));
    /* This destroys the extra inputs too, through their copies in inputs. The pointers in the
       caller's extra array are not cleared and are dead from here on. */
    destroyArrays(STANDARD_INPUTS + extraCount, inputs);
    if (answer != 0) {
        destroyArrays(outputCount, outputs);
        return false;
    }
    return true;
}

void blockRaiseError(SimStruct *S, const char *id, int valueCount, mxArray *values[]) {
    enum { MAX_VALUES = 3 };
    void *utils = blockSlot(S, SLOT_XIL_UTILS);
    if (utils == NULL || valueCount > MAX_VALUES) {
        destroyArrays(valueCount, values);
        ssSetErrorStatus(
            S, utils == NULL ? "pXILUtils is NULL." : "blockRaiseError: too many values.");
        return;
    }
    /* The message id goes first and the values follow, so two values make three arguments. */
    mxArray *all[1 + MAX_VALUES] = {mxCreateString(id)};
    for (int i = 0; i < valueCount; ++i) all[1 + i] = values[i];
    xilUtilsHandleError(utils, 1 + valueCount, all);
    destroyArrays(1 + valueCount, all);
}

void blockRaiseErrorNumber(SimStruct *S, const char *id, double value) {
    mxArray *values[1] = {mxCreateDoubleScalar(value)};
    blockRaiseError(S, id, 1, values);
}
