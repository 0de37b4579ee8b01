/* Model-reference and fixed-point settings the simulator offers to plug-ins. Each takes the
 * SimStruct first; the host records the arguments (tests read them back) and the plug-ins do not
 * examine any answer. */
#ifndef QUILLET_HOST_IFACE_SLMR_H
#define QUILLET_HOST_IFACE_SLMR_H

#include <stdbool.h>
#include <stdint.h>

#include "simstruct.h"

#ifdef __cplusplus
extern "C" {
#endif

void slmrSetDataDictionarySet(SimStruct *S, const char *dictionary);
void slmrSetHasSignalLogging(SimStruct *S, bool hasLogging);
void slmrSetIsInlineParamsOn(SimStruct *S, bool on);
void slmrSetModelRefMaxFreqHz(SimStruct *S, double maxFreqHz);
void slmrSetModelRefAutoSolverStatusFlags(SimStruct *S, int flags);
void slmrSetHasNonBuiltinLoggedState(SimStruct *S, int count, const char **names);
void slmrInitializeIOPortDataVectors(SimStruct *S, int numInputs, int numOutputs);
void slmrModelRefSetOutputPortDrivenByNonCondExecChart(SimStruct *S, int port, bool driven);
void slmrModelRefSetOutputPortDrivenByResetITVS(SimStruct *S, int port, bool driven);
void slmrModelRefSetHasStatesModifiedInOutputUpdate(SimStruct *S, bool modified);
void slmrModelRefSetHasDescExpFcnMdl(SimStruct *S, bool has);
void slmrSetModelRefLoggingSaveFormat(SimStruct *S, int format);
void slmrSetDataTypeOverrideSettings(SimStruct *S, int a, int b);
void slmrSetRemoveDisableFunc(SimStruct *S, bool remove);
void slmrSetRemoveResetFunc(SimStruct *S, bool remove);
/* words: four 32-bit words identifying the sim-state layout. */
void slmrModelRefRegisterSimStateChecksum(SimStruct *S, const char *modelName,
                                          const uint32_t *words);
void slmrRegisterSystemInitializeMethod(SimStruct *S, void (*method)(SimStruct *S));
void slmrRegisterSystemResetMethod(SimStruct *S, void (*method)(SimStruct *S));

void ssFxpSetU32BitRegionCompliant(SimStruct *S, int compliant);

#ifdef __cplusplus
}
#endif

#endif
