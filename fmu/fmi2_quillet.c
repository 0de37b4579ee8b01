/* Quillet as an FMI 2.0 unit, Model Exchange and Co-Simulation: input u, output
 * y = custom_output_fcn(u), both Real. A Real carries the single-precision value exactly
 * (fmu_values.h: a NaN keeps its sign and payload). No states, no event indicators.
 * Every call checks the instance's state as the standard's state machine allows it; a call in
 * the wrong state, a value reference other than u's or y's, or a feature the unit lacks answers
 * fmi2Error, says why through the importer's logger, and leaves the instance in its error
 * state, from which only fmi2Reset and fmi2FreeInstance lead on. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#define FMI2_EXPORT __attribute__((visibility("default")))
#include "fmi2_functions.h"
#include "fmu_token.h"
#include "fmu_values.h"

typedef enum {
    ST_INSTANTIATED = 1 << 0,
    ST_INITIALIZATION = 1 << 1,
    ST_EVENT = 1 << 2,
    ST_CONTINUOUS_TIME = 1 << 3,
    ST_STEP_COMPLETE = 1 << 4,
    ST_TERMINATED = 1 << 5,
    ST_ERROR = 1 << 6,
} unit_state;

#define ST_ANY_BUT_ERROR                                                                      \
    (ST_INSTANTIATED | ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP_COMPLETE | \
     ST_TERMINATED)
#define ST_VALUES_READY \
    (ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP_COMPLETE | ST_TERMINATED)
#define ST_INPUT_SETTABLE \
    (ST_INSTANTIATED | ST_INITIALIZATION | ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP_COMPLETE)

typedef struct {
    fmi2Type kind;
    unit_state state;
    char *name;
    fmi2CallbackFunctions callbacks;
    int log_calls;
    float u;
    double time;
} unit;

typedef struct {
    float u;
    double time;
} saved_state;

enum { SERIALIZED_SIZE = 4 + 4 + 8 };
static const char SERIALIZED_MAGIC[4] = {'Q', 'F', 'S', '2'};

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
        case ST_STEP_COMPLETE:
            return "Step Complete";
        case ST_TERMINATED:
            return "Terminated";
        case ST_ERROR:
            return "the error state (after an earlier error)";
    }
    return "an unknown state";
}

static void say(const unit *in, fmi2Status status, const char *category, const char *format,
                va_list args) {
    if (!in->callbacks.logger) return;
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    /* The logger takes a format: the text goes in as an argument, never as the format. */
    in->callbacks.logger(in->callbacks.componentEnvironment, in->name ? in->name : "", status,
                         category, "%s", text);
}

__attribute__((format(printf, 2, 3))) static fmi2Status fail(unit *in, const char *format, ...) {
    va_list args;
    va_start(args, format);
    say(in, fmi2Error, "logStatusError", format, args);
    va_end(args);
    in->state = ST_ERROR;
    return fmi2Error;
}

__attribute__((format(printf, 2, 3))) static void trace(const unit *in, const char *format, ...) {
    if (!in->log_calls) return;
    va_list args;
    va_start(args, format);
    say(in, fmi2OK, "logCalls", format, args);
    va_end(args);
}

static unit *enter(fmi2Component c, unsigned allowed, const char *function) {
    unit *in = (unit *)c;
    if (!in) return NULL;
    if (!(in->state & allowed)) {
        fail(in, "%s is not allowed in %s", function, state_name(in->state));
        return NULL;
    }
    return in;
}

static unit *enter_kind(fmi2Component c, fmi2Type kind, unsigned allowed, const char *function) {
    unit *in = (unit *)c;
    if (!in) return NULL;
    if (in->kind != kind) {
        fail(in, "%s belongs to %s; this instance was instantiated for %s", function,
             kind == fmi2CoSimulation ? "Co-Simulation" : "Model Exchange",
             in->kind == fmi2CoSimulation ? "Co-Simulation" : "Model Exchange");
        return NULL;
    }
    return enter(c, allowed, function);
}

static fmi2Status lacks(fmi2Component c, const char *function, const char *what) {
    unit *in = (unit *)c;
    if (!in) return fmi2Error;
    return fail(in, "%s: %s", function, what);
}

