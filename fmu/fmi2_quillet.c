/* Quillet as an FMI 2.0 unit, Model Exchange and Co-Simulation: input u, output
 * y = custom_output_fcn(u), both Real. A Real carries the single-precision value exactly
 * (fmu_values.h: a NaN keeps its sign and payload). No states, no event indicators.
 * Every call checks the instance's state as the standard's state machine allows it; a call in
 * the wrong state, a value reference other than u's or y's, or a feature the unit lacks answers
 * fmi2Error, says why through the importer's logger, and leaves the instance in its error
 * state, from which only fmi2Reset and fmi2FreeInstance lead on. */
#include <string.h>

/* Defined before the include so that the interface header's declarations can pick it up. Default
   visibility keeps these symbols resolvable by an importer even when the library is built with
   hidden visibility. */
#define FMI2_EXPORT __attribute__((visibility("default")))
#include "fmi2_functions.h"
#include "fmu_unit_core.h"
#include "fmu_values.h"

/* What the importer holds as an fmi2Component. Since the core is the first member, one pointer
   serves both as unit and as unit_core, and each function passes c straight on to the core. */
typedef struct {
    unit_core core; /* first: the core's calls take the instance as it is */
    /* Kept by value, so logging reaches the logger and its environment through the instance and
       not through the importer's struct. */
    fmi2CallbackFunctions callbacks;
} unit;

/* A core call's answer as this version's status. */
#define STATUS(ok) ((ok) ? fmi2OK : fmi2Error)

/* The core's way out to the importer's logger; fmi2Instantiate puts it into the core. The error
   flag becomes fmi2Error or fmi2OK, so no message is logged as a warning. */
static void log_to_logger(const unit_core *core, int error, const char *category,
                          const char *text) {
    /* Valid only because each core given this function sits at the start of a unit, the probe in
       fmi2Instantiate included. A bare unit_core would make the read of callbacks run past its
       end. */
    const unit *in = (const unit *)core;
    /* The logger is optional: without one the text is dropped, and the caller still learns of the
       failure from the returned status. */
    if (!in->callbacks.logger) return;
    /* The logger takes a format: the text goes in as an argument, never as the format. */
    in->callbacks.logger(in->callbacks.componentEnvironment, core->name ? core->name : "",
                         error ? fmi2Error : fmi2OK, category, "%s", text);
}

/* The answer of the functions whose feature is absent. Their arguments are not looked at and their
   output arrays stay unwritten. */
static fmi2Status lacks(fmi2Component c, const char *function, const char *what) {
    return STATUS(unit_lacks(c, function, what));
}

/* A string literal with static storage: the importer compares it and must not free it. */
const char *fmi2GetTypesPlatform(void) { return "default"; }
const char *fmi2GetVersion(void) { return "2.0"; }

/* Works in two stages: a probe on the stack carries the settings and can already log a refusal
   while nothing is allocated, then unit_instantiate makes the real instance from it. NULL means
   that no instance exists. */
fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                              fmi2String fmuResourceLocation,
                              const fmi2CallbackFunctions *functions, fmi2Boolean visible,
                              fmi2Boolean loggingOn) {
    (void)fmuResourceLocation;
    (void)visible;
    /* Must come before the probe, which copies *functions and takes both memory functions from it.
       A missing logger is no reason to refuse, because log_to_logger copes with that. */
    if (!functions || !functions->allocateMemory || !functions->freeMemory) return NULL;
    /* The name is replaced by an empty string when NULL, so messages have something to print. The
       cast only drops const: the probe borrows the importer's string. */
    unit probe = {
        .core = {.kind = fmuType == fmi2CoSimulation ? KIND_CO_SIMULATION : KIND_MODEL_EXCHANGE,
                 .step_name = "Step Complete",
                 .name = (char *)(instanceName ? instanceName : ""),
                 .log = log_to_logger,
                 .allocate = functions->allocateMemory,
                 .release = functions->freeMemory},
        .callbacks = *functions};
    /* The kind chosen above has just two values, so an fmuType of 2 would have become Model
       Exchange there. This check stops it before an instance is made. */
    if (fmuType != fmi2ModelExchange && fmuType != fmi2CoSimulation) {
        /* The failure is raised on the probe, the only core there is at this point; its log member
           already leads to the importer's logger. */
        unit_fail(&probe.core, "instantiation refused: unknown interface type %d", (int)fmuType);
        return NULL;
    }
    /* The size is that of the whole unit, not of the core, because the callbacks lie behind the
       core. The original instanceName goes along as well, so a NULL name can still be told from an
       empty one. */
    return unit_instantiate(&probe.core, sizeof probe, instanceName, fmuGUID, "GUID", loggingOn);
}

