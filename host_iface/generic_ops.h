/* Operations of the simulator's generic host function (ssCallGenericFcn: operation number,
 * integer argument, data pointer; 0 answers a refusal) that the plug-ins call, the data each
 * one takes, and the data records shared by both sides. Header-only and C-compatible: the
 * plug-ins call these operations, the host records and answers them.
 *
 * What most of these settings mean inside the simulator is the simulator's own; the plug-ins
 * only hand the values over. Those operations are named after the method that makes them
 * (CONFIG: the configuration checked against the parent model; INPUT/OUTPUT: port set-up;
 * BLOCK: block-level settings; EXT: only with the model extension; WORK: work widths) and
 * keep their number in the name. */
#ifndef QUILLET_HOST_IFACE_GENERIC_OPS_H
#define QUILLET_HOST_IFACE_GENERIC_OPS_H

#include <stddef.h>
#include <stdint.h>

/* How the data of an operation is read (for recording and tracing it). */
typedef enum {
    HOST_DATA_OTHER,       /* none, a record, or an out-parameter */
    HOST_DATA_DOUBLE,      /* one double */
    HOST_DATA_INT32,       /* one int32_t */
    HOST_DATA_INT32_ARRAY, /* as many int32_t as the integer argument says */
    HOST_DATA_BYTES,       /* a fixed number of bytes */
    HOST_DATA_TEXT,        /* a NUL-terminated text */
    HOST_DATA_TEXT_LIST    /* a fixed number of text pointers */
} HostDataKind;

typedef struct {
    int operation;
    const char *name; /* the constant's name, e.g. "HOST_OP_START_TIME" */
    HostDataKind data;
    size_t count; /* bytes of HOST_DATA_BYTES, pointers of HOST_DATA_TEXT_LIST */
} HostOperationInfo;

/* Every operation once: its constant, number, how its data is read (HostDataKind) and the
 * count of HOST_DATA_BYTES or HOST_DATA_TEXT_LIST, with the integer argument and data the
 * plug-ins pass. The numbers, the data kinds and the trace names are all made from this list. */
