/* Quillet as an FMI 3.0 unit, Model Exchange and Co-Simulation: input u, output
 * y = custom_output_fcn(u), both Float32, no states, no event indicators, no clocks.
 * Every call checks the instance's state as the standard's state machine allows it; a call in
 * the wrong state, a value reference other than u's or y's, or a feature the unit lacks answers
 * fmi3Error, says why through the importer's logMessage callback, and leaves the instance in
 * its error state, from which only fmi3Reset and fmi3FreeInstance lead on. */
#include <stdlib.h>

/* The macro has to stand ahead of the FMI header, since nothing below the includes names it and a
   later definition could not reach the header. Default visibility keeps a symbol callable from
   outside the shared library even when the build hides symbols by default. */
#define FMI3_EXPORT __attribute__((visibility("default")))
#include "fmi3_functions.h"
#include "fmu_unit_core.h"
#include "fmu_values.h"

/* One instance as this version sees it: the shared core followed by what is needed to reach the
   importer's log. Because core sits at offset zero, a pointer to the unit and a pointer to its
   core are the same address, which the cast in log_to_callback and the one in fmi3DoStep rely on.
   Moving core down would make both read the wrong memory. */
typedef struct {
    unit_core core; /* first: the core's calls take the instance as it is */
    fmi3InstanceEnvironment environment;
    /* May be null when the importer wants no messages; log_to_callback tests it before each call. */
    fmi3LogMessageCallback log_message;
} unit;

/* A core call's answer as this version's status. */
#define STATUS(ok) ((ok) ? fmi3OK : fmi3Error)

/* The core knows nothing of FMI 3.0 types, so it reports through this function, which adds the
   environment pointer and turns the error flag into a status: nonzero gives fmi3Error, zero gives
   fmi3OK. Category and text go through unchanged. */
static void log_to_callback(const unit_core *core, int error, const char *category,
                            const char *text) {
    /* The cast back from core to unit holds only because the cores made in this file are embedded
       in a unit. A bare unit_core with this log function would have no environment or log_message
       behind it. */
    const unit *in = (const unit *)core;
    if (in->log_message)
        in->log_message(in->environment, error ? fmi3Error : fmi3OK, category, text);
}

/* Builds a unit by value, filled just far enough to log and to serve as the pattern for a real
   instance. It is no instance yet: nothing is allocated, and a pointer to the caller's copy is
   good only as long as that local variable lives. */
static unit probe_of(unit_kind kind, fmi3InstanceEnvironment environment,
                     fmi3LogMessageCallback log_message) {
    /* Members of core that are not named here start as zero, as C guarantees for a partial
       initializer. A new core field that needs another starting value must be set here or in the
       core's own instantiation. */
    const unit probe = {.core = {.kind = kind,
                                 .step_name = "Step Mode",
                                 .log = log_to_callback,
                                 .allocate = calloc,
                                 .release = free},
                        .environment = environment,
                        .log_message = log_message};
    return probe;
}

/* Common answer for calls that belong to a feature the unit does not have. No set of allowed
   states is passed, because the call is refused whatever the state; function and what supply the
   text of the logged reason. */
static fmi3Status lacks(fmi3Instance instance, const char *function, const char *what) {
    return STATUS(unit_lacks(instance, function, what));
}

/* Needs no instance, so an importer can ask before instantiating. The string is a literal with
   static lifetime and must not be freed or changed by the caller. */
const char *fmi3GetVersion(void) { return "3.0"; }

/* Shared last step of the Model Exchange and Co-Simulation entry points; they differ only in kind
   and in what they refuse beforehand. */
static fmi3Instance instantiate(unit_kind kind, fmi3String name, fmi3String token,
                                fmi3InstanceEnvironment environment,
                                fmi3LogMessageCallback log_message, fmi3Boolean logging_on) {
    unit probe = probe_of(kind, environment, log_message);
    /* The size passed is that of the whole unit, not of unit_core, so that the core can account
       for environment and log_message, which lie behind the part it knows. With sizeof(unit_core)
       an instance would have no room for them, and the first log message would read past its end.
       The probe itself ends with this function, so the instance cannot be the probe. */
    return unit_instantiate(&probe.core, sizeof probe, name, token, "instantiation token",
                            logging_on);
}

/* The resource path and the visible flag are accepted and ignored, so no value of theirs can make
   instantiation fail. */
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

