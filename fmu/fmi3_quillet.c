/* Quillet as an FMI 3.0 unit, Model Exchange and Co-Simulation: input u, output
 * y = custom_output_fcn(u), both Float32, no states, no event indicators, no clocks.
 * Every call checks the instance's state as the standard's state machine allows it; a call in
 * the wrong state, a value reference other than u's or y's, or a feature the unit lacks answers
 * fmi3Error, says why through the importer's logMessage callback, and leaves the instance in
 * its error state, from which only fmi3Reset and fmi3FreeInstance lead on. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FMI3_EXPORT __attribute__((visibility("default")))
#include "fmi3_functions.h"
#include "fmu_token.h"
#include "fmu_values.h"

typedef enum {
    ST_INSTANTIATED = 1 << 0,
    ST_INITIALIZATION = 1 << 1,
    ST_EVENT = 1 << 2,
    ST_CONTINUOUS_TIME = 1 << 3,
    ST_STEP = 1 << 4,
    ST_TERMINATED = 1 << 5,
    ST_ERROR = 1 << 6,
} unit_state;

#define ST_ANY_BUT_ERROR \
    (ST_INSTANTIATED | ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP | ST_TERMINATED)
#define ST_VALUES_READY \
    (ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP | ST_TERMINATED)
#define ST_INPUT_SETTABLE \
    (ST_INSTANTIATED | ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP)

typedef enum { KIND_MODEL_EXCHANGE, KIND_CO_SIMULATION } unit_kind;

typedef struct {
    unit_kind kind;
    unit_state state;
    char *name;
    fmi3InstanceEnvironment environment;
    fmi3LogMessageCallback log_message;
    int log_calls; /* debug logging on and the category "logCalls" enabled */
    float u;
    double time;
} unit;

/* The unit's state as fmi3GetFMUState keeps it: the output is a function of u alone. */
typedef struct {
    float u;
    double time;
} saved_state;

enum { SERIALIZED_SIZE = 4 + 4 + 8 };
static const fmi3Byte SERIALIZED_MAGIC[4] = {'Q', 'F', 'S', '1'};

static const char *state_name(unit_state s) {
    switch (s) {
        case ST_INSTANTIATED:
            return "Instantiated";
        case ST_INITIALIZATION:
            return "Initialization Mode";
        case ST_EVENT:
            return "Event Mode";
        case ST_CONTINUOUS_TIME:
            return "Continuous-Time Mode";
        case ST_STEP:
            return "Step Mode";
        case ST_TERMINATED:
            return "Terminated";
        case ST_ERROR:
            return "the error state (after an earlier error)";
    }
    return "an unknown state";
}

static void say(const unit *in, fmi3Status status, const char *category, const char *format,
                va_list args) {
    if (!in->log_message) return;
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    in->log_message(in->environment, status, category, text);
}

/* Logs why the call fails, puts the instance into its error state, answers fmi3Error. */
__attribute__((format(printf, 2, 3))) static fmi3Status fail(unit *in, const char *format, ...) {
    va_list args;
    va_start(args, format);
    say(in, fmi3Error, "logStatusError", format, args);
    va_end(args);
    in->state = ST_ERROR;
    return fmi3Error;
}

__attribute__((format(printf, 2, 3))) static void trace(const unit *in, const char *format, ...) {
    if (!in->log_calls) return;
    va_list args;
    va_start(args, format);
    say(in, fmi3OK, "logCalls", format, args);
    va_end(args);
}

/* The instance behind a handle when the call is allowed in its state; NULL (and the error
 * logged) when not. */
static unit *enter(fmi3Instance instance, unsigned allowed, const char *function) {
    unit *in = (unit *)instance;
    if (!in) return NULL;
    if (!(in->state & allowed)) {
        fail(in, "%s is not allowed in %s", function, state_name(in->state));
        return NULL;
    }
    return in;
}

