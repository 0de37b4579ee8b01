/* Shared declarations of the SIL block Quillet_ssf: its pointer-work slots, the target IO
 * file table and the functions its source files share. */
#ifndef QUILLET_SIL_BLOCK_SIL_BLOCK_INTERNAL_H
#define QUILLET_SIL_BLOCK_SIL_BLOCK_INTERNAL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "mex.h"
#include "simstruct.h"
#include "xil_host_names.h"
#include "xil_protocol.h"
#include "xil_response_items.h"
#include "xil_services.h"

/* Pointer-work slots: all run-time state of the block lives here between method calls. */
enum {
    SLOT_STREAM_INFO = 0,                /* RtIOStreamInfo */
    SLOT_IO_BUFFER = 1,                  /* XilIOBufferHandle */
    SLOT_DEBUGGING_DATA = 2,             /* SIL_DEBUGGING_DATA_T */
    SLOT_TARGET_IO_FILES = 3,            /* TargetIOFileTable */
    SLOT_COMM_ERROR_OCCURRED = 4,        /* int32_t: the last communication call failed */
    SLOT_IS_XIL_APPLICATION_STARTED = 5, /* int32_t: the start hook has run */
    SLOT_XIL_UTILS = 6,
    SLOT_COMMS = 7,
    SLOT_UNUSED = 8,
    SLOT_XIL_SERVICE = 9,
    SLOT_CODER_ASSUMP_SERVICE = 10,
    BLOCK_NUM_PWORK = 11
};

#define BLOCK_MODEL_NAME "Quillet"
#define BLOCK_PATH_MESSAGE                                                                     \
    "ModelBlock SIL/PIL unexpected error: getSimulatorBlockPath returned NULL pointer. Check " \
    "search string was found in ssGetPath.\n"

/* Files the application writes on the host through file items; one entry per file id. */
typedef struct {
    FILE **files;       /* count entries; null until the file is open */
    int32_t count;      /* entries in files */
    int32_t lastFileId; /* id of the last file opened; -1 for a new table */
} TargetIOFileTable;

/* Read position inside one response payload; end is one past its last byte. */
typedef struct {
    const uint8_t *pos;
    const uint8_t *end;
} ResponseCursor;

/* Which item types an exchange accepts besides the common ones (0, 2, 3, 4, 5). */
typedef enum {
    EXCHANGE_COMMON, /* initialize, system initialize, parameters, terminate */
    EXCHANGE_START,  /* also 6: type sizes */
    EXCHANGE_STEP    /* also 1: output data */
} ExchangeKind;

/* ---- Slots ---- */
static inline void *blockSlot(const SimStruct *S, int slot) {
    void **w = ssGetPWork(S);
    return w ? w[slot] : NULL;
}
static inline void blockSetSlot(SimStruct *S, int slot, void *value) {
    void **w = ssGetPWork(S);
    if (w) w[slot] = value;
}

/* ---- Host calls (block_host_calls.c) ---- */
/* Copy of the block path with "TmpSFcnForModelReference_" cut out (mxCalloc, not persistent);
 * null when the path does not contain it. */
char *getSimulatorBlockPath(SimStruct *S);
/* Calls a SIL/PIL interface hook with the interface name, 1.0 and path, then at most one extra
 * input (taken over and destroyed). True when the hook succeeded. */
bool blockCallHook(SimStruct *S, XilHostFunction hook, const char *path, int extraCount,
                   mxArray *extra[], int outputCount, mxArray *outputs[]);
/* Raises the error id with at most three values (taken over and destroyed) through the
 * utilities. */
void blockRaiseError(SimStruct *S, const char *id, int valueCount, mxArray *values[]);
void blockRaiseErrorNumber(SimStruct *S, const char *id, double value);

/* ---- Exchanges (block_exchange.c) ---- */
bool blockSendCommand(SimStruct *S, XilIOBufferHandle *ioBuffer, size_t size);
bool blockReceiveResponse(SimStruct *S, size_t *size, int *flag);
/* Reads responses until one with flag 2, handling the items the exchange accepts. */
bool blockReadResponse(SimStruct *S, ExchangeKind kind);
/* Grows the IO buffer to 5 bytes, sends the command with first argument 0 and reads its
 * response. False when the buffer or service is missing or anything failed. */
bool blockRunCommand(SimStruct *S, uint8_t code, ExchangeKind kind);
bool blockExchangeParameters(SimStruct *S);
void blockOutputs(SimStruct *S, int tid);
void blockProcessParameters(SimStruct *S);

/* ---- Response items (block_response_items.c) ---- */
/* Reads and handles the item at the cursor, which it moves past the item; false when an error
 * was raised (an item the exchange does not accept, one that runs past the payload's end, or
 * what the item reports). */
bool blockProcessResponseItem(SimStruct *S, ExchangeKind kind, ResponseCursor *cursor);

/* ---- Target IO files (target_io_files.c) ---- */
bool growTargetIOFd(SimStruct *S, TargetIOFileTable *table, int n);
/* Handles the fields of a file-open item; false when an error was raised. */
bool blockOpenTargetIOFile(SimStruct *S, uint16_t fileId, const char *path, bool pathValid);
void blockWriteTargetIOFile(SimStruct *S, uint16_t fileId, const char *text);
void closeTargetIOFiles(SimStruct *S);

/* ---- Set-up (block_registration.c) ---- */
void blockInitializeSizes(SimStruct *S);

/* ---- Start-up and shutdown (block_start.c, block_shutdown.c) ---- */
void blockStart(SimStruct *S);
void blockSystemInitialize(SimStruct *S);
void blockTerminate(SimStruct *S);
void blockReleaseResources(SimStruct *S);
void blockSystemReset(SimStruct *S);

#endif
