/* The per-block record the simulator hands to every S-function method, and the accessors the
 * plug-ins use on it.
 *
 * The record is owned by the host (host/): it allocates the ports, sample times, work vectors
 * and DWorks after mdlInitializeSizes has declared their counts, and fills the entries
 * (function pointers) through which the plug-in registers counts and dimensions. A plug-in
 * only writes through the accessors below during method calls.
 *
 * Calling convention between host and plug-in (see sfun_glue.h for the plug-in side):
 *   registration: mexFunction(1, plhs, 4, prhs) with
 *     prhs[0] = 1x1 double whose 8 bytes hold the SimStruct address (memcpy'd pointer),
 *     prhs[1] = empty, prhs[2] = 1x1 double SS_LAYOUT_VERSION, prhs[3] = 1x1 double flag 0.
 *     The glue checks the S-function name, fills S->methods, runs mdlInitializeSizes, adds
 *     SS_OPTION_GLUE_BIT to the options word and answers plhs[0] = 1x40 double sizes vector
 *     (indices SS_SIZE_*).
 *   later calls: the host calls the methods in S->methods directly, or mexFunction with the
 *     same first three arguments and prhs[3] = the method's flag (enum SsMethodFlag); a
 *     method the block does not define is answered with an error status.
 *   command line: mexFunction(nlhs, plhs, nrhs >= 4, prhs) with (t, x, u, flag, p1, p2, ...)
 *     where prhs[0] is not a SimStruct carrier: the glue builds its own SimStruct in sizes-only
 *     mode (mode 1), without generic host function or entries, with p1... as dialog
 *     parameters, and answers flag 0 with the sizes vector. */
#ifndef QUILLET_HOST_IFACE_SIMSTRUCT_H
#define QUILLET_HOST_IFACE_SIMSTRUCT_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "mex.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SS_LAYOUT_VERSION 8480229
#define SS_OPTION_GLUE_BIT 0x2000u
#define SS_SIZES_VECTOR_LENGTH 40

/* Built-in data type ids. */
#define SS_DOUBLE 0
#define SS_SINGLE 1
#define SS_INVALID_DTYPE_ID (-10)
/* A port data type not yet set by the block: the host propagates one (inherited). */
#define SS_DYNAMICALLY_TYPED (-1)

/* Frame settings of a port. */
#define SS_FRAME_INHERITED (-1)
#define SS_FRAME_NO 0
#define SS_FRAME_YES 1

/* Simulation modes (SimStruct.mode). Mode 2 carries a sub-mode. */
#define SS_MODE_NORMAL 0
#define SS_MODE_SIZES_ONLY 1
#define SS_MODE_SUBMODES 2

#define SS_INHERITED_SAMPLE_TIME (-1.0)

/* Indices into the sizes vector the registration call answers. */
enum {
    SS_SIZE_NUM_CONT_STATES = 0,
    SS_SIZE_NUM_DISC_STATES = 1,
    SS_SIZE_NUM_OUTPUT_PORTS = 2,
    SS_SIZE_NUM_INPUT_PORTS = 3,
    SS_SIZE_NUM_SFCN_PARAMS = 4,
    SS_SIZE_NUM_SAMPLE_TIMES = 5,
    SS_SIZE_NUM_RWORK = 6,
    SS_SIZE_NUM_IWORK = 7,
    SS_SIZE_NUM_PWORK = 8,
    SS_SIZE_NUM_MODES = 9,
    SS_SIZE_NUM_NONSAMPLED_ZCS = 10,
    SS_SIZE_NUM_DWORK = 11,
    SS_SIZE_OPTIONS = 12,
    SS_SIZE_FLAGS = 13,
    SS_SIZE_SFCN_LEVEL = 14,
    SS_SIZE_INPUT0_WIDTH = 15,
    SS_SIZE_OUTPUT0_WIDTH = 16,
    SS_SIZE_INPUT0_DTYPE = 17,
    SS_SIZE_OUTPUT0_DTYPE = 18,
    SS_SIZE_INPUT0_FEEDTHROUGH = 19
    /* 20..39 are zero */
};