void fmi2FreeInstance(fmi2Component c) { unit_free(c); }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
    return STATUS(unit_set_debug_logging((unit_core *)c, "fmi2SetDebugLogging", loggingOn,
                                         nCategories, categories));
}

/* The tolerance is ignored because the output is computed straight from the input, with no solver
   to tune. */
fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                               fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
    (void)toleranceDefined;
    (void)tolerance;
    const char *function = "fmi2SetupExperiment";
    /* unit_enter answers NULL when the call is not allowed in the present state. The && below then
       skips unit_check_run, which so gets only a valid core. */
    unit_core *in = unit_enter(c, ST_INSTANTIATED, function);
    return STATUS(in && unit_check_run(in, function, startTime, stopTimeDefined, stopTime));
}

/* Takes no times, since in this version they arrive earlier through fmi2SetupExperiment. In
   version 3.0 the call of the same purpose carries them itself. */
fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    return STATUS(unit_enter_initialization(c, "fmi2EnterInitializationMode"));
}

fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
    return STATUS(unit_exit_initialization(c, "fmi2ExitInitializationMode"));
}

fmi2Status fmi2Terminate(fmi2Component c) { return STATUS(unit_terminate(c, "fmi2Terminate")); }

fmi2Status fmi2Reset(fmi2Component c) { return STATUS(unit_reset(c)); }

/* Reads the references in order and stops at the first bad one; values stored before it stay in
   the array. With nvr 0 neither array is touched and the answer is fmi2OK. */
fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       fmi2Real value[]) {
    unit_core *in = unit_enter(c, ST_VALUES_READY, "fmi2GetReal");
    if (!in) return fmi2Error;
    for (size_t i = 0; i < nvr; ++i) {
        float v;
        if (!unit_get_float(in, "fmi2GetReal", "Real", vr[i], &v)) return fmi2Error;
        /* Widening to double is exact, but it shows the single's own value: an output of 0.1f
           arrives as about 0.100000001490116, not as 0.1. */
        value[i] = fmu_float_to_double(v);
    }
    return fmi2OK;
}

/* Sets one reference after another, so those before a bad one have already been applied when
   fmi2Error is returned. */
fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                       const fmi2Real value[]) {
    unit_core *in = unit_enter(c, ST_INPUT_SETTABLE, "fmi2SetReal");
    if (!in) return fmi2Error;
    /* The input is held in single precision, so a finer Real cannot survive: 16777217 lies between
       the singles 16777216 and 16777218. A double that came from fmi2GetReal fits exactly. */
    for (size_t i = 0; i < nvr; ++i)
        if (!unit_set_float(in, "fmi2SetReal", "Real", vr[i], fmu_double_to_float(value[i])))
            return fmi2Error;
    return fmi2OK;
}