/* Refuses the options an importer would later depend on, and ignores those that are mere
   permissions: earlyReturnAllowed lets the unit return early but does not oblige it to. Both
   refusals come before instantiate, so a NULL from them leaves nothing to free. */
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
    /* No instance exists at this point, yet unit_fail needs a core with a log function in it. This
       local probe lends one, so the reason for a refusal still reaches the importer. */
    unit probe = probe_of(KIND_CO_SIMULATION, instanceEnvironment, logMessage);
    /* Checked before the intermediate variables, so a request with both options logs only this
       reason. */
    if (eventModeUsed) {
        unit_fail(&probe.core,
                  "instantiation refused: this unit has no event mode in Co-Simulation "
                  "(hasEventMode is false)");
        return NULL;
    }
    /* Only the count matters: zero passes whatever the array pointer is, while a count of 2, say,
       is refused without reading the array. */
    if (nRequiredIntermediateVariables != 0) {
        unit_fail(&probe.core,
                  "instantiation refused: this unit provides no intermediate variables");
        return NULL;
    }
    /* instantiate builds a probe of its own from the same arguments; the one above has served only
       for the refusals. */
    return instantiate(KIND_CO_SIMULATION, instanceName, instantiationToken, instanceEnvironment,
                       logMessage, loggingOn);
}

/* Present so that an importer finds the function, but it returns NULL for whatever arguments it
   gets. The environment and the log callback are the only ones used, to deliver the reason. */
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
    /* The kind given here has no effect on the result, as the probe goes no further than the
       unit_fail below and no instance is made from it. */
    unit probe = probe_of(KIND_MODEL_EXCHANGE, instanceEnvironment, logMessage);
    unit_fail(&probe.core,
              "instantiation refused: this unit supports Model Exchange and Co-Simulation, "
              "not Scheduled Execution");
    return NULL;
}

/* The standard gives this call no status to return, so there is no STATUS here. The handle must
   not be used again afterwards. */
void fmi3FreeInstance(fmi3Instance instance) { unit_free(instance); }

/* As in the other wrappers, the function's own name goes along as a string so that a logged error
   can say which FMI call failed. The string is not tied to the identifier by the compiler; a
   copied wrapper needs it changed by hand. */
fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
    return STATUS(unit_set_debug_logging((unit_core *)instance, "fmi3SetDebugLogging", loggingOn,
                                         nCategories, categories));
}

/* Works in three steps: state check, check of the start and stop times, then the change of state.
   The change comes last, so refused times never reach unit_enter_initialization. The tolerance is
   ignored, since the unit has no states to integrate. */
fmi3Status fmi3EnterInitializationMode(fmi3Instance instance, fmi3Boolean toleranceDefined,
                                       fmi3Float64 tolerance, fmi3Float64 startTime,
                                       fmi3Boolean stopTimeDefined, fmi3Float64 stopTime) {
    (void)toleranceDefined;
    (void)tolerance;
    const char *function = "fmi3EnterInitializationMode";
    unit_core *in = unit_enter(instance, ST_INSTANTIATED, function);
    /* The order inside the condition matters: unit_enter returns null when the call is refused,
       and the short circuit keeps that null away from unit_check_run. stopTime travels with
       stopTimeDefined because it means nothing when the flag is false. */
    if (!in || !unit_check_run(in, function, startTime, stopTimeDefined, stopTime))
        return fmi3Error;
    return STATUS(unit_enter_initialization(in, function));
}

/* Neither the kind nor an allowed state is passed from here, so what follows for Model Exchange
   and for Co-Simulation has to be told apart by the core, from the kind stored at instantiation. */
fmi3Status fmi3ExitInitializationMode(fmi3Instance instance) {
    return STATUS(unit_exit_initialization(instance, "fmi3ExitInitializationMode"));
}

fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
    return STATUS(unit_enter_event_mode(instance, "fmi3EnterEventMode"));
}

fmi3Status fmi3Terminate(fmi3Instance instance) {
    return STATUS(unit_terminate(instance, "fmi3Terminate"));
}

/* Has no state check in front, unlike the getters and setters. Putting unit_enter with
   ST_ANY_BUT_ERROR here would close the way back from the error state. */
fmi3Status fmi3Reset(fmi3Instance instance) { return STATUS(unit_reset(instance)); }