/* The same for a call that exists only in one interface type. */
static unit *enter_kind(fmi3Instance instance, unit_kind kind, unsigned allowed,
                        const char *function) {
    unit *in = (unit *)instance;
    if (!in) return NULL;
    if (in->kind != kind) {
        fail(in, "%s belongs to %s; this instance was instantiated for %s", function,
             kind == KIND_CO_SIMULATION ? "Co-Simulation" : "Model Exchange",
             in->kind == KIND_CO_SIMULATION ? "Co-Simulation" : "Model Exchange");
        return NULL;
    }
    return enter(instance, allowed, function);
}

static fmi3Status lacks(fmi3Instance instance, const char *function, const char *what) {
    unit *in = (unit *)instance;
    if (!in) return fmi3Error;
    return fail(in, "%s: %s", function, what);
}

const char *fmi3GetVersion(void) { return "3.0"; }

static unit *instantiate(unit_kind kind, fmi3String name, fmi3String token,
                         fmi3InstanceEnvironment environment, fmi3LogMessageCallback log_message,
                         fmi3Boolean logging_on) {
    unit probe = {.kind = kind, .environment = environment, .log_message = log_message};
    if (!name || !*name) {
        fail(&probe, "instantiation refused: the instance name is empty");
        return NULL;
    }
    if (!token || strcmp(token, QUILLET_FMU_TOKEN) != 0) {
        fail(&probe,
             "instantiation of '%s' refused: instantiation token '%s' is not this binary's "
             "'%s' (modelDescription.xml and binary come from different builds)",
             name, token ? token : "(null)", QUILLET_FMU_TOKEN);
        return NULL;
    }
    unit *in = (unit *)calloc(1, sizeof *in);
    char *copy = (char *)malloc(strlen(name) + 1);
    if (!in || !copy) {
        free(in);
        free(copy);
        fail(&probe, "instantiation of '%s' failed: out of memory", name);
        return NULL;
    }
    strcpy(copy, name);
    *in = probe;
    in->name = copy;
    in->state = ST_INSTANTIATED;
    in->log_calls = logging_on ? 1 : 0;
    trace(in, "instantiated '%s' for %s", name,
          kind == KIND_CO_SIMULATION ? "Co-Simulation" : "Model Exchange");
    return in;
}

fmi3Instance fmi3InstantiateModelExchange(fmi3String instanceName, fmi3String instantiationToken,
                                          fmi3String resourcePath, fmi3Boolean visible,
                                          fmi3Boolean loggingOn,
                                          fmi3InstanceEnvironment instanceEnvironment,
                                          fmi3LogMessageCallback logMessage) {
    (void)resourcePath;
    (void)visible;
    return instantiate(KIND_MODEL_EXCHANGE, instanceName, instantiationToken, instanceEnvironment,
                       logMessage, loggingOn);
}

fmi3Instance fmi3InstantiateCoSimulation(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
    fmi3Boolean earlyReturnAllowed, const fmi3ValueReference requiredIntermediateVariables[],
    size_t nRequiredIntermediateVariables, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3IntermediateUpdateCallback intermediateUpdate) {
    (void)resourcePath;
    (void)visible;
    (void)earlyReturnAllowed; /* the unit never returns early */
    (void)requiredIntermediateVariables;
    (void)intermediateUpdate;
    unit probe = {
        .kind = KIND_CO_SIMULATION, .environment = instanceEnvironment, .log_message = logMessage};
    if (eventModeUsed) {
        fail(&probe,
             "instantiation refused: this unit has no event mode in Co-Simulation "
             "(hasEventMode is false)");
        return NULL;
    }
    if (nRequiredIntermediateVariables != 0) {
        fail(&probe, "instantiation refused: this unit provides no intermediate variables");
        return NULL;
    }
    return instantiate(KIND_CO_SIMULATION, instanceName, instantiationToken, instanceEnvironment,
                       logMessage, loggingOn);
}