/* The unit has no variables of the other types: any value reference is an error. */
static fmi2Status none_of(fmi2Component c, unsigned allowed, const char *function, const char *type,
                          const fmi2ValueReference vr[], size_t nvr) {
    /* The state is checked before the references, so a call at the wrong time fails even when it
       asks for nothing. */
    unit_core *in = unit_enter(c, allowed, function);
    if (!in) return fmi2Error;
    /* Only the first reference is passed on, and it is read only if there is one: nvr 3 with {7,
       8, 9} gives 7, while nvr 0 or a NULL array gives 0. The core thus never sees the importer's
       pointer. */
    const uint32_t first = nvr && vr ? (uint32_t)vr[0] : 0;
    return STATUS(unit_none_of(in, function, type, nvr, &first));
}

/* Writes a getter and a setter for one type, with the same state masks as fmi2GetReal and
   fmi2SetReal. The # operator turns the type into text that joins the prefix, so Integer yields
   "fmi2GetInteger" in messages. */
#define NO_VARIABLES_OF(Type, type)                                                      \
    fmi2Status fmi2Get##Type(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, \
                             type value[]) {                                             \
        (void)value;                                                                     \
        return none_of(c, ST_VALUES_READY, "fmi2Get" #Type, #Type, vr, nvr);             \
    }                                                                                    \
    fmi2Status fmi2Set##Type(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, \
                             const type value[]) {                                       \
        (void)value;                                                                     \
        return none_of(c, ST_INPUT_SETTABLE, "fmi2Set" #Type, #Type, vr, nvr);           \
    }
/* Defines fmi2GetInteger and fmi2SetInteger. No semicolon follows, because the expansion ends with
   a function body. */
NO_VARIABLES_OF(Integer, fmi2Integer)
NO_VARIABLES_OF(Boolean, fmi2Boolean)
NO_VARIABLES_OF(String, fmi2String)
#undef NO_VARIABLES_OF

fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate *FMUstate) {
    return STATUS(unit_get_state(c, "fmi2GetFMUstate", FMUstate));
}

fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate FMUstate) {
    return STATUS(unit_set_state(c, "fmi2SetFMUstate", FMUstate));
}

fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate *FMUstate) {
    return STATUS(unit_free_state(c, "fmi2FreeFMUstate", FMUstate));
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate FMUstate, size_t *size) {
    return STATUS(unit_serialized_size(c, "fmi2SerializedFMUstateSize", FMUstate, size));
}

fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate FMUstate, fmi2Byte serializedState[],
                                 size_t size) {
    /* The '2' must be the same one that fmi2DeSerializeFMUstate passes, or a state written here
       could not be matched when read back. The cast changes only how the bytes are viewed. */
    return STATUS(unit_serialize(c, "fmi2SerializeFMUstate", FMUstate, '2',
                                 (unsigned char *)serializedState, size));
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte serializedState[], size_t size,
                                   fmi2FMUstate *FMUstate) {
    return STATUS(unit_deserialize(c, "fmi2DeSerializeFMUstate", '2',
                                   (const unsigned char *)serializedState, size, FMUstate));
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
    return STATUS(unit_enter_event_mode(c, "fmi2EnterEventMode"));
}

/* With no discrete states there is nothing to iterate: one call settles the event. */
fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo *eventInfo) {
    unit_core *in = unit_enter_kind(c, KIND_MODEL_EXCHANGE, ST_EVENT, "fmi2NewDiscreteStates");
    if (!in) return fmi2Error;
    /* Tested after the state check, so that unit_fail has a valid core to report on. */
    if (!eventInfo) {
        unit_fail(in, "fmi2NewDiscreteStates: no event information (NULL)");
        return fmi2Error;
    }
    /* Zero makes every flag fmi2False: no further iteration, no termination, no changed states.
       The next event time is zero too, but its flag says that it is not defined. */
    memset(eventInfo, 0, sizeof *eventInfo);
    return fmi2OK;
}

fmi2Status fmi2EnterContinuousTimeMode(fmi2Component c) {
    return STATUS(unit_enter_continuous_time(c, "fmi2EnterContinuousTimeMode"));
}

