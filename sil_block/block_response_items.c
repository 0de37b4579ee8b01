/* Response items of the XIL application, read from a payload in the IO buffer by the shared
 * item reader (xil_response_items.h), which checks every field and text against the payload's
 * end. An item this exchange does not accept, or one that runs past the end, stops the exchange
 * with an error. */
#include <string.h>

#include "sil_block_internal.h"

static void raiseTypeError(SimStruct *S, XilBlockMessage message, uint8_t itemType) {
    blockRaiseErrorNumber(S, xilBlockMessageId(message), itemType);
}

static bool processStatus(SimStruct *S, const XilResponseItem *item) {
    if (item->status == STATUS_OK) return true;
    blockRaiseErrorNumber(S, xilBlockMessageId(XIL_MSG_STATUS_FAILURE), item->status);
    return false;
}

static bool processPrintf(SimStruct *S, const XilResponseItem *item) {
    if (item->error != 0) {
        blockRaiseErrorNumber(S, xilBlockMessageId(XIL_MSG_TARGET_IO_ERROR), item->error);
        return false;
    }
    if (xilItemTextTerminated(item)) mexPrintf("%s", (const char *)item->text);
    return true;
}

static bool processFopen(SimStruct *S, const XilResponseItem *item) {
    return blockOpenTargetIOFile(S, item->fileId, (const char *)item->text,
                                 xilItemTextTerminated(item));
}

static bool processFprintf(SimStruct *S, const XilResponseItem *item) {
    if (item->error != 0) {
        blockRaiseErrorNumber(S, xilBlockMessageId(XIL_MSG_TARGET_IO_ERROR), item->error);
        return false;
    }
    if (xilItemTextTerminated(item)) {
        blockWriteTargetIOFile(S, item->fileId, (const char *)item->text);
    }
    return true;
}

static bool processSignal(SimStruct *S, const XilResponseItem *item) {
    /* The application closes its stream right after this item, and that close waits for the
     * host to close first: a terminate command would only wait out the timeout for an answer
     * that never comes. Recorded as a link failure, terminate goes straight to the stop hook. */
    int32_t *commError = (int32_t *)blockSlot(S, SLOT_COMM_ERROR_OCCURRED);
    if (commError != NULL) *commError = 1;
    mxArray *values[2] = {mxCreateString(xilSignalName(item->signalCode)),
                          mxCreateDoubleScalar(ssGetT(S))};
    blockRaiseError(S, xilBlockMessageId(XIL_MSG_TARGET_SIGNAL), 2, values);
    return false;
}

static bool processTypeSize(SimStruct *S, const XilResponseItem *item) {
    XilBlockMessage message;
    double expected = 0.0;
    switch (item->typeId) {
        case TYPE_ID_DOUBLE:
            if (item->typeSize == sizeof(double)) return true;
            message = XIL_MSG_DOUBLE_UNSUPPORTED;
            expected = (double)sizeof(double);
            break;
        case TYPE_ID_SINGLE:
            if (item->typeSize == sizeof(float)) return true;
            message = XIL_MSG_SINGLE_UNSUPPORTED;
            expected = (double)sizeof(float);
            break;
        default:
            raiseTypeError(S, XIL_MSG_UNKNOWN_TYPE_ID, item->typeId);
            return false;
    }
    mxArray *values[2] = {mxCreateDoubleScalar(expected), mxCreateDoubleScalar(item->typeSize)};
    blockRaiseError(S, xilBlockMessageId(message), 2, values);
    return false;
}

static bool processOutputData(SimStruct *S, const XilResponseItem *item) {
    memcpy(ssGetOutputPortSignal(S, 0), item->text, RESP_OUTPUT_DATA_FIELDS);
    return true;
}

/* Output data only in a step's response, type sizes only in the start command's; the other
 * items of the protocol in every response. */
static bool exchangeAccepts(ExchangeKind kind, uint8_t itemType) {
    switch (itemType) {
        case RESP_OUTPUT_DATA:
            return kind == EXCHANGE_STEP;
        case RESP_TYPE_SIZE:
            return kind == EXCHANGE_START;
        case RESP_STATUS:
        case RESP_PRINTF:
        case RESP_FOPEN:
        case RESP_FPRINTF:
        case RESP_SIGNAL:
            return true;
        default:
            return false;
    }
}

bool blockProcessResponseItem(SimStruct *S, ExchangeKind kind, ResponseCursor *cursor) {
    XilResponseItem item;
    XilItemReadResult read = xilReadResponseItem(&cursor->pos, cursor->end, &item);
    if (read == XIL_ITEM_UNKNOWN || !exchangeAccepts(kind, item.type)) {
        raiseTypeError(S, XIL_MSG_UNKNOWN_RESPONSE_ID, item.type);
        return false;
    }
    if (read != XIL_ITEM_READ) {
        raiseTypeError(S, XIL_MSG_MALFORMED_RESPONSE, item.type);
        return false;
    }
    switch (item.type) {
        case RESP_STATUS:
            return processStatus(S, &item);
        case RESP_OUTPUT_DATA:
            return processOutputData(S, &item);
        case RESP_PRINTF:
            return processPrintf(S, &item);
        case RESP_FOPEN:
            return processFopen(S, &item);
        case RESP_FPRINTF:
            return processFprintf(S, &item);
        case RESP_SIGNAL:
            return processSignal(S, &item);
        default: /* RESP_TYPE_SIZE */
            return processTypeSize(S, &item);
    }
}
