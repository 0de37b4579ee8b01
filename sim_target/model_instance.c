/* Initialisation of the model instance and its data map. */
#include "model_instance.h"

#include <string.h>

#include "nonfinite.h"

/* Clears a ModelInstance and links its data map to its own arrays and to tables shared by the
   whole module. Control runs from initModelInstance through fillInstanceDataMap to
   fillSystemLists. The first sample time's task reaches the last step through globalTaskIds
   instead of an argument, so that global must be set before the fill functions run. An initialised
   instance must stay at its address, because its map and taskInfo point into it. */
int32_t globalTaskIds[1];

/* Context systems reported through the static logging information; both 0 after every
 * instance initialisation. */
static int32_t contextSystemTable[2];

static const StaticLoggingNames staticLoggingNames = {""};

/* The 2 is the length of contextSystemTable; change both together. */
static const StaticLoggingInfo staticLoggingInfo = {2, contextSystemTable, &staticLoggingNames};

static const MapDataType mapDataTypes[1] = {{"", "", 0, 0, 0, 0, 0, 0}};

static StaticDataMap staticDataMap = {
    .dataTypes = mapDataTypes,
    .numDataTypes = 1,
    .targetType = "float",
    .checksum = {0x2F6A91C3u, 0x7D04B85Eu, 0xC1E3572Au, 0x5B9F0D46u},
    .logging = NULL,
};

StaticDataMap *getStaticDataMap(void) { return &staticDataMap; }

void fillSystemLists(ModelInstance *inst, void **runMarkers, int32_t *systemTaskIds,
                     void *runMarker, int32_t contextTaskId) {
    (void)inst;
    runMarkers[0] = runMarker;
    runMarkers[1] = NULL;
    /* Copies the value initModelInstance has just stored. With firstSampleTaskId 3 and
       contextTaskId 1, systemTaskIds becomes {1, 3}. */
    systemTaskIds[1] = globalTaskIds[0];
    systemTaskIds[0] = contextTaskId;
    contextSystemTable[0] = 0;
    contextSystemTable[1] = 0;
}

void fillInstanceDataMap(ModelInstance *inst, void *runMarker, int32_t contextTaskId) {
    InstanceDataMap *map = &inst->dataMap;
    map->version = 1;
    map->staticMap = &staticDataMap;
    staticDataMap.logging = &staticLoggingInfo;
    map->path = NULL;
    map->secondInstance = NULL;
    map->taskInfo = &inst->taskInfo;
    map->childMaps = NULL;
    map->numChildMaps = 0;
    fillSystemLists(inst, inst->runMarkers, inst->systemTaskIds, runMarker, contextTaskId);
    inst->taskInfo.runMarkers = inst->runMarkers;
    inst->taskInfo.systemTaskIds = inst->systemTaskIds;
    /* This pointer leads to the shared array, so it shows the latest initialisation's task, while
       systemTaskIds[1] keeps this instance's own copy. */
    inst->taskInfo.globalTaskIds = globalTaskIds;
}

void initModelInstance(SimStruct *S, int32_t firstSampleTaskId, ModelInstance *inst,
                       void *runMarker, int32_t contextTaskId, InstanceDataMap *parentMap,
                       const char *childPath, int32_t childIndex, int32_t contStateStartIndex) {
    initNonFinite(sizeof(double));
    /* Must precede the fills, which would otherwise be wiped. Fields not assigned later, such as
       dataAddresses, rely on this zeroing. */
    memset(inst, 0, sizeof *inst);
    globalTaskIds[0] = firstSampleTaskId;
    inst->block = S;
    fillInstanceDataMap(inst, runMarker, contextTaskId);
    if (parentMap != NULL && childPath != NULL) {
        /* A parent whose child list cannot hold this index gets no entry rather than a write
         * outside its list. */
        if (parentMap->childMaps != NULL && childIndex >= 0 &&
            childIndex < parentMap->numChildMaps) {
            parentMap->childMaps[childIndex] = &inst->dataMap;
        }
        /* Reached even when the index check left the parent's list alone: with numChildMaps 2,
           childIndex 2 adds no entry but still sets the path. */
        inst->dataMap.path = childPath;
        inst->dataMap.contStateStartIndex = contStateStartIndex;
    }
}