/* Method flags for calls through mexFunction, and indices into SsMethods by kind. */
typedef enum {
    SS_CALL_INITIALIZE_SIZES = 0,
    SS_CALL_DERIVATIVES = 1,
    SS_CALL_UPDATE = 2,
    SS_CALL_OUTPUTS = 3,
    SS_CALL_GET_TIME_OF_NEXT_VAR_HIT = 4,
    SS_CALL_ZERO_CROSSINGS = 5,
    SS_CALL_INITIALIZE_SAMPLE_TIMES = 6,
    SS_CALL_INITIALIZE_CONDITIONS = 7,
    SS_CALL_START = 8,
    SS_CALL_TERMINATE = 9,
    SS_CALL_SET_WORK_WIDTHS = 10,
    SS_CALL_CHECK_PARAMETERS = 11,
    SS_CALL_PROCESS_PARAMETERS = 12,
    SS_CALL_SETUP_RUNTIME_RESOURCES = 13,
    SS_CALL_CLEANUP_RUNTIME_RESOURCES = 14,
    SS_CALL_ENABLE = 15,
    SS_CALL_DISABLE = 16,
    SS_CALL_SET_DEFAULT_PORT_DATA_TYPES = 17,
    SS_CALL_SET_INPUT_PORT_DATA_TYPE = 18,    /* prhs[4] port, prhs[5] id */
    SS_CALL_SET_OUTPUT_PORT_DATA_TYPE = 19,   /* prhs[4] port, prhs[5] id */
    SS_CALL_SET_INPUT_PORT_FRAME_DATA = 20,   /* prhs[4] port, prhs[5] frame */
    SS_CALL_SET_INPUT_PORT_SAMPLE_TIME = 21,  /* prhs[4] port, prhs[5] period, prhs[6] offset */
    SS_CALL_SET_OUTPUT_PORT_SAMPLE_TIME = 22, /* prhs[4] port, prhs[5] period, prhs[6] offset */
    SS_CALL_GET_SIM_STATE = 23,               /* answers plhs[0] */
    SS_CALL_SET_SIM_STATE = 24,               /* prhs[4] the state */
    SS_CALL_COUNT
} SsMethodFlag;

typedef struct SimStruct_tag SimStruct;

typedef void (*SsMethod)(SimStruct *S);

/* The methods a plug-in hands to the host at registration; null = not defined by the block. */
typedef struct {
    void (*initializeSizes)(SimStruct *S);
    void (*initializeSampleTimes)(SimStruct *S);
    void (*setInputPortDataType)(SimStruct *S, int port, int dataTypeId);
    void (*setOutputPortDataType)(SimStruct *S, int port, int dataTypeId);
    void (*setDefaultPortDataTypes)(SimStruct *S);
    void (*setInputPortFrameData)(SimStruct *S, int port, int frame);
    void (*setInputPortSampleTime)(SimStruct *S, int port, double period, double offset);
    void (*setOutputPortSampleTime)(SimStruct *S, int port, double period, double offset);
    void (*setWorkWidths)(SimStruct *S);
    void (*checkParameters)(SimStruct *S);
    void (*processParameters)(SimStruct *S);
    void (*setupRuntimeResources)(SimStruct *S);
    void (*start)(SimStruct *S);
    void (*initializeConditions)(SimStruct *S);
    void (*outputs)(SimStruct *S, int tid);
    void (*update)(SimStruct *S, int tid);
    void (*derivatives)(SimStruct *S);
    void (*zeroCrossings)(SimStruct *S);
    void (*getTimeOfNextVarHit)(SimStruct *S);
    void (*enable)(SimStruct *S);
    void (*disable)(SimStruct *S);
    mxArray *(*getSimState)(SimStruct *S);
    void (*setSimState)(SimStruct *S, const mxArray *state);
    void (*terminate)(SimStruct *S);
    void (*cleanupRuntimeResources)(SimStruct *S);
    /* Registered through slmrRegisterSystemInitializeMethod / ...SystemResetMethod. */
    void (*systemInitialize)(SimStruct *S);
    void (*systemReset)(SimStruct *S);
} SsMethods;