#define HOST_OPERATIONS(X)                                                                         \
    /* Configuration checked against the parent model. */                                          \
    X(HOST_OP_CONFIG_122, 122, HOST_DATA_OTHER,                                                    \
      0) /* int 1, no data; after the sim-state compliance */                                      \
    X(HOST_OP_CONFIG_113, 113, HOST_DATA_OTHER, 0) /* int 2, no data */                            \
    X(HOST_OP_CONFIG_261, 261, HOST_DATA_OTHER, 0) /* int 0, no data */                            \
    X(HOST_OP_CONFIG_91, 91, HOST_DATA_DOUBLE, 0)  /* int -1, double 1.0 */                        \
    X(HOST_OP_START_TIME, 70, HOST_DATA_DOUBLE, 0) /* int -1, double */                            \
    X(HOST_OP_STOP_TIME, 71, HOST_DATA_DOUBLE, 0)  /* int -1, double */                            \
    X(HOST_OP_HARDWARE_SETTINGS, 90, HOST_DATA_INT32_ARRAY,                                        \
      0) /* int HOST_HARDWARE_SETTINGS_COUNT, int32_t[17] */                                       \
    X(HOST_OP_TWO_VALUE_SETTINGS, 174, HOST_DATA_BYTES,                                            \
      8)                                           /* int 2, int32_t[2]: hostTwoValueSettings() */ \
    X(HOST_OP_CONFIG_294, 294, HOST_DATA_TEXT, 0)  /* int 0, text */                               \
    X(HOST_OP_CONFIG_244, 244, HOST_DATA_OTHER, 0) /* int 0, no data */                            \
    X(HOST_OP_CONFIG_67, 67, HOST_DATA_BYTES, 1)   /* int 0 or 2, one byte */                      \
    X(HOST_OP_SOLVER_NAME, 68, HOST_DATA_TEXT, 0)  /* int 0, text */                               \
    X(HOST_OP_CONFIG_39, 39, HOST_DATA_OTHER, 0)   /* int 1, no data */                            \
    X(HOST_OP_FIXED_STEP_SIZE, 69, HOST_DATA_DOUBLE, 0) /* int 0, double */                        \
    X(HOST_OP_CONFIG_260, 260, HOST_DATA_OTHER, 0)      /* int 2, no data */                       \
    X(HOST_OP_CONFIG_302, 302, HOST_DATA_OTHER, 0)      /* int 1, no data */                       \
    /* Ports. */                                                                                   \
    X(HOST_OP_INPUT_PORT_SETTING, 106, HOST_DATA_INT32, 0)  /* int port, int32_t 0 */              \
    X(HOST_OP_OUTPUT_PORT_SETTING, 107, HOST_DATA_INT32, 0) /* int port, int32_t 0 */              \
    X(HOST_OP_DATA_TYPE_ID_BY_NAME, 327, HOST_DATA_OTHER,                                          \
      0)                                           /* int port, SsDataTypeIdQuery (simstruct.h) */ \
    X(HOST_OP_OUTPUT_141, 141, HOST_DATA_BYTES, 1) /* int 0, one byte */                           \
    X(HOST_OP_OUTPUT_142, 142, HOST_DATA_BYTES, 3) /* int 0, three bytes */                        \
    X(HOST_OP_OUTPUT_158, 158, HOST_DATA_BYTES, 1) /* int 0, one byte */                           \
    /* Block-level settings. */                                                                    \
    X(HOST_OP_FIRST_RANGE_MIN, 136, HOST_DATA_DOUBLE, 0)  /* int 0, double */                      \
    X(HOST_OP_FIRST_RANGE_MAX, 137, HOST_DATA_DOUBLE, 0)  /* int 0, double */                      \
    X(HOST_OP_SECOND_RANGE_MIN, 138, HOST_DATA_DOUBLE, 0) /* int 0, double */                      \
    X(HOST_OP_SECOND_RANGE_MAX, 139, HOST_DATA_DOUBLE, 0) /* int 0, double */                      \
    X(HOST_OP_BLOCK_42, 42, HOST_DATA_TEXT, 0)    /* int 0, text (or a zero-filled record) */      \
    X(HOST_OP_BLOCK_246, 246, HOST_DATA_OTHER, 0) /* int 2, no data */                             \
    X(HOST_OP_BLOCK_323, 323, HOST_DATA_OTHER, 0) /* int 1, no data */                             \
    X(HOST_OP_BLOCK_84, 84, HOST_DATA_OTHER, 0)   /* int 1, no data */                             \
    X(HOST_OP_BLOCK_143, 143, HOST_DATA_BYTES, 1) /* int 0, one byte */                            \
    X(HOST_OP_BLOCK_229, 229, HOST_DATA_OTHER, 0) /* int 0, no data */                             \
    X(HOST_OP_EXT_197, 197, HOST_DATA_BYTES, 1)   /* int 0, one byte */                            \
    X(HOST_OP_MULTI_INSTANCE_DIAGNOSTIC, 268, HOST_DATA_TEXT, 0) /* int 0, XML text */             \
    X(HOST_OP_EXT_207, 207, HOST_DATA_BYTES, 1)                  /* int 0, one byte */             \
    X(HOST_OP_EXT_217, 217, HOST_DATA_BYTES, 1)                  /* int 0, one byte */             \
    X(HOST_OP_BLOCK_250, 250, HOST_DATA_BYTES, 1)                /* int 0, one byte */             \
    X(HOST_OP_BLOCK_296, 296, HOST_DATA_OTHER, 0)                /* int 0, no data */              \
    X(HOST_OP_BLOCK_326, 326, HOST_DATA_OTHER, 0)                /* int -1, no data */             \
    X(HOST_OP_MODEL_NAMES, 75, HOST_DATA_OTHER, 0)               /* int n, const char *[2 n] */    \
    X(HOST_OP_SYMBOL_LIST, 72, HOST_DATA_OTHER, 0)               /* int 0, HostSymbolListRecord */ \
    X(HOST_OP_NEW_DATA_TYPE_ID, 132, HOST_DATA_OTHER,                                              \
      0)                                            /* int 0, int32_t filled by the simulator */   \
    X(HOST_OP_VERSION_TEXT, 299, HOST_DATA_TEXT, 0) /* int 0, text */                              \
    X(HOST_OP_BLOCK_252, 252, HOST_DATA_OTHER, 0)   /* int 0, no data */                           \
    /* Work widths. */                                                                             \
    X(HOST_OP_WORK_148, 148, HOST_DATA_OTHER, 0)   /* int 1, no data */                            \
    X(HOST_OP_WORK_74, 74, HOST_DATA_TEXT_LIST, 1) /* int 0, const char *[1] */                    \
    X(HOST_OP_WORK_73, 73, HOST_DATA_TEXT_LIST, 1) /* int 0, const char *[1] */                    \
    /* Run-time resources. */                                                                      \
    X(HOST_OP_RUN_MARKER, 95, HOST_DATA_OTHER, 0) /* int 0, void * filled by the simulator */      \
    X(HOST_OP_CONTEXT_TASK_ID, 96, HOST_DATA_OTHER,                                                \
      0) /* int 0, int32_t filled by the simulator */                                              \
    X(HOST_OP_INSTANCE_DATA_MAP, 64, HOST_DATA_OTHER,                                              \
      0) /* int 0, address of the instance's data map */