fmi3Instance fmi3InstantiateScheduledExecution(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback clockUpdate,
    fmi3LockPreemptionCallback lockPreemption, fmi3UnlockPreemptionCallback unlockPreemption) {
    (void)instanceName;
    (void)instantiationToken;
    (void)resourcePath;
    (void)visible;
    (void)loggingOn;
    (void)clockUpdate;
    (void)lockPreemption;
    (void)unlockPreemption;
    unit probe = {.environment = instanceEnvironment, .log_message = logMessage};
    fail(&probe,
         "instantiation refused: this unit supports Model Exchange and Co-Simulation, "
         "not Scheduled Execution");
    return NULL;
}

void fmi3FreeInstance(fmi3Instance instance) {
    unit *in = (unit *)instance;
    if (!in) return;
    free(in->name);
    free(in);
}

fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
    unit *in = (unit *)instance;
    if (!in) return fmi3Error;
    int calls = nCategories == 0;
    for (size_t i = 0; i < nCategories; ++i) {
        const char *c = categories ? categories[i] : NULL;
        if (c && strcmp(c, "logCalls") == 0)
            calls = 1;
        else if (!c || strcmp(c, "logStatusError") != 0)
            return fail(in,
                        "fmi3SetDebugLogging: unknown log category '%s' (this unit has "
                        "logStatusError and logCalls)",
                        c ? c : "(null)");
    }
    in->log_calls = loggingOn && calls;
    return fmi3OK;
}

fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean toleranceDefined,
                                       fmi3Float64 tolerance, fmi3Float64 startTime,
                                       fmi3Boolean stopTimeDefined, fmi3Float64 stopTime) {
    (void)toleranceDefined;
    (void)tolerance;
    unit *in = enter(instance, ST_INSTANTIATED, "fmi3EnterInitializationMode");
    if (!in) return fmi3Error;
    if (!isfinite(startTime) || (stopTimeDefined && !(stopTime >= startTime)))
        return fail(in, "fmi3EnterInitializationMode: start time %g and stop time %g make no run",
                    startTime, stopTime);
    in->time = startTime;
    in->state = ST_INITIALIZATION;
    trace(in, "initialization mode at t=%g", startTime);
    return fmi3OK;
}

fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
    unit *in = enter(instance, ST_INITIALIZATION, "fmi3ExitInitializationMode");
    if (!in) return fmi3Error;
    in->state = in->kind == KIND_CO_SIMULATION ? ST_STEP : ST_EVENT;
    trace(in, "left initialization mode for %s", state_name(in->state));
    return fmi3OK;
}

fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
    unit *in = enter_kind(instance, KIND_MODEL_EXCHANGE, ST_CONTINUOUS_TIME, "fmi3EnterEventMode");
    if (!in) return fmi3Error;
    in->state = ST_EVENT;
    return fmi3OK;
}

fmi3Status fmi3Terminate(fmi3Instance instance) {
    unit *in = enter(instance, ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP, "fmi3Terminate");
    if (!in) return fmi3Error;
    in->state = ST_TERMINATED;
    trace(in, "terminated at t=%g", in->time);
    return fmi3OK;
}

fmi3Status fmi3Reset(fmi3Instance instance) {
    unit *in = (unit *)instance;
    if (!in) return fmi3Error;
    in->state = ST_INSTANTIATED;
    in->u = 0.0f;
    in->time = 0.0;
    trace(in, "reset");
    return fmi3OK;
}

/* The count of values that fits nValueReferences scalars, or the error. */
static int counts_fit(unit *in, const char *function, size_t nValueReferences, size_t nValues) {
    if (nValues == nValueReferences) return 1;
    fail(in, "%s: %zu values for %zu scalar variables", function, nValues, nValueReferences);
    return 0;
}

