/* Registration methods of Quillet_msf: what the block declares to the simulator. */
#ifndef QUILLET_SIM_TARGET_REGISTRATION_H
#define QUILLET_SIM_TARGET_REGISTRATION_H

#include "simstruct.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QUILLET_MSF_OPTIONS 0x60000022u
#define QUILLET_MSF_SAMPLE_TIME 0.001
#define QUILLET_MSF_SIM_STATE_COMPLIANCE 3u

/* Declares ports, sizes, sample times, configuration, instance storage and symbol list. A
 * refused step ends the method, leaving what was set before it. */
void mdlInitializeSizes(SimStruct *S);
void mdlSetWorkWidths(SimStruct *S);

#ifdef __cplusplus
}
#endif

#endif