/* Operation numbers. */
#define HOST_OP_ENUM_ENTRY(op, number, kind, count) op = number,
enum { HOST_OPERATIONS(HOST_OP_ENUM_ENTRY) };
#undef HOST_OP_ENUM_ENTRY

/* The hardware description of the target the model was built for, handed over by
 * HOST_OP_HARDWARE_SETTINGS; static storage, so the pointer stays valid. */
#define HOST_HARDWARE_SETTINGS_COUNT 17
static inline const int32_t *hostHardwareSettings(void) {
    static const int32_t settings[HOST_HARDWARE_SETTINGS_COUNT] = {
        8, 16, 32, 32, 32, 64, 32, 32, 32, 0, 2, 32, 1, 0, 2, 64, 0};
    return settings;
}

/* The two values of HOST_OP_TWO_VALUE_SETTINGS. */
#define HOST_TWO_VALUE_SETTINGS_COUNT 2
static inline const int32_t *hostTwoValueSettings(void) {
    static const int32_t settings[HOST_TWO_VALUE_SETTINGS_COUNT] = {0, 0};
    return settings;
}

/* Symbol kinds of the symbol list. */
enum {
    SYMBOL_KIND_FILE = 13,
    SYMBOL_KIND_FIRST_GLOBAL = 16,
    SYMBOL_KIND_GLOBAL = 17,
    SYMBOL_KIND_INTERFACE = 20
};

/* One symbol of the model code. The simulator reads the list by address, so the layout is
 * fixed at 32 bytes per entry. */
typedef struct {
    const char *text;  /* bytes 0-7: the symbol's text */
    uint64_t kind;     /* bytes 8-15: SYMBOL_KIND_* */
    int32_t index;     /* bytes 16-19: 0 for the model's own name, -1 otherwise */
    int32_t reserved;  /* bytes 20-23: 0 */
    const char *owner; /* bytes 24-31: owning model's name, or null */
} SymbolEntry;
#ifdef __cplusplus
static_assert(sizeof(SymbolEntry) == 32, "a symbol entry is 32 bytes");
#else
_Static_assert(sizeof(SymbolEntry) == 32, "a symbol entry is 32 bytes");
#endif

/* Data of HOST_OP_SYMBOL_LIST. */
typedef struct {
    const char *modelName;
    const SymbolEntry *symbols;
    int32_t count;
} HostSymbolListRecord;

/* What is known of an operation, or null for a number no plug-in uses. */
static inline const HostOperationInfo *hostOperationInfo(int operation) {
#define HOST_OP_ROW(op, number, kind, count) {op, #op, kind, count},
    static const HostOperationInfo table[] = {HOST_OPERATIONS(HOST_OP_ROW)};
#undef HOST_OP_ROW
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
        if (table[i].operation == operation) return &table[i];
    }
    return NULL;
}

/* The name of an operation ("HOST_OP_START_TIME"), or null for a number no plug-in uses. */
static inline const char *hostOperationName(int operation) {
    const HostOperationInfo *info = hostOperationInfo(operation);
    return info != NULL ? info->name : NULL;
}

#endif /* QUILLET_HOST_IFACE_GENERIC_OPS_H */