/* The count of values fits nValueReferences scalars, or the error. */
static int counts_fit(fmi3Instance instance, const char *function, size_t nValueReferences,
                      size_t nValues) {
    /* FMI 3.0 counts values apart from references because a variable may be an array; here both
       variables are scalars, so the counts must be equal. Two references with three values are
       refused with "3 values for 2 scalar variables"; zero of each fits. Callers must ask this
       before their loops, which index values by the number of references. */
    if (nValues == nValueReferences) return 1;
    unit_fail((unit_core *)instance, "%s: %zu values for %zu scalar variables", function, nValues,
              nValueReferences);
    return 0;
}

/* Reads the requested variables one by one, in the order given, once the state and the counts have
   been accepted. */
fmi3Status fmi3GetFloat32(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, fmi3Float32 values[], size_t nValues) {
    const char *function = "fmi3GetFloat32";
    unit_core *in = unit_enter(instance, ST_VALUES_READY, function);
    if (!in || !counts_fit(in, function, nValueReferences, nValues)) return fmi3Error;
    /* Stops at the first bad reference. Values before it have already been written: with a valid
       reference followed by an unknown one, values[0] is filled, values[1] is not, and the call
       still answers fmi3Error. */
    for (size_t i = 0; i < nValueReferences; ++i)
        if (!unit_get_float(in, function, "Float32", valueReferences[i], &values[i]))
            return fmi3Error;
    return fmi3OK;
}

fmi3Status fmi3SetFloat32(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, const fmi3Float32 values[], size_t nValues) {
    const char *function = "fmi3SetFloat32";
    /* Writing is allowed in a different set of states from reading, hence ST_INPUT_SETTABLE here
       and ST_VALUES_READY in the getter. */
    unit_core *in = unit_enter(instance, ST_INPUT_SETTABLE, function);
    if (!in || !counts_fit(in, function, nValueReferences, nValues)) return fmi3Error;
    /* Values are handed over one at a time, so a failure at element i does not undo the elements
       before it; a caller cannot treat a failed call as if nothing had been set. */
    for (size_t i = 0; i < nValueReferences; ++i)
        if (!unit_set_float(in, function, "Float32", valueReferences[i], values[i]))
            return fmi3Error;
    return fmi3OK;
}

/* The unit has no variables of the other types: any value reference is an error. */
static fmi3Status none_of(fmi3Instance instance, unsigned allowed, const char *function,
                          const char *type, const fmi3ValueReference valueReferences[],
                          size_t nValueReferences, size_t nValues) {
    /* State first, then counts, then references, so the logged reason is that of the first check
       that fails. One Int32 reference with two values is reported as a count mismatch; one
       reference with one value gets as far as unit_none_of. */
    unit_core *in = unit_enter(instance, allowed, function);
    if (!in || !counts_fit(in, function, nValueReferences, nValues)) return fmi3Error;
    return STATUS(unit_none_of(in, function, type, nValueReferences, valueReferences));
}

/* Defines the getter and setter of one type. Type is pasted into the function names and also
   turned into text, so Int8 gives fmi3GetInt8 along with the strings "fmi3GetInt8" and "Int8";
   type, a separate parameter by its case, is the C type of the array. Getter and setter differ in
   the allowed states and in the const on values. */
#define NO_VARIABLES_OF(Type, type)                                                             \
    fmi3Status fmi3Get##Type(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                             size_t nValueReferences, type values[], size_t nValues) {          \
        (void)values;                                                                           \
        return none_of(instance, ST_VALUES_READY, "fmi3Get" #Type, #Type, valueReferences,      \
                       nValueReferences, nValues);                                              \
    }                                                                                           \
    fmi3Status fmi3Set##Type(fmi3Instance instance, const fmi3ValueReference valueReferences[], \
                             size_t nValueReferences, const type values[], size_t nValues) {    \
        (void)values;                                                                           \
        return none_of(instance, ST_INPUT_SETTABLE, "fmi3Set" #Type, #Type, valueReferences,    \
                       nValueReferences, nValues);                                              \
    }
/* Float32 must stay off this list, since its pair is written out above and would be defined twice.
   Binary and Clock are absent because their signatures differ: one has an extra valueSizes, the
   other has no nValues. No semicolons follow, as each expansion ends with a function body. */
