/* Sim-state methods and model-reference interface functions of Quillet_msf.
 *
 * The model keeps no state of its own, so a saved state holds the block's timing alone: a 1x1
 * structure with the fields "localX", "mdlrefDW", "disallowedStateData" (all empty), "tNext"
 * and "tNextTid" (double scalars). */
#ifndef QUILLET_SIM_TARGET_SIM_STATE_H
#define QUILLET_SIM_TARGET_SIM_STATE_H

#include <stdint.h>

#include "mex.h"
#include "model_instance.h"
#include "simstruct.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SIM_STATE_FIELD_LOCAL_X = 0,
    SIM_STATE_FIELD_MDLREF_DW = 1,
    SIM_STATE_FIELD_DISALLOWED = 2,
    SIM_STATE_FIELD_T_NEXT = 3,
    SIM_STATE_FIELD_T_NEXT_TID = 4,
    SIM_STATE_FIELD_COUNT = 5
};

extern const char *simStateFieldNames[SIM_STATE_FIELD_COUNT];

/* Identifies the model's sim-state layout to the simulator. */
extern const uint32_t simStateChecksum[4];

/* Error texts of mdlSetSimState. */
extern const char SIM_STATE_ERROR_NOT_STRUCT[];
extern const char SIM_STATE_ERROR_FIELDS[];
extern const char SIM_STATE_ERROR_T_NEXT[];
extern const char SIM_STATE_ERROR_T_NEXT_TID[];

mxArray *mdlGetSimState(SimStruct *S);
/* Restores the block's timing. A state that is not a 1x1 structure with double scalars in
 * "tNext" (field 3) and "tNextTid" (field 4, within the 32-bit range) sets the error status and
 * leaves the timing unchanged. */
void mdlSetSimState(SimStruct *S, const mxArray *state);

mxArray *mr_Quillet_GetDWork(const ModelInstance *inst);
void mr_Quillet_SetDWork(ModelInstance *inst, const mxArray *dwork);
mxArray *mr_Quillet_GetSimStateDisallowedBlocks(void);
void mr_Quillet_RegisterSimStateChecksum(SimStruct *S);

#ifdef __cplusplus
}
#endif

#endif