fmi3Status fmi3GetFloat32(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, fmi3Float32 values[], size_t nValues) {
    unit *in = enter(instance, ST_VALUES_READY, "fmi3GetFloat32");
    if (!in) return fmi3Error;
    if (!counts_fit(in, "fmi3GetFloat32", nValueReferences, nValues)) return fmi3Error;
    for (size_t i = 0; i < nValueReferences; ++i) {
        if (valueReferences[i] == QUILLET_VR_Y)
            values[i] = custom_output_fcn(in->u);
        else if (valueReferences[i] == QUILLET_VR_U)
            values[i] = in->u;
        else
            return fail(in,
                        "fmi3GetFloat32: no Float32 variable has value reference %u (u is "
                        "%d, y is %d)",
                        (unsigned)valueReferences[i], QUILLET_VR_U, QUILLET_VR_Y);
    }
    return fmi3OK;
}

fmi3Status fmi3SetFloat32(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, const fmi3Float32 values[], size_t nValues) {
    unit *in = enter(instance, ST_INPUT_SETTABLE, "fmi3SetFloat32");
    if (!in) return fmi3Error;
    if (!counts_fit(in, "fmi3SetFloat32", nValueReferences, nValues)) return fmi3Error;
    for (size_t i = 0; i < nValueReferences; ++i) {
        if (valueReferences[i] == QUILLET_VR_U) {
            in->u = values[i];
        } else if (valueReferences[i] == QUILLET_VR_Y) {
            return fail(in,
                        "fmi3SetFloat32: y (value reference %d) is an output and cannot be "
                        "set",
                        QUILLET_VR_Y);
        } else {
            return fail(in,
                        "fmi3SetFloat32: no Float32 variable has value reference %u (u is "
                        "%d)",
                        (unsigned)valueReferences[i], QUILLET_VR_U);
        }
    }
    return fmi3OK;
}