const char *fmi2GetTypesPlatform(void) { return "default"; }
const char *fmi2GetVersion(void) { return "2.0"; }

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions *functions, fmi2Boolean visible,
                              fmi2Boolean loggingOn) {
    (void)fmuResourceLocation;
    (void)visible;
    if (!functions || !functions->allocateMemory || !functions->freeMemory) return NULL;
    unit probe = {.kind = fmuType,
                  .name = (char *)(instanceName ? instanceName : ""),
                  .callbacks = *functions};
    if (fmuType != fmi2ModelExchange && fmuType != fmi2CoSimulation) {
        fail(&probe, "instantiation refused: unknown interface type %d", (int)fmuType);
        return NULL;
    }
    if (!instanceName || !*instanceName) {
        fail(&probe, "instantiation refused: the instance name is empty");
        return NULL;
    }
    if (!fmuGUID || strcmp(fmuGUID, QUILLET_FMU_TOKEN) != 0) {
        fail(&probe,
             "instantiation refused: GUID '%s' is not this binary's '%s' (modelDescription.xml "
             "and binary come from different builds)",
             fmuGUID ? fmuGUID : "(null)", QUILLET_FMU_TOKEN);
        return NULL;
    }
    unit *in = (unit *)functions->allocateMemory(1, sizeof *in);
    char *copy = (char *)functions->allocateMemory(strlen(instanceName) + 1, 1);
    if (!in || !copy) {
        if (in) functions->freeMemory(in);
        if (copy) functions->freeMemory(copy);
        fail(&probe, "instantiation failed: out of memory");
        return NULL;
    }
    strcpy(copy, instanceName);
    memset(in, 0, sizeof *in);
    in->kind = fmuType;
    in->name = copy;
    in->callbacks = *functions;
    in->state = ST_INSTANTIATED;
    in->log_calls = loggingOn ? 1 : 0;
    trace(in, "instantiated for %s",
          fmuType == fmi2CoSimulation ? "Co-Simulation" : "Model Exchange");
    return in;
}

void fmi2FreeInstance(fmi2Component c) {
    unit *in = (unit *)c;
    if (!in) return;
    fmi2CallbackFreeMemory release = in->callbacks.freeMemory;
    release(in->name);
    release(in);
}

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
    unit *in = (unit *)c;
    if (!in) return fmi2Error;
    int calls = nCategories == 0;
    for (size_t i = 0; i < nCategories; ++i) {
        const char *name = categories ? categories[i] : NULL;
        if (name && strcmp(name, "logCalls") == 0)
            calls = 1;
        else if (!name || strcmp(name, "logStatusError") != 0)
            return fail(in,
                        "fmi2SetDebugLogging: unknown log category '%s' (this unit has "
                        "logStatusError and logCalls)",
                        name ? name : "(null)");
    }
    in->log_calls = loggingOn && calls;
    return fmi2OK;
}

fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                               fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
    (void)toleranceDefined;
    (void)tolerance;
    unit *in = enter(c, ST_INSTANTIATED, "fmi2SetupExperiment");
    if (!in) return fmi2Error;
    if (!isfinite(startTime) || (stopTimeDefined && !(stopTime >= startTime)))
        return fail(in, "fmi2SetupExperiment: start time %g and stop time %g make no run",
                    startTime, stopTime);
    in->time = startTime;
    return fmi2OK;
}

fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    unit *in = enter(c, ST_INSTANTIATED, "fmi2EnterInitializationMode");
    if (!in) return fmi2Error;
    in->state = ST_INITIALIZATION;
    return fmi2OK;
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
    unit *in = enter(c, ST_INITIALIZATION, "fmi2ExitInitializationMode");
    if (!in) return fmi2Error;
    in->state = in->kind == fmi2CoSimulation ? ST_STEP_COMPLETE : ST_EVENT;
    trace(in, "left initialization mode for %s", state_name(in->state));
    return fmi2OK;
}

fmi2Status fmi2Terminate(fmi2Component c) {
    unit *in = enter(c, ST_EVENT | ST_CONTINUOUS_TIME | ST_STEP_COMPLETE, "fmi2Terminate");
    if (!in) return fmi2Error;
    in->state = ST_TERMINATED;
    return fmi2OK;
}

