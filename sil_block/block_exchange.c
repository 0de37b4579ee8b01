/* Command exchanges with the XIL application: sending a command payload from the IO buffer,
 * waiting for response payloads, walking their items, and the step and parameter exchanges.
 * Every exchange is synchronous: it ends with the response of flag 2 or with an error. */
#include "sil_block_internal.h"

/* Commands and responses share one IO buffer: a command is encoded into it and sent through the
   service, then the link is run until response payloads arrive, which are read from that same
   buffer. An exchange grows the buffer, encodes, sends and reads, in that order. Sending and
   receiving both record the link's state in the communication error slot, which blockTerminate
   reads to decide whether the application can still be sent a command. */
bool blockSendCommand(SimStruct *S, XilIOBufferHandle *ioBuffer, size_t size) {
    void *service = blockSlot(S, SLOT_XIL_SERVICE);
    int32_t *commError = (int32_t *)blockSlot(S, SLOT_COMM_ERROR_OCCURRED);
    if (service == NULL) {
        ssSetErrorStatus(S, "pXILService is NULL!");
        return false;
    }
    if (commError == NULL) {
        ssSetErrorStatus(S, "pCommErrorOccurred is NULL.");
        return false;
    }
    /* Only an answer of 1 counts as sent. The flag is rewritten on every send, so a success clears
       it. */
    int answer = xilHostAppSvcSend(service, ioBuffer->buffer, size, S);
    *commError = answer != 1;
    return answer == 1;
}

/* Runs the link until one payload is complete. size and flag are written only when this returns
   true. */
bool blockReceiveResponse(SimStruct *S, size_t *size, int *flag) {
    void *service = blockSlot(S, SLOT_XIL_SERVICE);
    void *comms = blockSlot(S, SLOT_COMMS);
    if (service == NULL) {
        ssSetErrorStatus(S, "pXILService is NULL!");
        return false;
    }
    if (comms == NULL) {
        ssSetErrorStatus(S, "pComms is NULL!");
        return false;
    }
    for (;;) {
        /* Cleared before every run, so that a nonzero value afterwards belongs to this payload and
           not to the one before. */
        xilHostAppSvcSetIsResponseComplete(service, 0);
        int32_t *commError = (int32_t *)blockSlot(S, SLOT_COMM_ERROR_OCCURRED);
        void *utils = blockSlot(S, SLOT_XIL_UTILS);
        if (commError == NULL) {
            ssSetErrorStatus(S, "pCommErrorOccurred is NULL.");
            return false;
        }
        if (utils == NULL) {
            ssSetErrorStatus(S, "pXILUtils is NULL.");
            return false;
        }
        bool failed = xilCommsRun(comms, utils) != 0;
        *commError = failed;
        if (failed) return false;
        int complete = xilHostAppSvcGetIsResponseComplete(service);
        if (complete != 0) {
            *flag = complete;
            *size = xilHostAppSvcGetPayloadSizeForOneStep(service);
            return true;
        }
    }
}

/* Handles payloads until one carries RESP_COMPLETE. For example, a partial payload of 12 bytes
   followed by a complete one of 0 bytes has its items processed in the first pass, and the second
   pass ends the loop through the continue. */
bool blockReadResponse(SimStruct *S, ExchangeKind kind) {
    int flag = RESP_PARTIAL;
    while (flag != RESP_COMPLETE) {
        size_t size = 0;
        if (!blockReceiveResponse(S, &size, &flag)) return false;
        if (size == 0) continue;
        XilIOBufferHandle *ioBuffer = (XilIOBufferHandle *)blockSlot(S, SLOT_IO_BUFFER);
        if (ioBuffer == NULL || ioBuffer->buffer == NULL) {
            ssSetErrorStatus(S, "pIOBuffer is NULL.");
            return false;
        }
        ResponseCursor cursor = {ioBuffer->buffer, ioBuffer->buffer + size};
        /* Each item moves the cursor past itself. A refused item ends the whole exchange, leaving
           later items and payloads unread. */
        while (cursor.pos < cursor.end) {
            if (!blockProcessResponseItem(S, kind, &cursor)) return false;
        }
    }
    return true;
}

/* The IO buffer grown to size bytes, or null when the buffer, the service or the growth is
 * missing. */
static XilIOBufferHandle *growIOBuffer(SimStruct *S, size_t size) {
    XilIOBufferHandle *ioBuffer = (XilIOBufferHandle *)blockSlot(S, SLOT_IO_BUFFER);
    void *service = blockSlot(S, SLOT_XIL_SERVICE);
    if (ioBuffer == NULL || service == NULL) return NULL;
    if (xilHostAppSvcGrowIOBuffer(service, ioBuffer, size, 0) != 1) return NULL;
    /* Tested after the growth, so callers can encode into the buffer without a check of their own. */
    return ioBuffer->buffer != NULL ? ioBuffer : NULL;
}

bool blockRunCommand(SimStruct *S, uint8_t code, ExchangeKind kind) {
    XilIOBufferHandle *ioBuffer = growIOBuffer(S, CMD_SHORT_SIZE);
    if (ioBuffer == NULL) return false;
    xilEncodeCommand(ioBuffer->buffer, code);
    return blockSendCommand(S, ioBuffer, CMD_SHORT_SIZE) && blockReadResponse(S, kind);
}

bool blockExchangeParameters(SimStruct *S) {
    const int32_t *started = (const int32_t *)blockSlot(S, SLOT_IS_XIL_APPLICATION_STARTED);
    /* With no application running there is nothing to exchange, which counts as success. */
    if (started == NULL || *started != 1) return true;
    if (blockSlot(S, SLOT_IO_BUFFER) == NULL || blockSlot(S, SLOT_XIL_SERVICE) == NULL) {
        return true;
    }
    return blockRunCommand(S, CMD_PARAMETERS, EXCHANGE_COMMON);
}

void blockProcessParameters(SimStruct *S) { (void)blockExchangeParameters(S); }

void blockOutputs(SimStruct *S, int tid) {
    if (tid == -2) return;
    int sampleTimeIndex = ssGetInputPortSampleTimeIndex(S, 0);
    /* A negative index skips the sample hit test, so the step then runs whatever the task. */
    if (sampleTimeIndex >= 0 && !ssIsSampleHit(S, sampleTimeIndex, tid)) return;
    XilIOBufferHandle *ioBuffer = growIOBuffer(S, CMD_STEP_SIZE);
    if (ioBuffer == NULL) return;
    xilEncodeStepCommand(ioBuffer->buffer, ssGetInputPortSignal(S, 0));
    /* The output port is written only by an output data item in the response, so a failed send
       leaves its value unchanged. */
    if (!blockSendCommand(S, ioBuffer, CMD_STEP_SIZE)) return;
    (void)blockReadResponse(S, EXCHANGE_STEP);
}
