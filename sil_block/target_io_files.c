/* Host files the XIL application writes through file items: the table of open files by file
 * id, its growth, and closing everything at release. The paths come from the application, so
 * absolute paths and ".." components are refused by their text, and the file itself is opened
 * by the host's open-target-file hook, beneath the folder the host keeps for them and through
 * no symbolic link; the hook answers the open descriptor. */
#include <string.h>
#include <unistd.h>

#include "sil_block_internal.h"

/* A relative path without ".." components cannot leave the working directory by its text. */
static bool isConfinedPath(const char *path) {
    if (path[0] == '/') return false;
    for (const char *part = path; *part != '\0';) {
        size_t length = strcspn(part, "/");
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        part += length;
        if (*part == '/') ++part;
    }
    return true;
}

static void raiseFopenError(SimStruct *S, const char *path) {
    mxArray *values[1] = {mxCreateString(path)};
    blockRaiseError(S, xilBlockMessageId(XIL_MSG_TARGET_FILE_OPEN_ERROR), 1, values);
}

/* The host opens the file for writing (emptied) and answers its descriptor; null when it
 * refused (it has raised the error) or answered no descriptor. */
static FILE *openThroughHost(SimStruct *S, const char *path) {
    char *blockPath = getSimulatorBlockPath(S);
    if (blockPath == NULL) {
        ssSetErrorStatus(S, BLOCK_PATH_MESSAGE);
        return NULL;
    }
    mxArray *extra[1] = {mxCreateString(path)};
    mxArray *answer[1] = {NULL};
    bool called = blockCallHook(S, XIL_HOOK_OPEN_TARGET_FILE, blockPath, 1, extra, 1, answer);
    mxFree(blockPath);
    if (!called) return NULL;
    double fd = mxIsDouble(answer[0]) && !mxIsEmpty(answer[0]) ? mxGetScalar(answer[0]) : -1.0;
    mxDestroyArray(answer[0]);
    if (!(fd >= 0.0 && fd <= 1048576.0 && (double)(int)fd == fd)) {
        raiseFopenError(S, path);
        return NULL;
    }
    FILE *file = fdopen((int)fd, "w");
    if (file == NULL) {
        close((int)fd);
        raiseFopenError(S, path);
    }
    return file;
}

static void closeOpenFiles(TargetIOFileTable *table) {
    for (int32_t i = 0; i < table->count; ++i) {
        if (table->files[i] != NULL) fclose(table->files[i]);
        table->files[i] = NULL;
    }
}

bool growTargetIOFd(SimStruct *S, TargetIOFileTable *table, int n) {
    if (table->count >= n) return true;
    FILE **grown = (FILE **)mxRealloc(table->files, (size_t)n * sizeof *grown);
    if (grown == NULL) {
        /* The table is left without storage; files it held are closed so none is lost. */
        closeOpenFiles(table);
        if (table->files != NULL) mxFree(table->files);
        table->files = NULL;
        table->count = 0;
        ssSetErrorStatus(S, "growTargetIOFd: mxRealloc failed.");
        return false;
    }
    mexMakeMemoryPersistent(grown);
    memset(grown + table->count, 0, (size_t)(n - table->count) * sizeof *grown);
    table->files = grown;
    table->count = n;
    return true;
}

bool blockOpenTargetIOFile(SimStruct *S, uint16_t fileId, const char *path, bool pathValid) {
    TargetIOFileTable *table = (TargetIOFileTable *)blockSlot(S, SLOT_TARGET_IO_FILES);
    if (table == NULL) return true;
    if ((int32_t)fileId != table->lastFileId + 1) {
        blockRaiseErrorNumber(S, xilBlockMessageId(XIL_MSG_TARGET_FILE_ID_ERROR), fileId);
        return false;
    }
    table->lastFileId = fileId;
    if (!growTargetIOFd(S, table, (int)fileId + 1)) return false;
    if (table->files == NULL) return true;
    table->files[fileId] = NULL;
    if (!pathValid) return true;
    if (!isConfinedPath(path)) {
        raiseFopenError(S, path);
        return false;
    }
    FILE *file = openThroughHost(S, path);
    if (file == NULL) return false;
    table->files[fileId] = file;
    return true;
}

void blockWriteTargetIOFile(SimStruct *S, uint16_t fileId, const char *text) {
    TargetIOFileTable *table = (TargetIOFileTable *)blockSlot(S, SLOT_TARGET_IO_FILES);
    if (table == NULL || table->files == NULL || (int32_t)fileId >= table->count) return;
    FILE *file = table->files[fileId];
    if (file != NULL) fprintf(file, "%s", text);
}

void closeTargetIOFiles(SimStruct *S) {
    TargetIOFileTable *table = (TargetIOFileTable *)blockSlot(S, SLOT_TARGET_IO_FILES);
    if (table == NULL) return;
    if (table->files != NULL) {
        closeOpenFiles(table);
        mxFree(table->files);
    }
    mxFree(table);
    blockSetSlot(S, SLOT_TARGET_IO_FILES, NULL);
}