/* A dimensions record handed to the dimension entries. */
typedef struct {
    int width;       /* number of elements */
    int numDims;     /* number of dimensions */
    const int *dims; /* numDims values */
} SsDimsInfo;

/* One input or output port. */
typedef struct {
    int width;
    int numDims;
    int dims[2];
    int dataTypeId;        /* SS_DOUBLE, SS_SINGLE, ...; SS_DYNAMICALLY_TYPED until set */
    int complexSignal;     /* 0 real, 1 complex */
    int directFeedThrough; /* inputs only */
    double sampleTime;     /* port-based sample times */
    double offsetTime;
    int sampleTimeIndex; /* index into the block's sample times; -1 = none */
    /* Host attribute bits. Inputs: bit 0, reuse/optimisation field bits 1-2, frame field
     * bits 3-4, required-contiguous bit 5, bit 9. Outputs: reuse/optimisation field bits 0-1,
     * frame field bits 2-3, field bits 8-9, bits 12 and 15. A frame field holds the setting
     * masked to 2 bits (inherited -1 reads as 3). */
    uint32_t attributes;
    int32_t identifier; /* second-level port information: data type identifier from host */
    void *signal;       /* contiguous buffer, width elements of dataTypeId, host-owned */
} SsPortInfo;

/* One DWork vector. */
typedef struct {
    int dataTypeId;
    int width;
    void *data; /* host-allocated: width * size of dataTypeId bytes, zeroed */
} SsDWork;

/* Host entries: the plug-in registers counts and dimensions through these. An entry answers 0
 * for refusal, anything else for success. A null dimension entry counts as success; a null
 * DWork-count entry means DWorks cannot be registered. */
typedef struct {
    int (*setNumInputPorts)(SimStruct *S, int count);
    int (*setNumOutputPorts)(SimStruct *S, int count);
    int (*setInputPortDimensionInfo)(SimStruct *S, int port, const SsDimsInfo *dims);
    int (*setOutputPortDimensionInfo)(SimStruct *S, int port, const SsDimsInfo *dims);
    int (*setNumDWork)(SimStruct *S, int count);
    int (*setDataTypeSize)(SimStruct *S, int dataTypeId, int sizeInBytes);
    /* Size in bytes of a built-in or registered data type; 0 when the type has no size. */
    int (*getDataTypeSize)(SimStruct *S, int dataTypeId);
    /* The generic host function: (S, operation, integer argument, data) -> 0 = refused. */
    int (*genericFcn)(SimStruct *S, int operation, int intArg, void *data);
} SsHostEntries;

/* Data of generic host operation 327, the data type id registered under a name: the host
 * writes the id (SS_INVALID_DTYPE_ID when there is none) to *dataTypeId. */
typedef struct {
    const char *name;
    int32_t *dataTypeId;
} SsDataTypeIdQuery;

/* Model-wide information shared by all blocks of one simulation. */
typedef struct {
    int mode;    /* SS_MODE_* */
    int subMode; /* meaningful in mode 2 */
    double t;    /* current simulation time */
    double fixedStepSize;
    SimStruct *root; /* the top-level SimStruct; its path is the root model's name */
    void *extension; /* optional extension; null in the command-line sizes call */
} SsModelInfo;

struct SimStruct_tag {
    const char *sfcnName;  /* the S-function name the host loaded the plug-in under */
    const char *path;      /* full block path */
    const char *modelName; /* name of the model the block belongs to */
    SimStruct *parent;     /* null for the root */
    SsModelInfo *mdlInfo;
    SsHostEntries entries;
    SsMethods methods;
    const char *errorStatus;

    /* Declared sizes. */
    int numSFcnParams;   /* declared by the block */
    int sfcnParamsCount; /* held by the host for the block */
    const mxArray **sfcnParams;
    int numContStates, numDiscStates;
    int numInputPorts, numOutputPorts;
    int numSampleTimes; /* -1 = port-based */
    int numRWork, numIWork, numPWork, numModes, numNonsampledZCs;
    int numDWork;
    int sfcnLevel; /* generated-S-function level */
    uint32_t options;
    uint32_t sizeFlags; /* fields at bits 11-12, 17-18, 19-22 (sim-state compliance) */