/* The unit has no variables of the other types: any value reference is an error. */
#define NO_VARIABLES_OF(Type, type, allowedGet, allowedSet)                                     \
    fmi3Status fmi3Get##Type(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                             size_t nValueReferences, type values[], size_t nValues) {          \
        (void)values;                                                                           \
        unit *in = enter(instance, allowedGet, "fmi3Get" #Type);                                \
        if (!in) return fmi3Error;                                                              \
        if (!counts_fit(in, "fmi3Get" #Type, nValueReferences, nValues)) return fmi3Error;      \
        if (nValueReferences == 0) return fmi3OK;                                               \
        return fail(in, "fmi3Get" #Type ": no " #Type " variable has value reference %u",       \
                    (unsigned)valueReferences[0]);                                              \
    }                                                                                           \
    fmi3Status fmi3Set##Type(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                             size_t nValueReferences, const type values[], size_t nValues) {    \
        (void)values;                                                                           \
        unit *in = enter(instance, allowedSet, "fmi3Set" #Type);                                \
        if (!in) return fmi3Error;                                                              \
        if (!counts_fit(in, "fmi3Set" #Type, nValueReferences, nValues)) return fmi3Error;      \
        if (nValueReferences == 0) return fmi3OK;                                               \
        return fail(in, "fmi3Set" #Type ": no " #Type " variable has value reference %u",       \
                    (unsigned)valueReferences[0]);                                              \
    }
NO_VARIABLES_OF(Float64, fmi3Float64, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(Int8, fmi3Int8, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(UInt8, fmi3UInt8, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(Int16, fmi3Int16, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(UInt16, fmi3UInt16, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(Int32, fmi3Int32, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(UInt32, fmi3UInt32, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(Int64, fmi3Int64, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(UInt64, fmi3UInt64, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(Boolean, fmi3Boolean, ST_VALUES_READY, ST_INPUT_SETTABLE)
NO_VARIABLES_OF(String, fmi3String, ST_VALUES_READY, ST_INPUT_SETTABLE)
#undef NO_VARIABLES_OF

fmi3Status fmi3GetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, size_t valueSizes[], fmi3Binary values[],
                         size_t nValues) {
    (void)valueReferences;
    (void)nValueReferences;
    (void)valueSizes;
    (void)values;
    (void)nValues;
    return lacks(instance, "fmi3GetBinary", "this unit has no Binary variables");
}

fmi3Status fmi3SetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, const size_t valueSizes[],
                         const fmi3Binary values[], size_t nValues) {
    (void)valueReferences;
    (void)nValueReferences;
    (void)valueSizes;
    (void)values;
    (void)nValues;
    return lacks(instance, "fmi3SetBinary", "this unit has no Binary variables");
}

fmi3Status fmi3GetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, fmi3Clock values[]) {
    (void)valueReferences;
    (void)nValueReferences;
    (void)values;
    return lacks(instance, "fmi3GetClock", "this unit has no clocks");
}

fmi3Status fmi3SetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, const fmi3Clock values[]) {
    (void)valueReferences;
    (void)nValueReferences;
    (void)values;
    return lacks(instance, "fmi3SetClock", "this unit has no clocks");
}

fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance,
                                               fmi3ValueReference valueReference,
                                               size_t *nDependencies) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR, "fmi3GetNumberOfVariableDependencies");
    if (!in) return fmi3Error;
    if (valueReference != QUILLET_VR_Y && valueReference != QUILLET_VR_U)
        return fail(in, "fmi3GetNumberOfVariableDependencies: no variable has value reference %u",
                    (unsigned)valueReference);
    *nDependencies = valueReference == QUILLET_VR_Y ? 1 : 0;
    return fmi3OK;
}

fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference dependent,
                                       size_t elementIndicesOfDependent[],
                                       fmi3ValueReference independents[],
                                       size_t elementIndicesOfIndependents[],
                                       fmi3DependencyKind dependencyKinds[], size_t nDependencies) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR, "fmi3GetVariableDependencies");
    if (!in) return fmi3Error;
    const size_t expected = dependent == QUILLET_VR_Y ? 1 : 0;
    if (dependent != QUILLET_VR_Y && dependent != QUILLET_VR_U)
        return fail(in, "fmi3GetVariableDependencies: no variable has value reference %u",
                    (unsigned)dependent);
    if (nDependencies != expected)
        return fail(in, "fmi3GetVariableDependencies: variable %u has %zu dependencies, not %zu",
                    (unsigned)dependent, expected, nDependencies);
    if (expected == 1) {
        elementIndicesOfDependent[0] = 0;
        independents[0] = QUILLET_VR_U;
        elementIndicesOfIndependents[0] = 0;
        dependencyKinds[0] = fmi3Dependent;
    }
    return fmi3OK;
}

fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState *FMUState) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR | ST_ERROR, "fmi3GetFMUState");
    if (!in) return fmi3Error;
    if (!FMUState) return fail(in, "fmi3GetFMUState: no place for the state (NULL)");
    saved_state *s = (saved_state *)*FMUState;
    if (!s) {
        s = (saved_state *)malloc(sizeof *s);
        if (!s) return fail(in, "fmi3GetFMUState: out of memory");
    }
    s->u = in->u;
    s->time = in->time;
    *FMUState = s;
    return fmi3OK;
}

fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState FMUState) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR, "fmi3SetFMUState");
    if (!in) return fmi3Error;
    if (!FMUState) return fail(in, "fmi3SetFMUState: no state (NULL)");
    const saved_state *s = (const saved_state *)FMUState;
    in->u = s->u;
    in->time = s->time;
    return fmi3OK;
}

fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState *FMUState) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR | ST_ERROR, "fmi3FreeFMUState");
    if (!in) return fmi3Error;
    if (FMUState) {
        free(*FMUState);
        *FMUState = NULL;
    }
    return fmi3OK;
}

fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState FMUState, size_t *size) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR, "fmi3SerializedFMUStateSize");
    if (!in) return fmi3Error;
    if (!FMUState) return fail(in, "fmi3SerializedFMUStateSize: no state (NULL)");
    *size = SERIALIZED_SIZE;
    return fmi3OK;
}

/* The bytes: "QFS1", u's bits and the time's bits, little-endian, whatever the platform. */
static void put_le(fmi3Byte *out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[i] = (fmi3Byte)(v >> (8 * i));
}

static uint64_t get_le(const fmi3Byte *in, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= (uint64_t)in[i] << (8 * i);
    return v;
}

fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState FMUState,
                                 fmi3Byte serializedState[], size_t size) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR, "fmi3SerializeFMUState");
    if (!in) return fmi3Error;
    if (!FMUState) return fail(in, "fmi3SerializeFMUState: no state (NULL)");
    if (size != SERIALIZED_SIZE)
        return fail(in, "fmi3SerializeFMUState: the state takes %d bytes, not %zu", SERIALIZED_SIZE,
                    size);
    const saved_state *s = (const saved_state *)FMUState;
    uint64_t time_bits;
    memcpy(&time_bits, &s->time, sizeof time_bits);
    memcpy(serializedState, SERIALIZED_MAGIC, 4);
    put_le(serializedState + 4, fmu_float_bits(s->u), 4);
    put_le(serializedState + 8, time_bits, 8);
    return fmi3OK;
}

fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte serializedState[],
                                   size_t size, fmi3FMUState *FMUState) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR, "fmi3DeserializeFMUState");
    if (!in) return fmi3Error;
    if (size != SERIALIZED_SIZE || memcmp(serializedState, SERIALIZED_MAGIC, 4) != 0)
        return fail(in, "fmi3DeserializeFMUState: %zu bytes that are not a state of this unit",
                    size);
    saved_state *s = FMUState && *FMUState ? (saved_state *)*FMUState
                                           : (saved_state *)malloc(sizeof(saved_state));
    if (!s) return fail(in, "fmi3DeserializeFMUState: out of memory");
    const uint64_t time_bits = get_le(serializedState + 8, 8);
    s->u = fmu_bits_float((uint32_t)get_le(serializedState + 4, 4));
    memcpy(&s->time, &time_bits, sizeof s->time);
    *FMUState = s;
    return fmi3OK;
}

fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference unknowns[],
                                        size_t nUnknowns, const fmi3ValueReference knowns[],
                                        size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
                                        fmi3Float64 sensitivity[], size_t nSensitivity) {
    (void)unknowns, (void)nUnknowns, (void)knowns, (void)nKnowns;
    (void)seed, (void)nSeed, (void)sensitivity, (void)nSensitivity;
    return lacks(instance, "fmi3GetDirectionalDerivative",
                 "this unit provides no directional derivatives");
}

fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance, const fmi3ValueReference unknowns[],
                                    size_t nUnknowns, const fmi3ValueReference knowns[],
                                    size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
                                    fmi3Float64 sensitivity[], size_t nSensitivity) {
    (void)unknowns, (void)nUnknowns, (void)knowns, (void)nKnowns;
    (void)seed, (void)nSeed, (void)sensitivity, (void)nSensitivity;
    return lacks(instance, "fmi3GetAdjointDerivative", "this unit provides no adjoint derivatives");
}

fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
    return lacks(instance, "fmi3EnterConfigurationMode", "this unit has no structural parameters");
}

fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
    return lacks(instance, "fmi3ExitConfigurationMode", "this unit has no structural parameters");
}

#define NO_CLOCKS(call) return lacks(instance, call, "this unit has no clocks")

fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                  size_t nValueReferences, fmi3Float64 intervals[],
                                  fmi3IntervalQualifier qualifiers[]) {
    (void)valueReferences, (void)nValueReferences, (void)intervals, (void)qualifiers;
    NO_CLOCKS("fmi3GetIntervalDecimal");
}

fmi3Status fmi3GetIntervalFraction(fmi3Instance instance,
                                   const fmi3ValueReference valueReferences[],
                                   size_t nValueReferences, fmi3UInt64 counters[],
                                   fmi3UInt64 resolutions[], fmi3IntervalQualifier qualifiers[]) {
    (void)valueReferences, (void)nValueReferences, (void)counters, (void)resolutions;
    (void)qualifiers;
    NO_CLOCKS("fmi3GetIntervalFraction");
}

fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                               size_t nValueReferences, fmi3Float64 shifts[]) {
    (void)valueReferences, (void)nValueReferences, (void)shifts;
    NO_CLOCKS("fmi3GetShiftDecimal");
}

