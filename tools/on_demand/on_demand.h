/* A shared library loaded when one of its functions is first called, not when the program
 * starts: each function the tools call is defined by a forwarder of the same name and
 * prototype (ON_DEMAND_FORWARD), which loads the library with dlopen() on its first call and
 * calls the library's own function. A run that never calls one never loads the library and the
 * libraries it needs.
 * When the library cannot be loaded, the first call says so on standard error, naming the
 * library and why, and every forwarder answers its failure value, the one the library itself
 * answers when it fails, so the caller's own error says what it was doing. */
#ifndef QUILLET_TOOLS_ON_DEMAND_H
#define QUILLET_TOOLS_ON_DEMAND_H

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

struct on_demand_library {
    const char *soname;  /* what dlopen() loads, read from the library at configure time */
    const char *what;    /* for the messages: "the MAT-file library" */
    pthread_once_t once; /* the load is tried once */
    void *handle;        /* NULL until loaded, or when it could not be */
};

/* Defines the library variable; soname and what as in struct on_demand_library. */
#define ON_DEMAND_LIBRARY(variable, soname, what) \
    static struct on_demand_library variable = {soname, what, PTHREAD_ONCE_INIT, NULL}

/* The library's function of that name (loading the library on the first call), or NULL, said
 * on standard error, when the library or the function cannot be had. */
void *on_demand_function(struct on_demand_library *library, const char *name);

/* The library's function name into the local f, looked up once; failure_statement runs when it
 * cannot be had. The type is the one the library's header declares for name. */
#define ON_DEMAND_LOOKUP(library, name, failure_statement)          \
    static __typeof__(&name) fn;                                    \
    __typeof__(&name) f = __atomic_load_n(&fn, __ATOMIC_ACQUIRE);   \
    if (!f) {                                                       \
        f = (__typeof__(&name))on_demand_function(&library, #name); \
        if (!f) failure_statement;                                  \
        __atomic_store_n(&fn, f, __ATOMIC_RELEASE);                 \
    }

/* Defines result name(params), forwarding args to the library's name; failed is the answer
 * when the library or the function is missing. */
#define ON_DEMAND_FORWARD(library, result, name, params, args, failed) \
    result name params {                                               \
        ON_DEMAND_LOOKUP(library, name, return failed)                 \
        return f args;                                                 \
    }

/* The same for a function that returns nothing: without the library it does nothing. */
#define ON_DEMAND_FORWARD_VOID(library, name, params, args) \
    void name params {                                      \
        ON_DEMAND_LOOKUP(library, name, return )            \
        f args;                                             \
    }

#ifdef __cplusplus
}
#endif

#endif