NO_VARIABLES_OF(Float64, fmi3Float64)
NO_VARIABLES_OF(Int8, fmi3Int8)
NO_VARIABLES_OF(UInt8, fmi3UInt8)
NO_VARIABLES_OF(Int16, fmi3Int16)
NO_VARIABLES_OF(UInt16, fmi3UInt16)
NO_VARIABLES_OF(Int32, fmi3Int32)
NO_VARIABLES_OF(UInt32, fmi3UInt32)
NO_VARIABLES_OF(Int64, fmi3Int64)
NO_VARIABLES_OF(UInt64, fmi3UInt64)
NO_VARIABLES_OF(Boolean, fmi3Boolean)
NO_VARIABLES_OF(String, fmi3String)
#undef NO_VARIABLES_OF

fmi3Status fmi3GetBinary(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                         size_t nValueReferences, size_t valueSizes[], fmi3Binary values[],
                         size_t nValues) {
    (void)valueReferences;
    (void)nValueReferences;
    (void)valueSizes;
    (void)values;
    (void)nValues;
    /* Goes straight to the refusal without a look at the counts, so even a request for zero Binary
       variables is refused. */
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
    /* The values array is left unwritten, so a caller must look at the status before reading it. */
    return lacks(instance, "fmi3GetClock", "this unit has no clocks");
}

fmi3Status fmi3SetClock(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                        size_t nValueReferences, const fmi3Clock values[]) {
    (void)valueReferences;
    (void)nValueReferences;
    (void)values;
    return lacks(instance, "fmi3SetClock", "this unit has no clocks");
}

/* Tells how many entries fmi3GetVariableDependencies will fill: one for y, which depends on u, and
   none for u. The two functions must agree, because an importer sizes its arrays from this answer. */
fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance,
                                               fmi3ValueReference valueReference,
                                               size_t *nDependencies) {
    const char *function = "fmi3GetNumberOfVariableDependencies";
    unit_core *in = unit_enter(instance, ST_ANY_BUT_ERROR, function);
    if (!in) return fmi3Error;
    /* An unknown reference is turned away before the result is written, so *nDependencies keeps
       its old content on an error. */
    if (valueReference != QUILLET_VR_Y && valueReference != QUILLET_VR_U) {
        unit_fail(in, "%s: no variable has value reference %u", function, (unsigned)valueReference);
        return fmi3Error;
    }
    *nDependencies = valueReference == QUILLET_VR_Y ? 1 : 0;
    return fmi3OK;
}

/* Fills the four parallel arrays, where entry i of each describes the same dependency. Here there
   is one entry at most. */
fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference dependent,
                                       size_t elementIndicesOfDependent[],
                                       fmi3ValueReference independents[],
                                       size_t elementIndicesOfIndependents[],
                                       fmi3DependencyKind dependencyKinds[], size_t nDependencies) {
    const char *function = "fmi3GetVariableDependencies";
    unit_core *in = unit_enter(instance, ST_ANY_BUT_ERROR, function);
    if (!in) return fmi3Error;
    /* Also comes out as 0 for an unknown reference; that value is never used, since the check that
       follows returns first. */
    const size_t expected = dependent == QUILLET_VR_Y ? 1 : 0;
    if (dependent != QUILLET_VR_Y && dependent != QUILLET_VR_U) {
        unit_fail(in, "%s: no variable has value reference %u", function, (unsigned)dependent);
        return fmi3Error;
    }
    /* The count must match exactly; a larger array is not accepted either. Asking for y with
       nDependencies 2 is refused with "has 1 dependencies, not 2", and the arrays stay untouched. */
    if (nDependencies != expected) {
        unit_fail(in, "%s: variable %u has %zu dependencies, not %zu", function,
                  (unsigned)dependent, expected, nDependencies);
        return fmi3Error;
    }
    /* For u the arrays are not touched, so they need not point to anything when nDependencies is
       0. */
    if (expected == 1) {
        /* FMI 3.0 counts elements from 1 and takes index 0 to mean the whole variable, which suits
           two scalars. */
        elementIndicesOfDependent[0] = 0;
        independents[0] = QUILLET_VR_U;
        elementIndicesOfIndependents[0] = 0;
        /* The general kind of dependency, which promises nothing such as a constant or fixed
           factor; custom_output_fcn may be nonlinear. */
        dependencyKinds[0] = fmi3Dependent;
    }
    return fmi3OK;
}

