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

/* Operation numbers, with the integer argument and data the plug-ins pass. */
enum {
    /* Configuration checked against the parent model. */
    HOST_OP_CONFIG_122 = 122,         /* int 1, no data; after the sim-state compliance */
    HOST_OP_CONFIG_113 = 113,         /* int 2, no data */
    HOST_OP_CONFIG_261 = 261,         /* int 0, no data */
    HOST_OP_CONFIG_91 = 91,           /* int -1, double 1.0 */
    HOST_OP_START_TIME = 70,          /* int -1, double */
    HOST_OP_STOP_TIME = 71,           /* int -1, double */
    HOST_OP_HARDWARE_SETTINGS = 90,   /* int HOST_HARDWARE_SETTINGS_COUNT, int32_t[17] */
    HOST_OP_TWO_VALUE_SETTINGS = 174, /* int 2, int32_t[2]: hostTwoValueSettings() */
    HOST_OP_CONFIG_294 = 294,         /* int 0, text */
    HOST_OP_CONFIG_244 = 244,         /* int 0, no data */
    HOST_OP_CONFIG_67 = 67,           /* int 0 or 2, one byte */
    HOST_OP_SOLVER_NAME = 68,         /* int 0, text */
    HOST_OP_CONFIG_39 = 39,           /* int 1, no data */
    HOST_OP_FIXED_STEP_SIZE = 69,     /* int 0, double */
    HOST_OP_CONFIG_260 = 260,         /* int 2, no data */
    HOST_OP_CONFIG_302 = 302,         /* int 1, no data */
    /* Ports. */
    HOST_OP_INPUT_PORT_SETTING = 106,   /* int port, int32_t 0 */
    HOST_OP_OUTPUT_PORT_SETTING = 107,  /* int port, int32_t 0 */
    HOST_OP_DATA_TYPE_ID_BY_NAME = 327, /* int port, SsDataTypeIdQuery (simstruct.h) */
    HOST_OP_OUTPUT_141 = 141,           /* int 0, one byte */
    HOST_OP_OUTPUT_142 = 142,           /* int 0, three bytes */
    HOST_OP_OUTPUT_158 = 158,           /* int 0, one byte */
    /* Block-level settings. */
    HOST_OP_FIRST_RANGE_MIN = 136,           /* int 0, double */
    HOST_OP_FIRST_RANGE_MAX = 137,           /* int 0, double */
    HOST_OP_SECOND_RANGE_MIN = 138,          /* int 0, double */
    HOST_OP_SECOND_RANGE_MAX = 139,          /* int 0, double */
    HOST_OP_BLOCK_42 = 42,                   /* int 0, text (or a zero-filled record) */
    HOST_OP_BLOCK_246 = 246,                 /* int 2, no data */
    HOST_OP_BLOCK_323 = 323,                 /* int 1, no data */
    HOST_OP_BLOCK_84 = 84,                   /* int 1, no data */
    HOST_OP_BLOCK_143 = 143,                 /* int 0, one byte */
    HOST_OP_BLOCK_229 = 229,                 /* int 0, no data */
    HOST_OP_EXT_197 = 197,                   /* int 0, one byte */
    HOST_OP_MULTI_INSTANCE_DIAGNOSTIC = 268, /* int 0, XML text */
    HOST_OP_EXT_207 = 207,                   /* int 0, one byte */
    HOST_OP_EXT_217 = 217,                   /* int 0, one byte */
    HOST_OP_BLOCK_250 = 250,                 /* int 0, one byte */
    HOST_OP_BLOCK_296 = 296,                 /* int 0, no data */
    HOST_OP_BLOCK_326 = 326,                 /* int -1, no data */
    HOST_OP_MODEL_NAMES = 75,                /* int n, const char *[2 n] */
    HOST_OP_SYMBOL_LIST = 72,                /* int 0, HostSymbolListRecord */
    HOST_OP_NEW_DATA_TYPE_ID = 132,          /* int 0, int32_t filled by the simulator */
    HOST_OP_VERSION_TEXT = 299,              /* int 0, text */
    HOST_OP_BLOCK_252 = 252,                 /* int 0, no data */
    /* Work widths. */
    HOST_OP_WORK_148 = 148, /* int 1, no data */
    HOST_OP_WORK_74 = 74,   /* int 0, const char *[1] */
    HOST_OP_WORK_73 = 73,   /* int 0, const char *[1] */
    /* Run-time resources. */
    HOST_OP_RUN_MARKER = 95,       /* int 0, void * filled by the simulator */
    HOST_OP_CONTEXT_TASK_ID = 96,  /* int 0, int32_t filled by the simulator */
    HOST_OP_INSTANCE_DATA_MAP = 64 /* int 0, address of the instance's data map */
};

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

