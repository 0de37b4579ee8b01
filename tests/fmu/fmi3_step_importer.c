/* A small importer of an FMI 3.0 unit's binary, written against the standard's C API only and
 * built for the host and, by the cross build, for aarch64 (run there under the emulator):
 *   fmi3_step_importer BINARY TOKEN < inputs
 * reads one input bit pattern per line (hex), runs Co-Simulation (set u, get y, step 0.001 s)
 * and prints y's bit pattern per line. Exit status 0, or 1 with the reason on stderr. */
#include <dlfcn.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "fmi3_functions.h"

static void logger(fmi3InstanceEnvironment env, fmi3Status status, fmi3String category,
                   fmi3String message) {
    (void)env;
    fprintf(stderr, "unit (%d, %s): %s\n", (int)status, category, message);
}

#define RESOLVE(name)                                                        \
    __typeof__(&name) p_##name = (__typeof__(&name))dlsym(lib, #name);       \
    if (!p_##name) {                                                         \
        fprintf(stderr, "fmi3_step_importer: the binary lacks %s\n", #name); \
        return 1;                                                            \
    }

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fmi3_step_importer BINARY TOKEN < inputs\n");
        return 1;
    }
    void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "fmi3_step_importer: %s\n", dlerror());
        return 1;
    }
    RESOLVE(fmi3InstantiateCoSimulation)
    RESOLVE(fmi3EnterInitializationMode)
    RESOLVE(fmi3ExitInitializationMode)
    RESOLVE(fmi3SetFloat32)
    RESOLVE(fmi3GetFloat32)
    RESOLVE(fmi3DoStep)
    RESOLVE(fmi3Terminate)
    RESOLVE(fmi3FreeInstance)
    fmi3Instance in = p_fmi3InstantiateCoSimulation("importer", argv[2], NULL, false, false, false,
                                                    false, NULL, 0, NULL, logger, NULL);
    if (!in) return 1;
    if (p_fmi3EnterInitializationMode(in, false, 0.0, 0.0, false, 0.0) != fmi3OK ||
        p_fmi3ExitInitializationMode(in) != fmi3OK)
        return 1;
    const fmi3ValueReference u = 1, y = 2;
    char line[64];
    double t = 0.0;
    while (fgets(line, sizeof line, stdin)) {
        uint32_t bits;
        if (sscanf(line, "%" SCNx32, &bits) != 1) continue;
        float value, out;
        memcpy(&value, &bits, sizeof value);
        bool event, terminate, early;
        double last;
        if (p_fmi3SetFloat32(in, &u, 1, &value, 1) != fmi3OK ||
            p_fmi3GetFloat32(in, &y, 1, &out, 1) != fmi3OK ||
            p_fmi3DoStep(in, t, 0.001, true, &event, &terminate, &early, &last) != fmi3OK)
            return 1;
        t = last;
        memcpy(&bits, &out, sizeof bits);
        printf("%08" PRIx32 "\n", bits);
    }
    if (p_fmi3Terminate(in) != fmi3OK) return 1;
    p_fmi3FreeInstance(in);
    dlclose(lib);
    return 0;
}