fmi2Status fmi2Reset(fmi2Component c) {
    unit *in = (unit *)c;
    if (!in) return fmi2Error;
    in->state = ST_INSTANTIATED;
    in->u = 0.0f;
    in->time = 0.0;
    return fmi2OK;
}

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       fmi2Real value[]) {
    unit *in = enter(c, ST_VALUES_READY, "fmi2GetReal");
    if (!in) return fmi2Error;
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] == QUILLET_VR_Y)
            value[i] = fmu_float_to_double(custom_output_fcn(in->u));
        else if (vr[i] == QUILLET_VR_U)
            value[i] = fmu_float_to_double(in->u);
        else
            return fail(in,
                        "fmi2GetReal: no Real variable has value reference %u (u is %d, y "
                        "is %d)",
                        vr[i], QUILLET_VR_U, QUILLET_VR_Y);
    }
    return fmi2OK;
}

fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Real value[]) {
    unit *in = enter(c, ST_INPUT_SETTABLE, "fmi2SetReal");
    if (!in) return fmi2Error;
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] == QUILLET_VR_U)
            in->u = fmu_double_to_float(value[i]);
        else if (vr[i] == QUILLET_VR_Y)
            return fail(in, "fmi2SetReal: y (value reference %d) is an output and cannot be set",
                        QUILLET_VR_Y);
        else
            return fail(in, "fmi2SetReal: no Real variable has value reference %u (u is %d)", vr[i],
                        QUILLET_VR_U);
    }
    return fmi2OK;
}

#define NO_VARIABLES_OF(Type, type)                                                               \
    fmi2Status fmi2Get##Type(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,          \
                             type value[]) {                                                      \
        (void)value;                                                                              \
        unit *in = enter(c, ST_VALUES_READY, "fmi2Get" #Type);                                    \
        if (!in) return fmi2Error;                                                                \
        if (nvr == 0) return fmi2OK;                                                              \
        return fail(in, "fmi2Get" #Type ": no " #Type " variable has value reference %u", vr[0]); \
    }                                                                                             \
    fmi2Status fmi2Set##Type(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,          \
                             const type value[]) {                                                \
        (void)value;                                                                              \
        unit *in = enter(c, ST_INPUT_SETTABLE, "fmi2Set" #Type);                                  \
        if (!in) return fmi2Error;                                                                \
        if (nvr == 0) return fmi2OK;                                                              \
        return fail(in, "fmi2Set" #Type ": no " #Type " variable has value reference %u", vr[0]); \
    }
NO_VARIABLES_OF(Integer, fmi2Integer)
NO_VARIABLES_OF(Boolean, fmi2Boolean)
NO_VARIABLES_OF(String, fmi2String)
#undef NO_VARIABLES_OF

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate *FMUstate) {
    unit *in = enter(c, ST_ANY_BUT_ERROR | ST_ERROR, "fmi2GetFMUstate");
    if (!in) return fmi2Error;
    if (!FMUstate) return fail(in, "fmi2GetFMUstate: no place for the state (NULL)");
    saved_state *s = (saved_state *)*FMUstate;
    if (!s) {
        s = (saved_state *)in->callbacks.allocateMemory(1, sizeof *s);
        if (!s) return fail(in, "fmi2GetFMUstate: out of memory");
    }
    s->u = in->u;
    s->time = in->time;
    *FMUstate = s;
    return fmi2OK;
}

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate) {
    unit *in = enter(c, ST_ANY_BUT_ERROR, "fmi2SetFMUstate");
    if (!in) return fmi2Error;
    if (!FMUstate) return fail(in, "fmi2SetFMUstate: no state (NULL)");
    const saved_state *s = (const saved_state *)FMUstate;
    in->u = s->u;
    in->time = s->time;
    return fmi2OK;
}

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate *FMUstate) {
    unit *in = enter(c, ST_ANY_BUT_ERROR | ST_ERROR, "fmi2FreeFMUstate");
    if (!in) return fmi2Error;
    if (FMUstate && *FMUstate) {
        in->callbacks.freeMemory(*FMUstate);
        *FMUstate = NULL;
    }
    return fmi2OK;
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate, size_t *size) {
    unit *in = enter(c, ST_ANY_BUT_ERROR, "fmi2SerializedFMUstateSize");
    if (!in) return fmi2Error;
    if (!FMUstate) return fail(in, "fmi2SerializedFMUstateSize: no state (NULL)");
    *size = SERIALIZED_SIZE;
    return fmi2OK;
}

static void put_le(fmi2Byte *out, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out[i] = (fmi2Byte)(unsigned char)(v >> (8 * i));
}