    SsPortInfo *inputs; /* numInputPorts entries, allocated by the host's entry */
    SsPortInfo *outputs;
    double *sampleTimes; /* period per sample time; host allocates max(numSampleTimes, 1) */
    double *offsetTimes;
    int *sampleTimeTaskIds; /* task id the host assigned to each sample time */
    bool *sampleHits;       /* per sample time, for the current step */
    void **pwork;           /* numPWork slots, zeroed */
    SsDWork *dwork;         /* numDWork entries */

    double tNext;   /* next-hit time */
    int tNextTid;   /* next-hit task id */
    void *hostData; /* the host's own bookkeeping; plug-ins do not touch it */
};

/* ---- Accessors (inline; they write the record or call the host entries). ---- */

static inline void ssSetErrorStatus(SimStruct *S, const char *msg) { S->errorStatus = msg; }
static inline const char *ssGetErrorStatus(const SimStruct *S) { return S->errorStatus; }
static inline const char *ssGetPath(const SimStruct *S) { return S->path; }
static inline const char *ssGetModelName(const SimStruct *S) { return S->modelName; }
static inline SimStruct *ssGetRootSS(const SimStruct *S) {
    return S->mdlInfo ? S->mdlInfo->root : 0;
}
static inline double ssGetT(const SimStruct *S) { return S->mdlInfo ? S->mdlInfo->t : 0.0; }
static inline int ssGetSimMode(const SimStruct *S) {
    return S->mdlInfo ? S->mdlInfo->mode : SS_MODE_SIZES_ONLY;
}
static inline int ssGetSimSubMode(const SimStruct *S) {
    return S->mdlInfo ? S->mdlInfo->subMode : 0;
}
static inline void *ssGetExtension(const SimStruct *S) {
    return S->mdlInfo ? S->mdlInfo->extension : 0;
}

/* Generic host function; absent in the command-line sizes call. */
typedef int (*SsGenericFcn)(SimStruct *S, int operation, int intArg, void *data);
static inline SsGenericFcn ssGetGenericFcn(const SimStruct *S) { return S->entries.genericFcn; }
/* Calls the generic host function; an absent function counts as refusal (0). */
static inline int ssCallGenericFcn(SimStruct *S, int operation, int intArg, void *data) {
    return S->entries.genericFcn ? S->entries.genericFcn(S, operation, intArg, data) : 0;
}

/* Dialog parameters. */
static inline void ssSetNumSFcnParams(SimStruct *S, int n) { S->numSFcnParams = n; }
static inline int ssGetNumSFcnParams(const SimStruct *S) { return S->numSFcnParams; }
static inline int ssGetSFcnParamsCount(const SimStruct *S) { return S->sfcnParamsCount; }
static inline const mxArray *ssGetSFcnParam(const SimStruct *S, int i) { return S->sfcnParams[i]; }

/* States, work vectors, modes, zero crossings. */
static inline void ssSetNumContStates(SimStruct *S, int n) { S->numContStates = n; }
static inline void ssSetNumDiscStates(SimStruct *S, int n) { S->numDiscStates = n; }
static inline void ssSetNumRWork(SimStruct *S, int n) { S->numRWork = n; }
static inline void ssSetNumIWork(SimStruct *S, int n) { S->numIWork = n; }
static inline void ssSetNumPWork(SimStruct *S, int n) { S->numPWork = n; }
static inline void ssSetNumModes(SimStruct *S, int n) { S->numModes = n; }
static inline void ssSetNumNonsampledZCs(SimStruct *S, int n) { S->numNonsampledZCs = n; }
static inline void **ssGetPWork(const SimStruct *S) { return S->pwork; }
static inline void ssSetSFcnLevel(SimStruct *S, int level) { S->sfcnLevel = level; }