/* Takes the address of the importer's handle, as the call has to hand a state back through it.
   fmi3SetFMUState takes the handle itself, since it only reads from it. */
fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState *FMUState) {
    return STATUS(unit_get_state(instance, "fmi3GetFMUState", FMUState));
}

fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState FMUState) {
    return STATUS(unit_set_state(instance, "fmi3SetFMUState", FMUState));
}

fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState *FMUState) {
    return STATUS(unit_free_state(instance, "fmi3FreeFMUState", FMUState));
}

/* To be called before fmi3SerializeFMUState with the same state, so that the importer can provide
   a buffer of the right size. */
fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState FMUState, size_t *size) {
    return STATUS(unit_serialized_size(instance, "fmi3SerializedFMUStateSize", FMUState, size));
}

fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState FMUState,
                                 fmi3Byte serializedState[], size_t size) {
    /* The character '1' goes both to unit_serialize and to unit_deserialize. Change it in both
       places or in neither, so that the two sides keep agreeing. */
    return STATUS(
        unit_serialize(instance, "fmi3SerializeFMUState", FMUState, '1', serializedState, size));
}

fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte serializedState[],
                                   size_t size, fmi3FMUState *FMUState) {
    /* The result is a state handle like the one from fmi3GetFMUState: fmi3SetFMUState puts it into
       effect, and fmi3FreeFMUState gives it back. */
    return STATUS(unit_deserialize(instance, "fmi3DeserializeFMUState", '1', serializedState, size,
                                   FMUState));
}

fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance, const fmi3ValueReference unknowns[],
                                        size_t nUnknowns, const fmi3ValueReference knowns[],
                                        size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
                                        fmi3Float64 sensitivity[], size_t nSensitivity) {
    (void)unknowns, (void)nUnknowns, (void)knowns, (void)nKnowns;
    (void)seed, (void)nSeed, (void)sensitivity, (void)nSensitivity;
    /* The sensitivity array is not written. An importer that needs dy/du has to estimate it from
       values of y at nearby values of u. */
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
    /* With nothing to configure, an importer goes from instantiation directly to
       fmi3EnterInitializationMode. */
    return lacks(instance, "fmi3EnterConfigurationMode", "this unit has no structural parameters");
}

fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
    return lacks(instance, "fmi3ExitConfigurationMode", "this unit has no structural parameters");
}

/* Expands to a return statement without its semicolon, and needs a parameter called instance in
   the function around it. Nothing placed after it in that function would run. */
#define NO_CLOCKS(call) return lacks(instance, call, "this unit has no clocks")

fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference valueReferences[],
                                  size_t nValueReferences, fmi3Float64 intervals[],
                                  fmi3IntervalQualifier qualifiers[]) {
    (void)valueReferences, (void)nValueReferences, (void)intervals, (void)qualifiers;
    /* Neither intervals nor qualifiers are filled, so there is no "unchanged" or "not yet known"
       answer to read from them. */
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
    /* The clock setters refuse in the same way as the getters and keep nothing of what they are
       given. */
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
    /* Not to be confused with fmi3UpdateDiscreteStates, which does succeed in event mode; this one
       is refused in whatever state it is called. */
    NO_CLOCKS("fmi3EvaluateDiscreteStates");
}

fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference clockReference,
                                      fmi3Float64 activationTime) {
    (void)clockReference, (void)activationTime;
    /* Goes together with fmi3InstantiateScheduledExecution, which never hands out an instance that
       could rightly make this call. */
    return lacks(instance, "fmi3ActivateModelPartition",
                 "this unit does not support Scheduled Execution");
}
#undef NO_CLOCKS

fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean *discreteStatesNeedUpdate,
                                    fmi3Boolean *terminateSimulation,
                                    fmi3Boolean *nominalsOfContinuousStatesChanged,
                                    fmi3Boolean *valuesOfContinuousStatesChanged,
                                    fmi3Boolean *nextEventTimeDefined, fmi3Float64 *nextEventTime) {
    /* Only the yes or no of the state check is needed here, as the function neither reads nor
       changes anything in the core. The result pointers below are optional; a null one is skipped. */
    if (!unit_enter(instance, ST_EVENT, "fmi3UpdateDiscreteStates")) return fmi3Error;
    /* No discrete states, no time events: one iteration settles everything. */
    if (discreteStatesNeedUpdate) *discreteStatesNeedUpdate = false;
    if (terminateSimulation) *terminateSimulation = false;
    if (nominalsOfContinuousStatesChanged) *nominalsOfContinuousStatesChanged = false;
    if (valuesOfContinuousStatesChanged) *valuesOfContinuousStatesChanged = false;
    if (nextEventTimeDefined) *nextEventTimeDefined = false;
    /* Has no meaning while nextEventTimeDefined is false; writing it only spares the importer an
       uninitialised number. */
    if (nextEventTime) *nextEventTime = 0.0;
    return fmi3OK;
}

fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
    return STATUS(unit_enter_continuous_time(instance, "fmi3EnterContinuousTimeMode"));
}

fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance,
                                       fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                       fmi3Boolean *enterEventMode,
                                       fmi3Boolean *terminateSimulation) {
    (void)noSetFMUStatePriorToCurrentPoint;
    /* Checks the kind as well as the state, since integrator steps exist only where the importer
       does the integrating. A Co-Simulation instance is refused here. */
    if (!unit_enter_kind(instance, KIND_MODEL_EXCHANGE, ST_CONTINUOUS_TIME,
                         "fmi3CompletedIntegratorStep"))
        return fmi3Error;
    /* Without event indicators or states, a finished step gives the unit no reason to ask for
       event mode. An event then comes only from the importer's side, through fmi3EnterEventMode. */
    if (enterEventMode) *enterEventMode = false;
    if (terminateSimulation) *terminateSimulation = false;
    return fmi3OK;
}

fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64 time) {
    /* y follows from u alone, so moving the time does not by itself change the output. */
    return STATUS(unit_set_time(instance, "fmi3SetTime", time));
}

/* The unit has no continuous states and no event indicators: only empty arrays fit. */
static fmi3Status no_states(fmi3Instance instance, unsigned allowed, const char *function, size_t n,
                            const char *what) {
    /* n is the length the importer claims for its array, and what names the missing thing in the
       message. The array itself is not passed on, so the callers discard it and a null pointer
       with n of 0 is fine. */
    return STATUS(unit_no_states(instance, allowed, function, n, what));
}

fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64 continuousStates[],
                                   size_t nContinuousStates) {
    (void)continuousStates;
    /* The narrowest set of states among the callers of no_states: states may be set only in
       continuous-time mode, while the getters below accept ST_VALUES_READY. */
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
    /* Allowed in any state but the error state, because importers ask for sizes early. The zero
       written here is the one length that no_states accepts. nEventIndicators must point to a
       writable size_t. */
    if (!unit_enter(instance, ST_ANY_BUT_ERROR, "fmi3GetNumberOfEventIndicators")) return fmi3Error;
    *nEventIndicators = 0;
    return fmi3OK;
}

fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t *nContinuousStates) {
    /* The same arrangement for the states: an importer that sizes its arrays from this answer
       passes 0 to the state functions, and they accept it. */
    if (!unit_enter(instance, ST_ANY_BUT_ERROR, "fmi3GetNumberOfContinuousStates"))
        return fmi3Error;
    *nContinuousStates = 0;
    return fmi3OK;
}

fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
    /* Follows from the refusal of eventModeUsed in fmi3InstantiateCoSimulation; if event mode were
       ever added there, this call would have to work too. */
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
    /* The core checks and carries out the step. When it refuses, the function returns before the
       results are written, so a caller must not read lastSuccessfulTime after an error. */
    if (!unit_do_step(instance, "fmi3DoStep", currentCommunicationPoint, communicationStepSize))
        return fmi3Error;
    if (eventHandlingNeeded) *eventHandlingNeeded = false;
    if (terminateSimulation) *terminateSimulation = false;
    /* Stays false even if the importer allowed early return at instantiation, since a step is
       either done in full or refused. */
    if (earlyReturn) *earlyReturn = false;
    /* Read after the step from the core's own clock rather than added up from the two arguments,
       so the importer sees the time the unit really holds. The cast is valid because core is the
       first member of unit. */
    if (lastSuccessfulTime) *lastSuccessfulTime = ((const unit_core *)instance)->time;
    return fmi3OK;
}