static uint64_t get_le(const fmi2Byte *in, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= (uint64_t)(unsigned char)in[i] << (8 * i);
    return v;
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[],
                                 size_t size) {
    unit *in = enter(c, ST_ANY_BUT_ERROR, "fmi2SerializeFMUstate");
    if (!in) return fmi2Error;
    if (!FMUstate) return fail(in, "fmi2SerializeFMUstate: no state (NULL)");
    if (size != SERIALIZED_SIZE)
        return fail(in, "fmi2SerializeFMUstate: the state takes %d bytes, not %zu", SERIALIZED_SIZE,
                    size);
    const saved_state *s = (const saved_state *)FMUstate;
    uint64_t time_bits;
    memcpy(&time_bits, &s->time, sizeof time_bits);
    memcpy(serializedState, SERIALIZED_MAGIC, 4);
    put_le(serializedState + 4, fmu_float_bits(s->u), 4);
    put_le(serializedState + 8, time_bits, 8);
    return fmi2OK;
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                   fmi2FMUstate *FMUstate) {
    unit *in = enter(c, ST_ANY_BUT_ERROR, "fmi2DeSerializeFMUstate");
    if (!in) return fmi2Error;
    if (size != SERIALIZED_SIZE || memcmp(serializedState, SERIALIZED_MAGIC, 4) != 0)
        return fail(in, "fmi2DeSerializeFMUstate: %zu bytes that are not a state of this unit",
                    size);
    saved_state *s = FMUstate && *FMUstate
                         ? (saved_state *)*FMUstate
                         : (saved_state *)in->callbacks.allocateMemory(1, sizeof(saved_state));
    if (!s) return fail(in, "fmi2DeSerializeFMUstate: out of memory");
    const uint64_t time_bits = get_le(serializedState + 8, 8);
    s->u = fmu_bits_float((uint32_t)get_le(serializedState + 4, 4));
    memcpy(&s->time, &time_bits, sizeof s->time);
    *FMUstate = s;
    return fmi2OK;
}

fmi2Status fmi2GetDirectionalDerivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[],
                                        size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                        size_t nKnown, const fmi2Real dvKnown[],
                                        fmi2Real dvUnknown[]) {
    (void)vUnknown_ref, (void)nUnknown, (void)vKnown_ref, (void)nKnown, (void)dvKnown;
    (void)dvUnknown;
    return lacks(c, "fmi2GetDirectionalDerivative",
                 "this unit provides no directional derivatives");
}

fmi2Status fmi2EnterEventMode(fmi2Component c) {
    unit *in = enter_kind(c, fmi2ModelExchange, ST_CONTINUOUS_TIME, "fmi2EnterEventMode");
    if (!in) return fmi2Error;
    in->state = ST_EVENT;
    return fmi2OK;
}

fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo *eventInfo) {
    unit *in = enter_kind(c, fmi2ModelExchange, ST_EVENT, "fmi2NewDiscreteStates");
    if (!in) return fmi2Error;
    if (!eventInfo) return fail(in, "fmi2NewDiscreteStates: no event information (NULL)");
    memset(eventInfo, 0, sizeof *eventInfo);
    return fmi2OK;
}

fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c) {
    unit *in = enter_kind(c, fmi2ModelExchange, ST_EVENT, "fmi2EnterContinuousTimeMode");
    if (!in) return fmi2Error;
    in->state = ST_CONTINUOUS_TIME;
    return fmi2OK;
}

fmi2Status fmi2CompletedIntegratorStep(fmi2Component c,
                                       fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                       fmi2Boolean *enterEventMode,
                                       fmi2Boolean *terminateSimulation) {
    (void)noSetFMUStatePriorToCurrentPoint;
    unit *in = enter_kind(c, fmi2ModelExchange, ST_CONTINUOUS_TIME, "fmi2CompletedIntegratorStep");
    if (!in) return fmi2Error;
    if (enterEventMode) *enterEventMode = fmi2False;
    if (terminateSimulation) *terminateSimulation = fmi2False;
    return fmi2OK;
}

fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time) {
    unit *in = enter_kind(c, fmi2ModelExchange, ST_EVENT | ST_CONTINUOUS_TIME, "fmi2SetTime");
    if (!in) return fmi2Error;
    if (!isfinite(time)) return fail(in, "fmi2SetTime: time %g is not finite", time);
    in->time = time;
    return fmi2OK;
}