fmi3Status fmi3GetShiftFraction(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                size_t nValueReferences, fmi3UInt64 counters[],
                                fmi3UInt64 resolutions[]) {
    (void)valueReferences, (void)nValueReferences, (void)counters, (void)resolutions;
    NO_CLOCKS("fmi3GetShiftFraction");
}

fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                  size_t nValueReferences, const fmi3Float64 intervals[]) {
    (void)valueReferences, (void)nValueReferences, (void)intervals;
    NO_CLOCKS("fmi3SetIntervalDecimal");
}

fmi3Status fmi3SetIntervalFraction(fmi3Instance instance,
                                   const fmi3ValueReference valueReferences[],
                                   size_t nValueReferences, const fmi3UInt64 counters[],
                                   const fmi3UInt64 resolutions[]) {
    (void)valueReferences, (void)nValueReferences, (void)counters, (void)resolutions;
    NO_CLOCKS("fmi3SetIntervalFraction");
}

fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                               size_t nValueReferences, const fmi3Float64 shifts[]) {
    (void)valueReferences, (void)nValueReferences, (void)shifts;
    NO_CLOCKS("fmi3SetShiftDecimal");
}

fmi3Status fmi3SetShiftFraction(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                size_t nValueReferences, const fmi3UInt64 counters[],
                                const fmi3UInt64 resolutions[]) {
    (void)valueReferences, (void)nValueReferences, (void)counters, (void)resolutions;
    NO_CLOCKS("fmi3SetShiftFraction");
}

fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
    NO_CLOCKS("fmi3EvaluateDiscreteStates");
}

fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference clockReference,
                                      fmi3Float64 activationTime) {
    (void)clockReference, (void)activationTime;
    return lacks(instance, "fmi3ActivateModelPartition",
                 "this unit does not support Scheduled Execution");
}
#undef NO_CLOCKS

fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean *discreteStatesNeedUpdate,
                                    fmi3Boolean *terminateSimulation,
                                    fmi3Boolean *nominalsOfContinuousStatesChanged,
                                    fmi3Boolean *valuesOfContinuousStatesChanged,
                                    fmi3Boolean *nextEventTimeDefined, fmi3Float64 *nextEventTime) {
    unit *in = enter(instance, ST_EVENT, "fmi3UpdateDiscreteStates");
    if (!in) return fmi3Error;
    /* No discrete states, no time events: one iteration settles everything. */
    if (discreteStatesNeedUpdate) *discreteStatesNeedUpdate = false;
    if (terminateSimulation) *terminateSimulation = false;
    if (nominalsOfContinuousStatesChanged) *nominalsOfContinuousStatesChanged = false;
    if (valuesOfContinuousStatesChanged) *valuesOfContinuousStatesChanged = false;
    if (nextEventTimeDefined) *nextEventTimeDefined = false;
    if (nextEventTime) *nextEventTime = 0.0;
    return fmi3OK;
}

fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
    unit *in = enter_kind(instance, KIND_MODEL_EXCHANGE, ST_EVENT, "fmi3EnterContinuousTimeMode");
    if (!in) return fmi3Error;
    in->state = ST_CONTINUOUS_TIME;
    return fmi3OK;
}

fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance,
                                       fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                       fmi3Boolean *enterEventMode,
                                       fmi3Boolean *terminateSimulation) {
    (void)noSetFMUStatePriorToCurrentPoint;
    unit *in = enter_kind(instance, KIND_MODEL_EXCHANGE, ST_CONTINUOUS_TIME,
                          "fmi3CompletedIntegratorStep");
    if (!in) return fmi3Error;
    if (enterEventMode) *enterEventMode = false;
    if (terminateSimulation) *terminateSimulation = false;
    return fmi3OK;
}

fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64 time) {
    unit *in =
        enter_kind(instance, KIND_MODEL_EXCHANGE, ST_EVENT | ST_CONTINUOUS_TIME, "fmi3SetTime");
    if (!in) return fmi3Error;
    if (!isfinite(time)) return fail(in, "fmi3SetTime: time %g is not finite", time);
    in->time = time;
    return fmi3OK;
}

/* The unit has no continuous states and no event indicators: only empty arrays fit. */
static fmi3Status no_states(fmi3Instance instance, unsigned allowed, const char *function, size_t n,
                            const char *what) {
    unit *in = enter_kind(instance, KIND_MODEL_EXCHANGE, allowed, function);
    if (!in) return fmi3Error;
    if (n != 0) return fail(in, "%s: this unit has 0 %s, not %zu", function, what, n);
    return fmi3OK;
}

fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
    (void)continuousStates;
    return no_states(instance, ST_CONTINUOUS_TIME, "fmi3SetContinuousStates", nContinuousStates,
                     "continuous states");
}

fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64 derivatives[],
                                             size_t nContinuousStates) {
    (void)derivatives;
    return no_states(instance, ST_VALUES_READY, "fmi3GetContinuousStateDerivatives",
                     nContinuousStates, "continuous states");
}

fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64 eventIndicators[],
                                  size_t nEventIndicators) {
    (void)eventIndicators;
    return no_states(instance, ST_VALUES_READY, "fmi3GetEventIndicators", nEventIndicators,
                     "event indicators");
}

fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
    (void)continuousStates;
    return no_states(instance, ST_VALUES_READY, "fmi3GetContinuousStates", nContinuousStates,
                     "continuous states");
}

fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64 nominals[],
                                             size_t nContinuousStates) {
    (void)nominals;
    return no_states(instance, ST_VALUES_READY, "fmi3GetNominalsOfContinuousStates",
                     nContinuousStates, "continuous states");
}

fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t *nEventIndicators) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR, "fmi3GetNumberOfEventIndicators");
    if (!in) return fmi3Error;
    *nEventIndicators = 0;
    return fmi3OK;
}

fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t *nContinuousStates) {
    unit *in = enter(instance, ST_ANY_BUT_ERROR, "fmi3GetNumberOfContinuousStates");
    if (!in) return fmi3Error;
    *nContinuousStates = 0;
    return fmi3OK;
}

fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
    return lacks(instance, "fmi3EnterStepMode",
                 "this unit has no event mode in Co-Simulation, so it never leaves Step Mode");
}

fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance,
                                    const fmi3ValueReference valueReferences[],
                                    size_t nValueReferences, const fmi3Int32 orders[],
                                    fmi3Float64 values[], size_t nValues) {
    (void)valueReferences, (void)nValueReferences, (void)orders, (void)values, (void)nValues;
    return lacks(instance, "fmi3GetOutputDerivatives",
                 "this unit provides no output derivatives (maxOutputDerivativeOrder 0)");
}

fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                      fmi3Float64 communicationStepSize,
                      fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                      fmi3Boolean *eventHandlingNeeded, fmi3Boolean *terminateSimulation,
                      fmi3Boolean *earlyReturn, fmi3Float64 *lastSuccessfulTime) {
    (void)noSetFMUStatePriorToCurrentPoint;
    unit *in = enter_kind(instance, KIND_CO_SIMULATION, ST_STEP, "fmi3DoStep");
    if (!in) return fmi3Error;
    if (!isfinite(currentCommunicationPoint) || !(communicationStepSize > 0.0) ||
        !isfinite(communicationStepSize))
        return fail(in, "fmi3DoStep: a step of %g from t=%g makes no step", communicationStepSize,
                    currentCommunicationPoint);
    /* y is a function of u alone: the step only advances the time. */
    in->time = currentCommunicationPoint + communicationStepSize;
    if (eventHandlingNeeded) *eventHandlingNeeded = false;
    if (terminateSimulation) *terminateSimulation = false;
    if (earlyReturn) *earlyReturn = false;
    if (lastSuccessfulTime) *lastSuccessfulTime = in->time;
    return fmi3OK;
}
