/* Operation numbers of the simulator's generic host function that Quillet_msf uses, with the
 * data each one takes. */
#ifndef QUILLET_MSF_HOST_OPS_H
#define QUILLET_MSF_HOST_OPS_H

#include <stdint.h>

#include "symbol_list.h"

enum {
    /* Configuration checked against the parent model (registration). */
    HOST_OP_CONFIG_113 = 113,       /* int 2, no data */
    HOST_OP_CONFIG_261 = 261,       /* int 0, no data */
    HOST_OP_CONFIG_91 = 91,         /* int -1, double 1.0 */
    HOST_OP_START_TIME = 70,        /* int -1, double */
    HOST_OP_STOP_TIME = 71,         /* int -1, double */
    HOST_OP_HARDWARE_SETTINGS = 90, /* int 17, int32_t[17] */
    HOST_OP_CONFIG_294 = 294,       /* int 0, text */
    HOST_OP_CONFIG_174 = 174,       /* int 2, int32_t[2] */
    HOST_OP_CONFIG_244 = 244,       /* int 0, no data */
    HOST_OP_CONFIG_67 = 67,         /* int 0, one byte */
    HOST_OP_SOLVER_NAME = 68,       /* int 0, text */
    HOST_OP_CONFIG_39 = 39,         /* int 1, no data */
    HOST_OP_FIXED_STEP_SIZE = 69,   /* int 0, double */
    HOST_OP_CONFIG_260 = 260,       /* int 2, no data */
    HOST_OP_CONFIG_302 = 302,       /* int 1, no data */
    /* Ports. */
    HOST_OP_INPUT_PORT_106 = 106,  /* int port, int32_t 0 */
    HOST_OP_OUTPUT_PORT_107 = 107, /* int port, int32_t 0 */
    HOST_OP_PORT_IDENTIFIER = 327, /* int port, SsDataTypeIdQuery (simstruct.h) */
    HOST_OP_OUTPUT_141 = 141,      /* int 0, one byte */
    HOST_OP_OUTPUT_142 = 142,      /* int 0, three bytes */
    HOST_OP_OUTPUT_158 = 158,      /* int 0, one byte */
    /* Block-level settings. */
    HOST_OP_MIN_136 = 136,                   /* int 0, double */
    HOST_OP_MAX_137 = 137,                   /* int 0, double */
    HOST_OP_MIN_138 = 138,                   /* int 0, double */
    HOST_OP_MAX_139 = 139,                   /* int 0, double */
    HOST_OP_BLOCK_42 = 42,                   /* int 0, text */
    HOST_OP_BLOCK_246 = 246,                 /* int 2, no data */
    HOST_OP_BLOCK_323 = 323,                 /* int 1, no data */
    HOST_OP_BLOCK_84 = 84,                   /* int 1, no data */
    HOST_OP_BLOCK_143 = 143,                 /* int 0, one byte */
    HOST_OP_BLOCK_229 = 229,                 /* int 0, no data */
    HOST_OP_EXT_197 = 197,                   /* int 0, one byte; only with the model extension */
    HOST_OP_MULTI_INSTANCE_DIAGNOSTIC = 268, /* int 0, XML text */
    HOST_OP_EXT_207 = 207,                   /* int 0, one byte; only with the model extension */
    HOST_OP_EXT_217 = 217,                   /* int 0, one byte; only with the model extension */
    HOST_OP_BLOCK_250 = 250,                 /* int 0, one byte */
    HOST_OP_BLOCK_296 = 296,                 /* int 0, no data */
    HOST_OP_BLOCK_326 = 326,                 /* int -1, no data */
    HOST_OP_MODEL_NAMES = 75,                /* int 1, const char *[2] */
    HOST_OP_SYMBOL_LIST = 72,                /* int 0, HostSymbolListRecord */
    HOST_OP_DATA_TYPE_ID = 132,              /* int 0, int32_t filled by the simulator */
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

/* Data of HOST_OP_SYMBOL_LIST. */
typedef struct {
    const char *modelName;
    const SymbolEntry *symbols;
    int32_t count;
} HostSymbolListRecord;

#endif