static fmi2Status no_states(fmi2Component c, unsigned allowed, const char *function, size_t n,
                            const char *what) {
    unit *in = enter_kind(c, fmi2ModelExchange, allowed, function);
    if (!in) return fmi2Error;
    if (n != 0) return fail(in, "%s: this unit has 0 %s, not %zu", function, what, n);
    return fmi2OK;
}

fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
    (void)x;
    return no_states(c, ST_CONTINUOUS_TIME, "fmi2SetContinuousStates", nx, "continuous states");
}

fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real derivatives[], size_t nx) {
    (void)derivatives;
    return no_states(c, ST_VALUES_READY, "fmi2GetDerivatives", nx, "continuous states");
}

fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
    (void)eventIndicators;
    return no_states(c, ST_VALUES_READY, "fmi2GetEventIndicators", ni, "event indicators");
}

fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx) {
    (void)x;
    return no_states(c, ST_VALUES_READY, "fmi2GetContinuousStates", nx, "continuous states");
}

fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component c, fmi2Real x_nominal[], size_t nx) {
    (void)x_nominal;
    return no_states(c, ST_VALUES_READY, "fmi2GetNominalsOfContinuousStates", nx,
                     "continuous states");
}

fmi2Status fmi2SetRealInputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                       const fmi2Integer order[], const fmi2Real value[]) {
    (void)vr, (void)nvr, (void)order, (void)value;
    return lacks(c, "fmi2SetRealInputDerivatives",
                 "this unit does not interpolate inputs (canInterpolateInputs is false)");
}

fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                        const fmi2Integer order[], fmi2Real value[]) {
    (void)vr, (void)nvr, (void)order, (void)value;
    return lacks(c, "fmi2GetRealOutputDerivatives",
                 "this unit provides no output derivatives (maxOutputDerivativeOrder 0)");
}

fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                      fmi2Real communicationStepSize,
                      fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
    (void)noSetFMUStatePriorToCurrentPoint;
    unit *in = enter_kind(c, fmi2CoSimulation, ST_STEP_COMPLETE, "fmi2DoStep");
    if (!in) return fmi2Error;
    if (!isfinite(currentCommunicationPoint) || !(communicationStepSize > 0.0) ||
        !isfinite(communicationStepSize))
        return fail(in, "fmi2DoStep: a step of %g from t=%g makes no step", communicationStepSize,
                    currentCommunicationPoint);
    in->time = currentCommunicationPoint + communicationStepSize;
    return fmi2OK;
}

fmi2Status fmi2CancelStep(fmi2Component c) {
    return lacks(c, "fmi2CancelStep",
                 "every step of this unit completes before fmi2DoStep "
                 "returns; there is none to cancel");
}

fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status *value) {
    (void)s, (void)value;
    unit *in = enter_kind(c, fmi2CoSimulation, ST_STEP_COMPLETE | ST_TERMINATED, "fmi2GetStatus");
    if (!in) return fmi2Error;
    return fmi2Discard; /* no step is ever pending */
}

fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real *value) {
    unit *in =
        enter_kind(c, fmi2CoSimulation, ST_STEP_COMPLETE | ST_TERMINATED, "fmi2GetRealStatus");
    if (!in) return fmi2Error;
    if (s != fmi2LastSuccessfulTime || !value) return fmi2Discard;
    *value = in->time;
    return fmi2OK;
}

fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer *value) {
    (void)s, (void)value;
    unit *in =
        enter_kind(c, fmi2CoSimulation, ST_STEP_COMPLETE | ST_TERMINATED, "fmi2GetIntegerStatus");
    if (!in) return fmi2Error;
    return fmi2Discard;
}

fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean *value) {
    unit *in =
        enter_kind(c, fmi2CoSimulation, ST_STEP_COMPLETE | ST_TERMINATED, "fmi2GetBooleanStatus");
    if (!in) return fmi2Error;
    if (s != fmi2Terminated || !value) return fmi2Discard;
    *value = fmi2False; /* the unit never asks to end the simulation */
    return fmi2OK;
}

fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s, fmi2String *value) {
    (void)s, (void)value;
    unit *in =
        enter_kind(c, fmi2CoSimulation, ST_STEP_COMPLETE | ST_TERMINATED, "fmi2GetStringStatus");
    if (!in) return fmi2Error;
    return fmi2Discard;
}
