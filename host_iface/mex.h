/* The host environment's array and MEX API, as the plug-ins call it.
 *
 * Arrays are host-owned objects of one of five kinds: double matrix, char row, struct array
 * (fields addressed by number), cell array, and the empty matrix. Memory from mxCalloc/
 * mxMalloc/mxRealloc and arrays created during a call into a plug-in are released by the host
 * when that call returns, unless the plug-in made them persistent first. */
#ifndef QUILLET_HOST_IFACE_MEX_H
#define QUILLET_HOST_IFACE_MEX_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxCHAR_CLASS,
    mxDOUBLE_CLASS
} mxClassID;

/* Memory. mxCalloc zero-fills. Freed at the end of the current call unless made persistent. */
void *mxCalloc(size_t count, size_t elementSize);
void *mxMalloc(size_t size);
void *mxRealloc(void *ptr, size_t size);
void mxFree(void *ptr);

/* Creation. */
mxArray *mxCreateDoubleScalar(double value);
mxArray *mxCreateDoubleMatrix(size_t m, size_t n); /* real, zero-filled */
mxArray *mxCreateString(const char *text);
mxArray *mxCreateCellMatrix(size_t m, size_t n);
mxArray *mxCreateStructMatrix_700(size_t m, size_t n, int fieldCount, const char **fieldNames);
mxArray *mxDuplicateArray(const mxArray *array); /* deep copy */
void mxDestroyArray(mxArray *array);             /* null is ignored; destroys contents too */

/* Queries. A null array counts as empty. */
mxClassID mxGetClassID(const mxArray *array);
size_t mxGetM(const mxArray *array);
size_t mxGetN(const mxArray *array);
size_t mxGetNumberOfElements(const mxArray *array);
bool mxIsEmpty(const mxArray *array);
bool mxIsDouble(const mxArray *array);
bool mxIsChar(const mxArray *array);
bool mxIsStruct(const mxArray *array);
bool mxIsCell(const mxArray *array);

/* Doubles. */
double *mxGetPr(const mxArray *array);    /* null unless a double matrix */
double mxGetScalar(const mxArray *array); /* first element as double; 0.0 if none */

/* Text: a NUL-terminated copy from mxCalloc (release with mxFree); null if not char. */
char *mxArrayToString(const mxArray *array);

/* Structs, by element index and field number. Setting a field destroys the value it held and
 * takes ownership of the new one (which may be null: the empty matrix). */
int mxGetNumberOfFields(const mxArray *array);
const char *mxGetFieldNameByNumber(const mxArray *array, int fieldNumber);
mxArray *mxGetFieldByNumber_700(const mxArray *array, size_t index, int fieldNumber);
void mxSetFieldByNumber_700(mxArray *array, size_t index, int fieldNumber, mxArray *value);

/* Cells, by linear index; ownership as for struct fields. */
mxArray *mxGetCell(const mxArray *array, size_t index);
void mxSetCell(mxArray *array, size_t index, mxArray *value);

/* MEX services. */
void mexMakeMemoryPersistent(void *ptr);
void mexMakeArrayPersistent(mxArray *array);
int mexPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void mexWarnMsgTxt(const char *message);
/* Ends the current call into the plug-in with an error the host reports; does not return. */
void mexErrMsgTxt(const char *message) __attribute__((noreturn));

/* Calls a host environment function by name. Returns null on success (outputs filled), else an
 * error array (a struct with fields "identifier" and "message") that the caller destroys. */
mxArray *mexCallHostWithTrapWithObject(int outputCount, mxArray *outputs[], int inputCount,
                                       mxArray *inputs[], const char *functionName);

/* The entry of every plug-in. */
typedef void (*MexFunctionEntry)(int outputCount, mxArray *outputs[], int inputCount,
                                 const mxArray *inputs[]);
typedef void (*MexApiVersionEntry)(unsigned int *buildRelease, unsigned int *targetApiVersion);

#ifdef __cplusplus
}
#endif

#endif