fmi2Status fmi2CompletedIntegratorStep(fmi2Component c,
                                       fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                       fmi2Boolean *enterEventMode,
                                       fmi2Boolean *terminateSimulation) {
    (void)noSetFMUStatePriorToCurrentPoint;
    /* Called only for its check; the core it returns is not needed afterwards. */
    if (!unit_enter_kind(c, KIND_MODEL_EXCHANGE, ST_CONTINUOUS_TIME, "fmi2CompletedIntegratorStep"))
        return fmi2Error;
    /* Both answers are optional for the caller, and a NULL pointer is skipped. The unit never asks
       for event mode or for an end here. */
    if (enterEventMode) *enterEventMode = fmi2False;
    if (terminateSimulation) *terminateSimulation = fmi2False;
    return fmi2OK;
}

fmi2Status fmi2SetTime(fmi2Component c, fmi2Real time) {
    return STATUS(unit_set_time(c, "fmi2SetTime", time));
}

/* Serves the functions whose vectors have length zero in this unit. The callers pass the length
   but not the array, so an array is neither read nor written. */
static fmi2Status no_states(fmi2Component c, unsigned allowed, const char *function, size_t n,
                            const char *what) {
    return STATUS(unit_no_states(c, allowed, function, n, what));
}

fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
    (void)x;
    /* Narrower than the getters below: setting is tied to continuous-time mode, while they accept
       each state in ST_VALUES_READY. */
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
    /* STATUS knows only fmi2OK and fmi2Error, so a step is never reported as pending or discarded. */
    return STATUS(unit_do_step(c, "fmi2DoStep", currentCommunicationPoint, communicationStepSize));
}

fmi2Status fmi2CancelStep(fmi2Component c) {
    return lacks(c, "fmi2CancelStep",
                 "every step of this unit completes before fmi2DoStep "
                 "returns; there is none to cancel");
}

/* The step statuses exist in Co-Simulation only, after a step or the termination. */
static unit_core *status_call(fmi2Component c, const char *function) {
    /* The states are bits, so the two allowed ones are joined with |. NULL comes back for a wrong
       kind or state, and the callers turn it into fmi2Error. */
    return unit_enter_kind(c, KIND_CO_SIMULATION, ST_STEP | ST_TERMINATED, function);
}

fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s, fmi2Status *value) {
    (void)s, (void)value;
    /* A forbidden call is an error; a permitted one that has no answer is fmi2Discard, returned
       without raising a failure on the instance. The value stays unwritten. */
    if (!status_call(c, "fmi2GetStatus")) return fmi2Error;
    return fmi2Discard; /* no step is ever pending */
}

fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s, fmi2Real *value) {
    const unit_core *in = status_call(c, "fmi2GetRealStatus");
    if (!in) return fmi2Error;
    /* Only the last successful time has a Real answer, taken from the core's clock. Other kinds
       and a NULL target are discarded without a write. */
    if (s != fmi2LastSuccessfulTime || !value) return fmi2Discard;
    *value = in->time;
    return fmi2OK;
}

fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s, fmi2Integer *value) {
    (void)s, (void)value;
    if (!status_call(c, "fmi2GetIntegerStatus")) return fmi2Error;
    return fmi2Discard;
}

fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean *value) {
    if (!status_call(c, "fmi2GetBooleanStatus")) return fmi2Error;
    /* fmi2Terminated asks whether the unit itself wants to stop, not whether fmi2Terminate was
       called, so the answer is false even after termination. */
    if (s != fmi2Terminated || !value) return fmi2Discard;
    *value = fmi2False; /* the unit never asks to end the simulation */
    return fmi2OK;
}

fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s, fmi2String *value) {
    (void)s, (void)value;
    /* A status text would describe a pending step, and steps finish within fmi2DoStep. */
    if (!status_call(c, "fmi2GetStringStatus")) return fmi2Error;
    return fmi2Discard;
}
