/* The MAT-file library loaded when it is first used, not when qsim starts: each libmatio
 * function qsim calls is defined here and forwards to the library, which dlopen() loads on the
 * first call (with the dozens of libraries it needs). A qsim run that reads and writes no
 * MAT-file never loads them.
 * If the library cannot be loaded, the first call says so on standard error and every call
 * fails the way libmatio reports failure (NULL, -1, 0), so the caller's own error names the
 * file. A libmatio function that qsim starts to use needs its forwarder here (the link fails
 * without one). */
#include <dlfcn.h>
#include <matio.h>
#include <pthread.h>
#include <stdio.h>

static void *matio;
static pthread_once_t matio_once = PTHREAD_ONCE_INIT;

static void load_matio(void) {
    matio = dlopen(QUILLET_MATIO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!matio) {
        const char *why = dlerror();
        fprintf(stderr, "qsim: cannot load the MAT-file library %s: %s\n", QUILLET_MATIO_SONAME,
                why ? why : "unknown error");
    }
}

/* The library's function of that name, or NULL (said once) when it cannot be had. */
static void *matio_function(const char *name) {
    pthread_once(&matio_once, load_matio);
    if (!matio) return NULL;
    void *fn = dlsym(matio, name);
    if (!fn)
        fprintf(stderr, "qsim: the MAT-file library %s has no %s\n", QUILLET_MATIO_SONAME, name);
    return fn;
}

/* Defines name(params) forwarding args; failed is the answer when the library is missing.
 * The function pointer is looked up once; the type comes from matio.h's own declaration. */
#define FORWARD(result, name, params, args, failed)                   \
    result name params {                                              \
        static __typeof__(&name) fn;                                  \
        __typeof__(&name) f = __atomic_load_n(&fn, __ATOMIC_ACQUIRE); \
        if (!f) {                                                     \
            f = (__typeof__(&name))matio_function(#name);             \
            if (!f) return failed;                                    \
            __atomic_store_n(&fn, f, __ATOMIC_RELEASE);               \
        }                                                             \
        return f args;                                                \
    }

#define FORWARD_VOID(name, params, args)                              \
    void name params {                                                \
        static __typeof__(&name) fn;                                  \
        __typeof__(&name) f = __atomic_load_n(&fn, __ATOMIC_ACQUIRE); \
        if (!f) {                                                     \
            f = (__typeof__(&name))matio_function(#name);             \
            if (!f) return;                                           \
            __atomic_store_n(&fn, f, __ATOMIC_RELEASE);               \
        }                                                             \
        f args;                                                       \
    }

FORWARD(mat_t *, Mat_Open, (const char *matname, int mode), (matname, mode), NULL)
FORWARD(mat_t *, Mat_CreateVer, (const char *matname, const char *hdr_str, enum mat_ft ver),
        (matname, hdr_str, ver), NULL)
FORWARD(int, Mat_Close, (mat_t * mat), (mat), -1)
FORWARD(size_t, Mat_SizeOf, (enum matio_types data_type), (data_type), 0)
FORWARD(matvar_t *, Mat_VarCreate,
        (const char *name, enum matio_classes class_type, enum matio_types data_type, int rank,
         size_t *dims, void *data, int opt),
        (name, class_type, data_type, rank, dims, data, opt), NULL)
FORWARD(matvar_t *, Mat_VarCreateStruct,
        (const char *name, int rank, size_t *dims, const char **fields, unsigned nfields),
        (name, rank, dims, fields, nfields), NULL)
FORWARD_VOID(Mat_VarFree, (matvar_t * matvar), (matvar))
FORWARD(unsigned, Mat_VarGetNumberOfFields, (matvar_t * matvar), (matvar), 0)
FORWARD(char *const *, Mat_VarGetStructFieldnames, (const matvar_t *matvar), (matvar), NULL)
FORWARD(matvar_t *, Mat_VarGetStructFieldByIndex,
        (matvar_t * matvar, size_t field_index, size_t index), (matvar, field_index, index), NULL)
FORWARD(matvar_t *, Mat_VarGetStructFieldByName,
        (matvar_t * matvar, const char *field_name, size_t index), (matvar, field_name, index),
        NULL)
FORWARD(matvar_t *, Mat_VarRead, (mat_t * mat, const char *name), (mat, name), NULL)
FORWARD(matvar_t *, Mat_VarSetStructFieldByIndex,
        (matvar_t * matvar, size_t field_index, size_t index, matvar_t *field),
        (matvar, field_index, index, field), NULL)
FORWARD(matvar_t *, Mat_VarSetStructFieldByName,
        (matvar_t * matvar, const char *field_name, size_t index, matvar_t *field),
        (matvar, field_name, index, field), NULL)
FORWARD(int, Mat_VarWrite, (mat_t * mat, matvar_t *matvar, enum matio_compression compress),
        (mat, matvar, compress), -1)