/* Options word and size-flags fields. */
static inline void ssSetOptions(SimStruct *S, uint32_t options) { S->options = options; }
static inline uint32_t ssGetOptions(const SimStruct *S) { return S->options; }
static inline void ssSetSizeFlagsField(SimStruct *S, unsigned lowBit, unsigned bits,
                                       uint32_t value) {
    uint32_t mask = ((1u << bits) - 1u) << lowBit;
    S->sizeFlags = (S->sizeFlags & ~mask) | ((value << lowBit) & mask);
}
static inline uint32_t ssGetSizeFlagsField(const SimStruct *S, unsigned lowBit, unsigned bits) {
    return (S->sizeFlags >> lowBit) & ((1u << bits) - 1u);
}
/* Sim-state compliance: the 4-bit field at bits 19-22. */
static inline void ssSetSimStateCompliance(SimStruct *S, uint32_t v) {
    ssSetSizeFlagsField(S, 19, 4, v);
}
static inline uint32_t ssGetSimStateCompliance(const SimStruct *S) {
    return ssGetSizeFlagsField(S, 19, 4);
}

/* Ports: counts through the host's entries (0 = refused). */
static inline int ssSetNumInputPorts(SimStruct *S, int n) {
    return S->entries.setNumInputPorts ? S->entries.setNumInputPorts(S, n) : 0;
}
static inline int ssSetNumOutputPorts(SimStruct *S, int n) {
    return S->entries.setNumOutputPorts ? S->entries.setNumOutputPorts(S, n) : 0;
}
static inline int ssGetNumInputPorts(const SimStruct *S) { return S->numInputPorts; }
static inline int ssGetNumOutputPorts(const SimStruct *S) { return S->numOutputPorts; }
static inline int ssSetInputPortDimensionInfo(SimStruct *S, int port, const SsDimsInfo *d) {
    return S->entries.setInputPortDimensionInfo ? S->entries.setInputPortDimensionInfo(S, port, d)
                                                : 1;
}
static inline int ssSetOutputPortDimensionInfo(SimStruct *S, int port, const SsDimsInfo *d) {
    return S->entries.setOutputPortDimensionInfo ? S->entries.setOutputPortDimensionInfo(S, port, d)
                                                 : 1;
}
static inline void ssSetInputPortWidth(SimStruct *S, int p, int w) {
    S->inputs[p].width = w;
    S->inputs[p].numDims = 1;
    S->inputs[p].dims[0] = w;
}
static inline void ssSetOutputPortWidth(SimStruct *S, int p, int w) {
    S->outputs[p].width = w;
    S->outputs[p].numDims = 1;
    S->outputs[p].dims[0] = w;
}
static inline int ssGetInputPortWidth(const SimStruct *S, int p) { return S->inputs[p].width; }
static inline int ssGetOutputPortWidth(const SimStruct *S, int p) { return S->outputs[p].width; }
static inline void ssSetInputPortDataType(SimStruct *S, int p, int id) {
    S->inputs[p].dataTypeId = id;
}
static inline void ssSetOutputPortDataType(SimStruct *S, int p, int id) {
    S->outputs[p].dataTypeId = id;
}
static inline int ssGetInputPortDataType(const SimStruct *S, int p) {
    return S->inputs[p].dataTypeId;
}
static inline int ssGetOutputPortDataType(const SimStruct *S, int p) {
    return S->outputs[p].dataTypeId;
}
static inline void ssSetInputPortComplexSignal(SimStruct *S, int p, int c) {
    S->inputs[p].complexSignal = c;
}
static inline void ssSetOutputPortComplexSignal(SimStruct *S, int p, int c) {
    S->outputs[p].complexSignal = c;
}
static inline void ssSetInputPortDirectFeedThrough(SimStruct *S, int p, int f) {
    S->inputs[p].directFeedThrough = f;
}
static inline void ssSetInputPortSampleTime(SimStruct *S, int p, double t) {
    S->inputs[p].sampleTime = t;
}
static inline void ssSetInputPortOffsetTime(SimStruct *S, int p, double t) {
    S->inputs[p].offsetTime = t;
}
static inline void ssSetOutputPortSampleTime(SimStruct *S, int p, double t) {
    S->outputs[p].sampleTime = t;
}
static inline void ssSetOutputPortOffsetTime(SimStruct *S, int p, double t) {
    S->outputs[p].offsetTime = t;
}
static inline int ssGetInputPortSampleTimeIndex(const SimStruct *S, int p) {
    return S->inputs[p].sampleTimeIndex;
}

