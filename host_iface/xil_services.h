/* The simulator's XIL host services, through which the SIL block reaches the XIL application:
 * utilities (host function calls by name, error raising), the transport loader, the
 * communication service, the host application service and the coder-assumption service.
 * Handles are opaque. The "ok" answer differs by service and is noted per call. */
#ifndef QUILLET_HOST_IFACE_XIL_SERVICES_H
#define QUILLET_HOST_IFACE_XIL_SERVICES_H

#include <stddef.h>
#include <stdint.h>

#include "mex.h"
#include "simstruct.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The transport description the SIL block builds (112 bytes, zero-filled at creation). */
typedef struct {
    unsigned char loaderArea[40]; /* filled by rtIOStreamLoadLib: what comms needs to call the
                                     transport's open/send/recv/close */
    const char *libraryName;      /* stream-info hook output 1 */
    mxArray *arguments;           /* persistent copy of hook output 2: cell array of strings */
    /* Hook outputs 3..5, which this host's stream-info hook defines: */
    double protocol;       /* 0 TCP, 1 UDP, 2 UDP with sequence numbers */
    double port;           /* the application's server port */
    double timeoutSeconds; /* bounds every wait of the communication service */
    /* Fixed values the block hands over; this host does not read them. */
    uint8_t reservedFlag;    /* offset 80: 1 */
    int32_t reservedValue;   /* offset 84: 9 */
    uint8_t reservedFlag2;   /* offset 88: 1 */
    uint64_t sendBufferSize; /* XIL_BUFFER_SIZE: the application's message buffer sizes */
    uint64_t recvBufferSize; /* XIL_BUFFER_SIZE */
} RtIOStreamInfo;

/* Debugging data handed to the communication service (24 bytes). */
typedef struct {
    char *blockPath;     /* copy of the block path */
    char *interfaceName; /* copy of "@xil.connectivity.SimulatorInterface.getSILPILInterface" */
    int32_t one;         /* 1 */
} SIL_DEBUGGING_DATA_T;

/* The shared IO buffer handle: a 32-byte zero-filled block whose first word points to the
 * buffer; the application service grows and replaces that buffer. */
typedef struct {
    uint8_t *buffer;
    unsigned char reserved[24];
} XilIOBufferHandle;

/* Utilities. ok = 0. */
int xilSimulatorUtilsCreate(void **utils, SimStruct *S);
/* Calls a host function by name; ok = 0, outputs filled; on failure the error is already
 * reported to the simulator. */
int xilUtilsCallHost(void *utils, int outputCount, mxArray *outputs[], int inputCount,
                     mxArray *inputs[], const char *functionName);
/* Raises an error in the simulator: values[0] is the message id string, then its values. */
void xilUtilsHandleError(void *utils, int valueCount, mxArray *values[]);
void xilUtilsDestroy(void *utils);

/* Transport loader. ok = 0. */
int rtIOStreamLoadLib(RtIOStreamInfo *info, const char *libraryName);
int rtIOStreamUnloadLib(RtIOStreamInfo *info);

/* Communication service. ok = 0. */
int xilCommsCreate(void **comms, RtIOStreamInfo *info, SIL_DEBUGGING_DATA_T *debugging, int a,
                   int b, void *utils);
int xilCommsRegisterApplication(void *comms, void *service);
int xilCommsRun(void *comms, void *utils);
void xilCommsDestroy(void *comms);

/* Host application service. ok = 1. */
int xilHostAppSvcCreate(void **service, void *comms, void *utils, XilIOBufferHandle *ioBuffer,
                        int a, int b, int c);
int xilHostAppSvcGrowIOBuffer(void *service, XilIOBufferHandle *ioBuffer, size_t size, int a);
int xilHostAppSvcSend(void *service, const uint8_t *buffer, size_t size, SimStruct *S);
void xilHostAppSvcSetIsResponseComplete(void *service, int complete);
/* 0 until a whole response payload is in the IO buffer, then its response flag (1 or 2). */
int xilHostAppSvcGetIsResponseComplete(void *service);
/* Size of that payload without the flag byte. */
size_t xilHostAppSvcGetPayloadSizeForOneStep(void *service);
void xilHostAppSvcDestroy(void *service);

/* Coder-assumption service. ok = 1. modelName is a char array. */
int coderAssumpHostAppSvcCreate(void **service, void *comms, void *utils, int a, int b,
                                const mxArray *modelName, int c, int d);
void coderAssumpHostAppSvcDestroy(void *service);

#ifdef __cplusplus
}
#endif

#endif
