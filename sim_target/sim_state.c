/* Saving and restoring the block's timing. */
#include "sim_state.h"

#include <stdbool.h>
#include <stddef.h>
#include <string.h>

#include "execution.h"
#include "slmr.h"

/* Packs the block's next time and task into a structure and later puts them back. mdlGetSimState
   builds the structure; mdlSetSimState runs checkSimState over it before writing anything, so a
   rejected state changes nothing. Both directions address fields by the SIM_STATE_FIELD numbers,
   so the order of these names must match that enum. The model's own part passes through
   mr_Quillet_GetDWork and mr_Quillet_SetDWork, which carry no data. */
const char *simStateFieldNames[SIM_STATE_FIELD_COUNT] = {
    "localX", "mdlrefDW", "disallowedStateData", "tNext", "tNextTid"};

const uint32_t simStateChecksum[4] = {0x9E3779B9u, 0x0A1C2016u, 0x51D0F00Du, 0x3C6EF372u};

const char SIM_STATE_ERROR_NOT_STRUCT[] =
    "Quillet_msf: cannot restore the simulation state: it is not a 1x1 structure.";
const char SIM_STATE_ERROR_FIELDS[] =
    "Quillet_msf: cannot restore the simulation state: it has no \"tNext\" and \"tNextTid\" "
    "fields after \"localX\", \"mdlrefDW\" and \"disallowedStateData\".";
const char SIM_STATE_ERROR_T_NEXT[] =
    "Quillet_msf: cannot restore the simulation state: \"tNext\" is not a double scalar.";
const char SIM_STATE_ERROR_T_NEXT_TID[] =
    "Quillet_msf: cannot restore the simulation state: \"tNextTid\" is not a double scalar "
    "within the 32-bit task identifier range.";

mxArray *mr_Quillet_GetDWork(const ModelInstance *inst) {
    (void)inst;
    return NULL;
}

void mr_Quillet_SetDWork(ModelInstance *inst, const mxArray *dwork) {
    (void)inst;
    (void)dwork;
}

mxArray *mr_Quillet_GetSimStateDisallowedBlocks(void) { return NULL; }

void mr_Quillet_RegisterSimStateChecksum(SimStruct *S) {
    /* The call receives a writable local copy, so the constant table itself is not handed out. */
    uint32_t words[4];
    memcpy(words, simStateChecksum, sizeof words);
    slmrModelRefRegisterSimStateChecksum(S, "Quillet", words);
}

mxArray *mdlGetSimState(SimStruct *S) {
    /* The localX field is not assigned below and keeps the empty value a new structure field has. */
    mxArray *state = mxCreateStructMatrix_700(1, 1, SIM_STATE_FIELD_COUNT, simStateFieldNames);
    mxSetFieldByNumber_700(state, 0, SIM_STATE_FIELD_MDLREF_DW,
                           mr_Quillet_GetDWork(quilletInstance(S)));
    mxSetFieldByNumber_700(state, 0, SIM_STATE_FIELD_DISALLOWED,
                           mr_Quillet_GetSimStateDisallowedBlocks());
    mxSetFieldByNumber_700(state, 0, SIM_STATE_FIELD_T_NEXT, mxCreateDoubleScalar(ssGetTNext(S)));
    /* A double represents each 32-bit integer exactly, so the task identifier survives saving and
       restoring unchanged. */
    mxSetFieldByNumber_700(state, 0, SIM_STATE_FIELD_T_NEXT_TID,
                           mxCreateDoubleScalar((double)ssGetTNextTid(S)));
    return state;
}

static bool isDoubleScalar(const mxArray *a) {
    return a != NULL && mxIsDouble(a) && mxGetNumberOfElements(a) == 1;
}

/* The null test keeps strcmp from being given a null name when the structure has no field of that
   number. */
static bool fieldIs(const mxArray *state, int number, const char *name) {
    const char *actual = mxGetFieldNameByNumber(state, number);
    return actual != NULL && strcmp(actual, name) == 0;
}

/* The error text for a state this block cannot restore, or null when it can. */
static const char *checkSimState(const mxArray *state) {
    /* The null test comes first because the mx queries after it need an existing array. */
    if (state == NULL || !mxIsStruct(state) || mxGetM(state) != 1 || mxGetN(state) != 1) {
        return SIM_STATE_ERROR_NOT_STRUCT;
    }
    /* The count is tested before the names so that fields 3 and 4 exist when they are looked up.
       Extra trailing fields are accepted, and the names of fields 0 to 2 are not compared. */
    if (mxGetNumberOfFields(state) < SIM_STATE_FIELD_COUNT ||
        !fieldIs(state, SIM_STATE_FIELD_T_NEXT, simStateFieldNames[SIM_STATE_FIELD_T_NEXT]) ||
        !fieldIs(state, SIM_STATE_FIELD_T_NEXT_TID,
                 simStateFieldNames[SIM_STATE_FIELD_T_NEXT_TID])) {
        return SIM_STATE_ERROR_FIELDS;
    }
    if (!isDoubleScalar(mxGetFieldByNumber_700(state, 0, SIM_STATE_FIELD_T_NEXT))) {
        return SIM_STATE_ERROR_T_NEXT;
    }
    const mxArray *tid = mxGetFieldByNumber_700(state, 0, SIM_STATE_FIELD_T_NEXT_TID);
    if (!isDoubleScalar(tid)) return SIM_STATE_ERROR_T_NEXT_TID;
    /* Truncation toward zero must land in the int32 range; NaN fails both comparisons. */
    const double value = mxGetScalar(tid);
    /* Both limits lie one outside the int32 range and are exclusive, so fractions at the edges
       pass: 2147483647.5 truncates to 2147483647 and -2147483648.5 to -2147483648, while
       2147483648.0 is refused. */
    if (!(value > -2147483649.0 && value < 2147483648.0)) return SIM_STATE_ERROR_T_NEXT_TID;
    return NULL;
}

void mdlSetSimState(SimStruct *S, const mxArray *state) {
    const char *error = checkSimState(state);
    if (error != NULL) {
        ssSetErrorStatus(S, error);
        return;
    }
    /* Past this point the timing fields are known to be double scalars, so they are read without
       further tests. */
    mr_Quillet_SetDWork(quilletInstance(S),
                        mxGetFieldByNumber_700(state, 0, SIM_STATE_FIELD_MDLREF_DW));
    ssSetTNext(S, mxGetScalar(mxGetFieldByNumber_700(state, 0, SIM_STATE_FIELD_T_NEXT)));
    /* The conversion truncates toward zero; checkSimState kept the value in range. */
    ssSetTNextTid(S,
                  (int)mxGetScalar(mxGetFieldByNumber_700(state, 0, SIM_STATE_FIELD_T_NEXT_TID)));
}
