/* The names that cross between the SIL block and the host: the host functions and hooks the
 * block calls by name, the interface name it passes them, and the message ids it raises for
 * the host to render. Header-only and C-compatible: the block calls and raises these names,
 * the host registers, checks and renders the same ones. Each name is spelled once, in the
 * lists below. */
#ifndef QUILLET_HOST_IFACE_XIL_HOST_NAMES_H
#define QUILLET_HOST_IFACE_XIL_HOST_NAMES_H

/* The first two inputs of every SIL/PIL hook (the block path follows), and the start hook's
 * fourth input: the data type of the IO buffer's bytes. */
#define XIL_INTERFACE_NAME "@xil.connectivity.SimulatorInterface.getSILPILInterface"
#define XIL_HOOK_SECOND_INPUT 1.0
#define XIL_START_HOOK_DATA_TYPE "uint8"

/* Host functions the block calls through the utilities (or mexCallHost): constant, name. */
#define XIL_HOST_FUNCTIONS(X)                                                           \
    X(XIL_HOOK_INITIALIZE, "xil.pil.SILPILInterface.sfunctionInitializeHook")           \
    X(XIL_HOOK_START, "xil.pil.SILPILInterface.sfunctionPILStartHook")                  \
    X(XIL_HOOK_STREAM_INFO, "xil.pil.SILPILInterface.sfunctionGetRtIOStreamInfoHook")   \
    X(XIL_HOOK_STOP, "xil.pil.SILPILInterface.sfunctionPILStopHook")                    \
    X(XIL_HOOK_OPEN_TARGET_FILE, "xil.pil.SILPILInterface.sfunctionOpenTargetFileHook") \
    X(XIL_HOST_PIL_VERSION, "xil.pil.getPILVersion")                                    \
    X(XIL_HOST_ERROR, "host.error")

/* Message ids the block raises (the host's message catalogue renders each): constant, id. */
#define XIL_BLOCK_MESSAGES(X)                                               \
    X(XIL_MSG_DOUBLE_UNSUPPORTED, "PIL:pilverification:DoubleUnsupported")  \
    X(XIL_MSG_SINGLE_UNSUPPORTED, "PIL:pilverification:SingleUnsupported")  \
    X(XIL_MSG_UNKNOWN_TYPE_ID, "PIL:pilverification:UnknownTypeId")         \
    X(XIL_MSG_UNKNOWN_RESPONSE_ID, "PIL:pilverification:UnknownResponseId") \
    X(XIL_MSG_STATUS_FAILURE, "PIL:pilverification:PILError")               \
    X(XIL_MSG_TARGET_IO_ERROR, "PIL:pil:TargetIOError")                     \
    X(XIL_MSG_TARGET_FILE_ID_ERROR, "PIL:pil:TargetIOFopenFidError")        \
    X(XIL_MSG_TARGET_FILE_OPEN_ERROR, "PIL:pil:TargetIOFopenError")         \
    X(XIL_MSG_MALFORMED_RESPONSE, "PIL:pilverification:MalformedResponse")  \
    X(XIL_MSG_RESET_REFUSED, "PIL:pil:InitCondOptimCallbackError")          \
    X(XIL_MSG_TARGET_SIGNAL, "Connectivity:target:CaughtTargetSignalWithStderr")

#define XIL_NAME_CONSTANT(constant, text) constant,
#define XIL_NAME_CASE(constant, text) \
    case constant:                    \
        return text;

typedef enum { XIL_HOST_FUNCTIONS(XIL_NAME_CONSTANT) XIL_HOST_FUNCTION_COUNT } XilHostFunction;
typedef enum { XIL_BLOCK_MESSAGES(XIL_NAME_CONSTANT) XIL_BLOCK_MESSAGE_COUNT } XilBlockMessage;

/* The name of a host function; "" for a value outside the list. */
static inline const char *xilHostFunctionName(XilHostFunction function) {
    switch (function) {
        XIL_HOST_FUNCTIONS(XIL_NAME_CASE)
        default:
            return "";
    }
}

/* The id of a block message; "" for a value outside the list. */
static inline const char *xilBlockMessageId(XilBlockMessage message) {
    switch (message) {
        XIL_BLOCK_MESSAGES(XIL_NAME_CASE)
        default:
            return "";
    }
}

#undef XIL_NAME_CONSTANT
#undef XIL_NAME_CASE

#endif /* QUILLET_HOST_IFACE_XIL_HOST_NAMES_H */
