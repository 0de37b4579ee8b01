/* The model instance of Quillet_msf and the data map it hands to the simulator.
 *
 * The simulator allocates one ModelInstance as the storage of the block's DWork 0 and owns it.
 * The instance's data map follows the simulator's model-mapping format, version 1: a static part
 * shared by all instances (StaticDataMap) and a per-instance part (InstanceDataMap) whose
 * address goes to the simulator at set-up. The model has no signals, parameters or states, so
 * the map declares none; it carries the task identifiers the simulator assigned. */
#ifndef QUILLET_SIM_TARGET_MODEL_INSTANCE_H
#define QUILLET_SIM_TARGET_MODEL_INSTANCE_H

#include <stdint.h>

#include "model_names.h"
#include "simstruct.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One data-type entry of the static map. */
typedef struct {
    const char *cName;         /* type name in the model code */
    const char *simulatorName; /* type name in the simulator */
    int32_t numElements;       /* elements of a bus type; 0 for a plain type */
    int32_t elementMapIndex;   /* first entry in the element map */
    int32_t dataTypeId;        /* simulator data type id */
    int32_t isComplex;
    int32_t isPointer;
    int32_t reserved;
} MapDataType;

/* Names record of the static logging information. */
typedef struct {
    const char *systemName; /* empty: the model logs no system */
} StaticLoggingNames;

/* Static logging information: which context systems the instance reports. */
typedef struct {
    int32_t numContextSystems; /* 2 */
    int32_t *contextSystems;   /* contextSystemTable */
    const StaticLoggingNames *names;
} StaticLoggingInfo;

/* The static part of the data map. Read-only but for `logging`, which each instance
 * initialisation sets. */
typedef struct {
    const void *signals;
    int32_t numSignals;
    const void *rootInputs;
    int32_t numRootInputs;
    const void *rootOutputs;
    int32_t numRootOutputs;
    const void *blockParameters;
    int32_t numBlockParameters;
    const void *modelParameters;
    int32_t numModelParameters;
    const void *states;
    int32_t numStates;
    const MapDataType *dataTypes;
    int32_t numDataTypes;
    const void *dimensions;
    int32_t numDimensions;
    const void *fixPointMaps;
    int32_t numFixPointMaps;
    const void *elements;
    int32_t numElements;
    const void *sampleTimes;
    int32_t numSampleTimes;
    const char *targetType; /* "float": the model's real type */
    uint32_t checksum[4];   /* identifies the model's data layout */
    const StaticLoggingInfo *logging;
} StaticDataMap;

/* Pointers to the task bookkeeping of one instance. */
typedef struct {
    void **runMarkers;      /* the instance's runMarkers */
    int32_t *systemTaskIds; /* the instance's systemTaskIds */
    int32_t *globalTaskIds; /* the module's globalTaskIds */
} InstanceTaskInfo;

/* The per-instance part of the data map (model-mapping format version 1). */
typedef struct InstanceDataMap_tag {
    uint8_t version; /* 1 */
    StaticDataMap *staticMap;
    void **dataAddresses;                   /* none: the model has no mapped data */
    int32_t **varDimsAddresses;             /* none */
    const char *path;                       /* child path; null for the top instance */
    void *secondInstance;                   /* null */
    struct InstanceDataMap_tag **childMaps; /* data maps of referenced children; none */
    int32_t numChildMaps;
    int32_t contStateStartIndex; /* first continuous state in the parent's vector */
    InstanceTaskInfo *taskInfo;  /* the instance's taskInfo */
} InstanceDataMap;

/* The model instance, stored in DWork 0. */
typedef struct {
    SimStruct *block; /* the block's SimStruct */
    InstanceDataMap dataMap;
    InstanceTaskInfo taskInfo; /* points at runMarkers, systemTaskIds, globalTaskIds */
    void *runMarkers[2];       /* [0] from the simulator; [1] null */
    int32_t systemTaskIds[2];  /* [0] context task; [1] first sample time's task */
} ModelInstance;

/* Task identifier of the first sample time of the most recently initialised instance. Shared by
 * every block that uses this target in one process. */
extern int32_t globalTaskIds[1];

/* Clears and initialises inst. When parentMap and childPath are both non-null, the instance is
 * also entered in the parent's child list at childIndex (when the list has room for it) and
 * takes childPath and contStateStartIndex. */
void initModelInstance(SimStruct *S, int32_t firstSampleTaskId, ModelInstance *inst,
                       void *runMarker, int32_t contextTaskId, InstanceDataMap *parentMap,
                       const char *childPath, int32_t childIndex, int32_t contStateStartIndex);
void fillInstanceDataMap(ModelInstance *inst, void *runMarker, int32_t contextTaskId);
void fillSystemLists(ModelInstance *inst, void **runMarkers, int32_t *systemTaskIds,
                     void *runMarker, int32_t contextTaskId);
StaticDataMap *getStaticDataMap(void);

#ifdef __cplusplus
}
#endif

#endif
