/* The S-function glue every plug-in compiles in. A plug-in lists the methods it defines in an
 * SsMethods table (unset entries = not defined) and ends its source with
 *
 *     SS_DEFINE_SFUNCTION("Orrery", kMethods)
 *
 * which defines the two exports mexFunction and mexfilerequiredapiversion. The glue itself
 * (sfun_glue.c, target quillet_sfun_glue) checks the S-function name, hands the methods to the
 * host, runs mdlInitializeSizes, dispatches later calls by flag, answers calls of methods the
 * block does not define with an error status, and serves the command-line sizes call. */
#ifndef QUILLET_HOST_IFACE_SFUN_GLUE_H
#define QUILLET_HOST_IFACE_SFUN_GLUE_H

#include "mex.h"
#include "simstruct.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SS_BUILD_RELEASE 0x2016Bu /* 131435 */
#define SS_TARGET_API_VERSION 0x07000000u

#define SS_EXPORT __attribute__((visibility("default")))

void ssGlueMexFunction(const char *sfcnName, const SsMethods *methods, int outputCount,
                       mxArray *outputs[], int inputCount, const mxArray *inputs[]);
void ssGlueApiVersion(unsigned int *buildRelease, unsigned int *targetApiVersion);

#define SS_DEFINE_SFUNCTION(name, methodTable)                                               \
    SS_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) { \
        ssGlueMexFunction(name, &(methodTable), nlhs, plhs, nrhs, prhs);                     \
    }                                                                                        \
    SS_EXPORT void mexfilerequiredapiversion(unsigned int *buildRelease,                     \
                                             unsigned int *targetApiVersion) {               \
        ssGlueApiVersion(buildRelease, targetApiVersion);                                    \
    }

#ifdef __cplusplus
}
#endif

#endif
