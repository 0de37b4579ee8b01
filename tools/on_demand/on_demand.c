/* The load of an on-demand library (on_demand.h): once per library, whichever thread asks
 * first; the failure is said once. */
#include "on_demand.h"

#include <dlfcn.h>
#include <stdio.h>

/* pthread_once() passes no argument: the library being loaded, per thread. */
static _Thread_local struct on_demand_library *loading;

static void load_library(void) {
    loading->handle = dlopen(loading->soname, RTLD_NOW | RTLD_LOCAL);
    if (!loading->handle) {
        const char *why = dlerror();
        fprintf(stderr, "qsim: cannot load %s %s: %s\n", loading->what, loading->soname,
                why ? why : "unknown error");
    }
}

void *on_demand_function(struct on_demand_library *library, const char *name) {
    loading = library;
    pthread_once(&library->once, load_library);
    if (!library->handle) return NULL;
    void *fn = dlsym(library->handle, name);
    if (!fn) fprintf(stderr, "qsim: %s %s has no %s\n", library->what, library->soname, name);
    return fn;
}