/* Attribute bit fields of the port records. */
static inline void ssSetPortAttrField(SsPortInfo *port, unsigned lowBit, unsigned bits,
                                      uint32_t v) {
    uint32_t mask = ((1u << bits) - 1u) << lowBit;
    port->attributes = (port->attributes & ~mask) | ((v << lowBit) & mask);
}
static inline uint32_t ssGetPortAttrField(const SsPortInfo *port, unsigned lowBit, unsigned bits) {
    return (port->attributes >> lowBit) & ((1u << bits) - 1u);
}
static inline void ssSetInputPortRequiredContiguous(SimStruct *S, int p, int on) {
    ssSetPortAttrField(&S->inputs[p], 5, 1, on ? 1u : 0u);
}
static inline int ssGetInputPortRequiredContiguous(const SimStruct *S, int p) {
    return (int)ssGetPortAttrField(&S->inputs[p], 5, 1);
}
static inline int ssFrameFromField(uint32_t v) { return v == 3u ? SS_FRAME_INHERITED : (int)v; }
static inline void ssSetInputPortFrameData(SimStruct *S, int p, int frame) {
    ssSetPortAttrField(&S->inputs[p], 3, 2, (uint32_t)frame & 3u);
}
static inline int ssGetInputPortFrameData(const SimStruct *S, int p) {
    return ssFrameFromField(ssGetPortAttrField(&S->inputs[p], 3, 2));
}
static inline void ssSetOutputPortFrameData(SimStruct *S, int p, int frame) {
    ssSetPortAttrField(&S->outputs[p], 2, 2, (uint32_t)frame & 3u);
}
static inline int ssGetOutputPortFrameData(const SimStruct *S, int p) {
    return ssFrameFromField(ssGetPortAttrField(&S->outputs[p], 2, 2));
}

/* Port buffers (contiguous). */
static inline const void *ssGetInputPortSignal(const SimStruct *S, int p) {
    return S->inputs[p].signal;
}
static inline void *ssGetOutputPortSignal(const SimStruct *S, int p) {
    return S->outputs[p].signal;
}

/* Sample times. */
static inline void ssSetNumSampleTimes(SimStruct *S, int n) { S->numSampleTimes = n; }
static inline void ssSetSampleTime(SimStruct *S, int i, double t) { S->sampleTimes[i] = t; }
static inline void ssSetOffsetTime(SimStruct *S, int i, double t) { S->offsetTimes[i] = t; }
static inline int ssGetSampleTimeTaskID(const SimStruct *S, int i) {
    return S->sampleTimeTaskIds[i];
}
static inline bool ssIsSampleHit(const SimStruct *S, int i, int tid) {
    (void)tid;
    return S->sampleHits[i];
}
static inline double ssGetTNext(const SimStruct *S) { return S->tNext; }
static inline void ssSetTNext(SimStruct *S, double t) { S->tNext = t; }
static inline int ssGetTNextTid(const SimStruct *S) { return S->tNextTid; }
static inline void ssSetTNextTid(SimStruct *S, int tid) { S->tNextTid = tid; }

/* DWorks. */
static inline int ssSetNumDWork(SimStruct *S, int n) {
    return S->entries.setNumDWork ? S->entries.setNumDWork(S, n) : 0;
}
static inline bool ssHasDWorkEntry(const SimStruct *S) { return S->entries.setNumDWork != 0; }
static inline void ssSetDWorkDataType(SimStruct *S, int i, int id) { S->dwork[i].dataTypeId = id; }
static inline void ssSetDWorkWidth(SimStruct *S, int i, int w) { S->dwork[i].width = w; }
static inline void *ssGetDWork(const SimStruct *S, int i) { return S->dwork[i].data; }
static inline int ssSetDataTypeSize(SimStruct *S, int id, int size) {
    return S->entries.setDataTypeSize ? S->entries.setDataTypeSize(S, id, size) : 0;
}
/* 0 when the type has no size or the host gives no size entry. */
static inline int ssGetDataTypeSize(SimStruct *S, int id) {
    return S->entries.getDataTypeSize ? S->entries.getDataTypeSize(S, id) : 0;
}

#ifdef __cplusplus
}
#endif

#endif
