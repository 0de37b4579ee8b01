/* Response items of the XIL application, read from a payload in the IO buffer. Each item
 * advances the cursor by exactly its own size; an item whose fields or text would run past the
 * payload's end is not read at all and stops the exchange with an error. */
#include <string.h>

#include "sil_block_internal.h"

#define MALFORMED_RESPONSE_ID "PIL:pilverification:MalformedResponse"

/* Fixed field sizes after the item type byte. */
enum {
    STATUS_FIELDS = 1,      /* status */
    OUTPUT_DATA_FIELDS = 4, /* the four bytes of y */
    PRINTF_FIELDS = 3,      /* error, length */
    FOPEN_FIELDS = 4,       /* file id, length */
    FPRINTF_FIELDS = 5,     /* error, file id, length */
    SIGNAL_FIELDS = 1,      /* signal code */
    TYPE_SIZE_FIELDS = 2    /* type id, size */
};

static uint16_t readU16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

/* True when n more bytes lie within the payload; otherwise raises the malformed-response error
 * naming the item type. */
static bool haveBytes(SimStruct *S, const ResponseCursor *c, uint8_t itemType, size_t n) {
    if ((size_t)(c->end - c->pos) >= n) return true;
    blockRaiseErrorNumber(S, MALFORMED_RESPONSE_ID, itemType);
    return false;
}

/* A text of length bytes is usable when it is not empty and ends in NUL. */
static bool isTerminatedText(const uint8_t *text, uint16_t length) {
    return length >= 1 && text[length - 1] == '\0';
}

static const char *signalName(uint8_t code) {
    static const char *const names[] = {"SIGFPE", "SIGILL", "SIGABRT", "SIGSEGV"};
    return code < sizeof names / sizeof names[0] ? names[code] : "Unknown Signal";
}

static bool processStatus(SimStruct *S, ResponseCursor *c) {
    if (!haveBytes(S, c, RESP_STATUS, STATUS_FIELDS)) return false;
    uint8_t status = c->pos[0];
    c->pos += STATUS_FIELDS;
    if (status == 0) return true;
    blockRaiseErrorNumber(S, "PIL:pilverification:PILError", status);
    return false;
}

static bool processPrintf(SimStruct *S, ResponseCursor *c) {
    if (!haveBytes(S, c, RESP_PRINTF, PRINTF_FIELDS)) return false;
    uint8_t error = c->pos[0];
    uint16_t length = readU16(c->pos + 1);
    if (!haveBytes(S, c, RESP_PRINTF, PRINTF_FIELDS + (size_t)length)) return false;
    const uint8_t *text = c->pos + PRINTF_FIELDS;
    c->pos += PRINTF_FIELDS + (size_t)length;
    if (error != 0) {
        blockRaiseErrorNumber(S, "PIL:pil:TargetIOError", error);
        return false;
    }
    if (isTerminatedText(text, length)) mexPrintf("%s", (const char *)text);
    return true;
}

static bool processFopen(SimStruct *S, ResponseCursor *c) {
    if (!haveBytes(S, c, RESP_FOPEN, FOPEN_FIELDS)) return false;
    uint16_t fileId = readU16(c->pos);
    uint16_t length = readU16(c->pos + 2);
    if (!haveBytes(S, c, RESP_FOPEN, FOPEN_FIELDS + (size_t)length)) return false;
    const uint8_t *path = c->pos + FOPEN_FIELDS;
    c->pos += FOPEN_FIELDS + (size_t)length;
    return blockOpenTargetIOFile(S, fileId, (const char *)path, isTerminatedText(path, length));
}

static bool processFprintf(SimStruct *S, ResponseCursor *c) {
    if (!haveBytes(S, c, RESP_FPRINTF, FPRINTF_FIELDS)) return false;
    uint8_t error = c->pos[0];
    uint16_t fileId = readU16(c->pos + 1);
    uint16_t length = readU16(c->pos + 3);
    if (!haveBytes(S, c, RESP_FPRINTF, FPRINTF_FIELDS + (size_t)length)) return false;
    const uint8_t *text = c->pos + FPRINTF_FIELDS;
    c->pos += FPRINTF_FIELDS + (size_t)length;
    if (error != 0) {
        blockRaiseErrorNumber(S, "PIL:pil:TargetIOError", error);
        return false;
    }
    if (isTerminatedText(text, length)) blockWriteTargetIOFile(S, fileId, (const char *)text);
    return true;
}

static bool processSignal(SimStruct *S, ResponseCursor *c) {
    if (!haveBytes(S, c, RESP_SIGNAL, SIGNAL_FIELDS)) return false;
    uint8_t code = c->pos[0];
    c->pos += SIGNAL_FIELDS;
    /* The application closes its stream right after this item, and that close waits for the
     * host to close first: a terminate command would only wait out the timeout for an answer
     * that never comes. Recorded as a link failure, terminate goes straight to the stop hook. */
    int32_t *commError = (int32_t *)blockSlot(S, SLOT_COMM_ERROR_OCCURRED);
    if (commError != NULL) *commError = 1;
    mxArray *values[2] = {mxCreateString(signalName(code)), mxCreateDoubleScalar(ssGetT(S))};
    blockRaiseError(S, "Connectivity:target:CaughtTargetSignalWithStderr", 2, values);
    return false;
}

bool blockProcessResponseItem(SimStruct *S, uint8_t itemType, ResponseCursor *cursor) {
    switch (itemType) {
        case RESP_STATUS:
            return processStatus(S, cursor);
        case RESP_PRINTF:
            return processPrintf(S, cursor);
        case RESP_FOPEN:
            return processFopen(S, cursor);
        case RESP_FPRINTF:
            return processFprintf(S, cursor);
        case RESP_SIGNAL:
            return processSignal(S, cursor);
        default:
            blockRaiseErrorNumber(S, "PIL:pilverification:UnknownResponseId", itemType);
            return false;
    }
}

bool blockProcessTypeSizeItem(SimStruct *S, ResponseCursor *cursor) {
    if (!haveBytes(S, cursor, RESP_TYPE_SIZE, TYPE_SIZE_FIELDS)) return false;
    uint8_t typeId = cursor->pos[0];
    uint8_t size = cursor->pos[1];
    cursor->pos += TYPE_SIZE_FIELDS;
    const char *id = NULL;
    double expected = 0.0;
    switch (typeId) {
        case 0:
            if (size == 8) return true;
            id = "PIL:pilverification:DoubleUnsupported";
            expected = 8.0;
            break;
        case 1:
            if (size == 4) return true;
            id = "PIL:pilverification:SingleUnsupported";
            expected = 4.0;
            break;
        default:
            blockRaiseErrorNumber(S, "PIL:pilverification:UnknownTypeId", typeId);
            return false;
    }
    mxArray *values[2] = {mxCreateDoubleScalar(expected), mxCreateDoubleScalar(size)};
    blockRaiseError(S, id, 2, values);
    return false;
}

bool blockProcessOutputDataItem(SimStruct *S, ResponseCursor *cursor) {
    if (!haveBytes(S, cursor, RESP_OUTPUT_DATA, OUTPUT_DATA_FIELDS)) return false;
    memcpy(ssGetOutputPortSignal(S, 0), cursor->pos, OUTPUT_DATA_FIELDS);
    cursor->pos += OUTPUT_DATA_FIELDS;
    return true;
}