/* What is known of an operation, or null for a number no plug-in uses. */
static inline const HostOperationInfo *hostOperationInfo(int operation) {
#define HOST_OP_ROW(op, kind, count) \
    { op, #op, kind, count }
    static const HostOperationInfo table[] = {
        HOST_OP_ROW(HOST_OP_CONFIG_122, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_CONFIG_113, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_CONFIG_261, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_CONFIG_91, HOST_DATA_DOUBLE, 0),
        HOST_OP_ROW(HOST_OP_START_TIME, HOST_DATA_DOUBLE, 0),
        HOST_OP_ROW(HOST_OP_STOP_TIME, HOST_DATA_DOUBLE, 0),
        HOST_OP_ROW(HOST_OP_HARDWARE_SETTINGS, HOST_DATA_INT32_ARRAY, 0),
        HOST_OP_ROW(HOST_OP_TWO_VALUE_SETTINGS, HOST_DATA_BYTES, 8),
        HOST_OP_ROW(HOST_OP_CONFIG_294, HOST_DATA_TEXT, 0),
        HOST_OP_ROW(HOST_OP_CONFIG_244, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_CONFIG_67, HOST_DATA_BYTES, 1),
        HOST_OP_ROW(HOST_OP_SOLVER_NAME, HOST_DATA_TEXT, 0),
        HOST_OP_ROW(HOST_OP_CONFIG_39, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_FIXED_STEP_SIZE, HOST_DATA_DOUBLE, 0),
        HOST_OP_ROW(HOST_OP_CONFIG_260, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_CONFIG_302, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_INPUT_PORT_SETTING, HOST_DATA_INT32, 0),
        HOST_OP_ROW(HOST_OP_OUTPUT_PORT_SETTING, HOST_DATA_INT32, 0),
        HOST_OP_ROW(HOST_OP_DATA_TYPE_ID_BY_NAME, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_OUTPUT_141, HOST_DATA_BYTES, 1),
        HOST_OP_ROW(HOST_OP_OUTPUT_142, HOST_DATA_BYTES, 3),
        HOST_OP_ROW(HOST_OP_OUTPUT_158, HOST_DATA_BYTES, 1),
        HOST_OP_ROW(HOST_OP_FIRST_RANGE_MIN, HOST_DATA_DOUBLE, 0),
        HOST_OP_ROW(HOST_OP_FIRST_RANGE_MAX, HOST_DATA_DOUBLE, 0),
        HOST_OP_ROW(HOST_OP_SECOND_RANGE_MIN, HOST_DATA_DOUBLE, 0),
        HOST_OP_ROW(HOST_OP_SECOND_RANGE_MAX, HOST_DATA_DOUBLE, 0),
        HOST_OP_ROW(HOST_OP_BLOCK_42, HOST_DATA_TEXT, 0),
        HOST_OP_ROW(HOST_OP_BLOCK_246, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_BLOCK_323, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_BLOCK_84, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_BLOCK_143, HOST_DATA_BYTES, 1),
        HOST_OP_ROW(HOST_OP_BLOCK_229, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_EXT_197, HOST_DATA_BYTES, 1),
        HOST_OP_ROW(HOST_OP_MULTI_INSTANCE_DIAGNOSTIC, HOST_DATA_TEXT, 0),
        HOST_OP_ROW(HOST_OP_EXT_207, HOST_DATA_BYTES, 1),
        HOST_OP_ROW(HOST_OP_EXT_217, HOST_DATA_BYTES, 1),
        HOST_OP_ROW(HOST_OP_BLOCK_250, HOST_DATA_BYTES, 1),
        HOST_OP_ROW(HOST_OP_BLOCK_296, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_BLOCK_326, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_MODEL_NAMES, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_SYMBOL_LIST, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_NEW_DATA_TYPE_ID, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_VERSION_TEXT, HOST_DATA_TEXT, 0),
        HOST_OP_ROW(HOST_OP_BLOCK_252, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_WORK_148, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_WORK_74, HOST_DATA_TEXT_LIST, 1),
        HOST_OP_ROW(HOST_OP_WORK_73, HOST_DATA_TEXT_LIST, 1),
        HOST_OP_ROW(HOST_OP_RUN_MARKER, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_CONTEXT_TASK_ID, HOST_DATA_OTHER, 0),
        HOST_OP_ROW(HOST_OP_INSTANCE_DATA_MAP, HOST_DATA_OTHER, 0),
    };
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
