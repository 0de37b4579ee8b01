/* The C interface of an FMI 3.0 unit: its types, status codes, callbacks and functions, written
 * from the standard's published interface. The unit implements every function (those of a
 * feature it lacks answer fmi3Error); importers resolve them by these names. */
#ifndef QUILLET_FMU_FMI3_FUNCTIONS_H
#define QUILLET_FMU_FMI3_FUNCTIONS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque handle. This type, the environment and the state handle are all void *, so the
   compiler does not notice when two of them are swapped in a call. */
typedef void *fmi3Instance;
/* The importer's own pointer, given at instantiation and handed back as the first argument of the
   log, clock and intermediate update callbacks. */
typedef void *fmi3InstanceEnvironment;
/* A saved state. It goes by value where it is only used, and by pointer where the call creates or
   releases it. */
typedef void *fmi3FMUState;
typedef uint32_t fmi3ValueReference;
/* Carries a single-precision value as it is, with no detour through double as in version 2.0. */
typedef float fmi3Float32;
typedef double fmi3Float64;
/* The integer types have exact widths, so array elements have the same size on both sides of the
   interface. */
typedef int8_t fmi3Int8;
typedef uint8_t fmi3UInt8;
typedef int16_t fmi3Int16;
typedef uint16_t fmi3UInt16;
typedef int32_t fmi3Int32;
typedef uint32_t fmi3UInt32;
typedef int64_t fmi3Int64;
typedef uint64_t fmi3UInt64;
/* A bool, where version 2.0 uses an int: an array of one must not be passed as an array of the
   other. */
typedef bool fmi3Boolean;
typedef char fmi3Char;
/* Already a pointer, so an array of strings is an array of pointers, and const in front of this
   type protects the pointer as well as the text. */
typedef const fmi3Char *fmi3String;
/* Unsigned, while the 2.0 byte is a plain char, so serialized data needs no cast to unsigned char
   here. */
typedef uint8_t fmi3Byte;
/* Has no length and may contain zero bytes, which is why the binary functions carry a separate
   array of sizes. */
typedef const fmi3Byte *fmi3Binary;
/* The same C type as fmi3Boolean, so the compiler does not catch a mix-up of the two. */
typedef bool fmi3Clock;

/* The numbers run from 0 for fmi3OK to 4 for fmi3Fatal and are part of the binary interface:
   reordering or inserting an entry would change the meaning for importers already built. Unlike
   version 2.0 there is no pending status. */
typedef enum { fmi3OK, fmi3Warning, fmi3Discard, fmi3Error, fmi3Fatal } fmi3Status;

/* Counted from 0 to 5. Importers receive these numbers in arrays, so the order is fixed too. */
typedef enum {
    fmi3Independent,
    fmi3Constant,
    fmi3Fixed,
    fmi3Tunable,
    fmi3Discrete,
    fmi3Dependent
} fmi3DependencyKind;

/* Tells how to read the interval beside it: a clock whose interval is not yet known has no usable
   number there. */
typedef enum {
    fmi3IntervalNotYetKnown,
    fmi3IntervalUnchanged,
    fmi3IntervalChanged
} fmi3IntervalQualifier;

/* The message is finished text, not a format with arguments as in 2.0, so a percent sign in it
   needs no escaping. */
typedef void (*fmi3LogMessageCallback)(fmi3InstanceEnvironment instanceEnvironment,
                                       fmi3Status status, fmi3String category, fmi3String message);
/* Accepted only by the Scheduled Execution instantiation; the other two have no parameter for it. */
typedef void (*fmi3ClockUpdateCallback)(fmi3InstanceEnvironment instanceEnvironment);
/* The values tell the importer where the step stands and what it may do now. The two pointers at
   the end run the other way: through them the importer asks for an early return and names its
   time. */
typedef void (*fmi3IntermediateUpdateCallback)(
    fmi3InstanceEnvironment instanceEnvironment, fmi3Float64 intermediateUpdateTime,
    fmi3Boolean intermediateVariableSetRequested, fmi3Boolean intermediateVariableGetAllowed,
    fmi3Boolean intermediateStepFinished, fmi3Boolean canReturnEarly,
    fmi3Boolean *earlyReturnRequested, fmi3Float64 *earlyReturnTime);
/* Takes no environment, so the importer cannot tell from the call which instance is locking. Each
   lock needs its matching unlock. */
typedef void (*fmi3LockPreemptionCallback)(void);
typedef void (*fmi3UnlockPreemptionCallback)(void);

/* Marks the functions the unit exports; an importer's declarations of the same names need none. */
#ifndef FMI3_EXPORT
#define FMI3_EXPORT
#endif

/* Inquiry, logging, instantiation. */
FMI3_EXPORT const char *fmi3GetVersion(void);
/* The count gives the length of the category array, which has no end marker. */
FMI3_EXPORT fmi3Status fmi3SetDebugLogging(fmi3Instance instance, fmi3Boolean loggingOn,
                                           size_t nCategories, const fmi3String categories[]);
/* Callbacks are plain parameters instead of a struct, and no memory functions are among them, so
   the unit has to provide its own memory. A NULL result means that no instance was made. */
FMI3_EXPORT fmi3Instance fmi3InstantiateModelExchange(fmi3String instanceName,
                                                      fmi3String instantiationToken,
                                                      fmi3String resourcePath, fmi3Boolean visible,
                                                      fmi3Boolean loggingOn,
                                                      fmi3InstanceEnvironment instanceEnvironment,
                                                      fmi3LogMessageCallback logMessage);
/* Event mode and early return are agreed here, once, for the life of the instance. The list of
   intermediate variables is tied to its count, and the callback that uses them comes last. */
FMI3_EXPORT fmi3Instance fmi3InstantiateCoSimulation(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
    fmi3Boolean earlyReturnAllowed, const fmi3ValueReference requiredIntermediateVariables[],
    size_t nRequiredIntermediateVariables, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3IntermediateUpdateCallback intermediateUpdate);
/* Adds the clock callback and the pair of preemption locks, because partitions may interrupt one
   another under this interface. */
FMI3_EXPORT fmi3Instance fmi3InstantiateScheduledExecution(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback clockUpdate,
    fmi3LockPreemptionCallback lockPreemption, fmi3UnlockPreemptionCallback unlockPreemption);
/* Returns no status, so a failure cannot be reported. The handle must not be used afterwards. */
FMI3_EXPORT void fmi3FreeInstance(fmi3Instance instance);

/* Initialization, events, termination. */
FMI3_EXPORT fmi3Status fmi3EnterInitializationMode(fmi3Instance instance,
                                                   fmi3Boolean toleranceDefined,
                                                   fmi3Float64 tolerance, fmi3Float64 startTime,
                                                   fmi3Boolean stopTimeDefined,
                                                   fmi3Float64 stopTime);
/* The mode that follows depends on the kind: Model Exchange goes to event mode, Co-Simulation to
   step mode unless event mode was agreed at instantiation. */
FMI3_EXPORT fmi3Status fmi3ExitInitializationMode(fmi3Instance instance);
FMI3_EXPORT fmi3Status fmi3EnterEventMode(fmi3Instance instance);
/* Ends the run but not the instance: final values can still be read, and fmi3FreeInstance is still
   due. */
FMI3_EXPORT fmi3Status fmi3Terminate(fmi3Instance instance);
/* Brings the instance back to where instantiation left it, so a new run starts again with
   initialization. */
FMI3_EXPORT fmi3Status fmi3Reset(fmi3Instance instance);

/* Getting and setting values, one function per type. */
#define FMI3_GET_SET(Type, type)                                                                  \
    FMI3_EXPORT fmi3Status fmi3Get##Type(fmi3Instance instance,                                   \
                                         const fmi3ValueReference valueReferences[],              \
                                         size_t nValueReferences, type values[], size_t nValues); \
    FMI3_EXPORT fmi3Status fmi3Set##Type(                                                         \
        fmi3Instance instance, const fmi3ValueReference valueReferences[],                        \
        size_t nValueReferences, const type values[], size_t nValues);
/* Declares fmi3GetFloat32 and fmi3SetFloat32; the macro supplies the semicolons. The value count
   is separate because an array variable fills several elements: one reference to three elements
   plus one scalar makes nValueReferences 2 and nValues 4. Binary and clock functions differ in
   signature, so they are written out below. */
FMI3_GET_SET(Float32, fmi3Float32)
FMI3_GET_SET(Float64, fmi3Float64)
FMI3_GET_SET(Int8, fmi3Int8)
FMI3_GET_SET(UInt8, fmi3UInt8)
FMI3_GET_SET(Int16, fmi3Int16)
FMI3_GET_SET(UInt16, fmi3UInt16)
FMI3_GET_SET(Int32, fmi3Int32)
FMI3_GET_SET(UInt32, fmi3UInt32)
FMI3_GET_SET(Int64, fmi3Int64)
FMI3_GET_SET(UInt64, fmi3UInt64)
FMI3_GET_SET(Boolean, fmi3Boolean)
FMI3_GET_SET(String, fmi3String)
#undef FMI3_GET_SET
FMI3_EXPORT fmi3Status fmi3GetBinary(fmi3Instance instance,
                                     const fmi3ValueReference valueReferences[],
                                     size_t nValueReferences, size_t valueSizes[],
                                     fmi3Binary values[], size_t nValues);
/* valueSizes[i] is the length in bytes of values[i]. The sizes are const here, whereas the getter
   above writes them. */
FMI3_EXPORT fmi3Status fmi3SetBinary(fmi3Instance instance,
                                     const fmi3ValueReference valueReferences[],
                                     size_t nValueReferences, const size_t valueSizes[],
                                     const fmi3Binary values[], size_t nValues);
/* No value count, since a clock is a scalar: there is exactly one value for each reference. */
FMI3_EXPORT fmi3Status fmi3GetClock(fmi3Instance instance,
                                    const fmi3ValueReference valueReferences[],
                                    size_t nValueReferences, fmi3Clock values[]);
FMI3_EXPORT fmi3Status fmi3SetClock(fmi3Instance instance,
                                    const fmi3ValueReference valueReferences[],
                                    size_t nValueReferences, const fmi3Clock values[]);

/* Variable dependencies. */
FMI3_EXPORT fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance,
                                                           fmi3ValueReference valueReference,
                                                           size_t *nDependencies);
/* Ask for the count first and size all four arrays by it. Entry i of each array belongs to the
   same dependency. */
FMI3_EXPORT fmi3Status fmi3GetVariableDependencies(
    fmi3Instance instance, fmi3ValueReference dependent, size_t elementIndicesOfDependent[],
    fmi3ValueReference independents[], size_t elementIndicesOfIndependents[],
    fmi3DependencyKind dependencyKinds[], size_t nDependencies);

/* The unit's state. */
FMI3_EXPORT fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState *FMUState);
/* Takes the handle by value: the saved state remains the caller's and can be restored again. */
FMI3_EXPORT fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState FMUState);
/* Takes the address of the handle, so that the caller's copy can be cleared along with the
   release. */
FMI3_EXPORT fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState *FMUState);
/* Comes before fmi3SerializeFMUState, whose buffer the importer allocates with this size. */
FMI3_EXPORT fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState FMUState,
                                                  size_t *size);
FMI3_EXPORT fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState FMUState,
                                             fmi3Byte serializedState[], size_t size);
/* Makes a new saved state from the bytes but does not apply it: fmi3SetFMUState does that, and
   fmi3FreeFMUState must release it later. */
FMI3_EXPORT fmi3Status fmi3DeserializeFMUState(fmi3Instance instance,
                                               const fmi3Byte serializedState[], size_t size,
                                               fmi3FMUState *FMUState);

/* Partial derivatives. */
FMI3_EXPORT fmi3Status fmi3GetDirectionalDerivative(
    fmi3Instance instance, const fmi3ValueReference unknowns[], size_t nUnknowns,
    const fmi3ValueReference knowns[], size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
    fmi3Float64 sensitivity[], size_t nSensitivity);
/* The parameters match the directional call, but the lengths change places: with one scalar
   unknown and two scalar knowns, the directional seed has 2 entries and its result 1, here the
   seed has 1 and the result 2. */
FMI3_EXPORT fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance,
                                                const fmi3ValueReference unknowns[],
                                                size_t nUnknowns, const fmi3ValueReference knowns[],
                                                size_t nKnowns, const fmi3Float64 seed[],
                                                size_t nSeed, fmi3Float64 sensitivity[],
                                                size_t nSensitivity);

/* Configuration, clocks, discrete states. */
FMI3_EXPORT fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance);
/* Closes the bracket opened by fmi3EnterConfigurationMode. */
FMI3_EXPORT fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance);
/* One interval and one qualifier for each reference; look at the qualifier before using the
   interval. */
FMI3_EXPORT fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance,
                                              const fmi3ValueReference valueReferences[],
                                              size_t nValueReferences, fmi3Float64 intervals[],
                                              fmi3IntervalQualifier qualifiers[]);
/* An interval is counter divided by resolution in seconds: 1 and 1000 mean one millisecond,
   exactly, which 0.001 as a double cannot be. */
FMI3_EXPORT fmi3Status fmi3GetIntervalFraction(fmi3Instance instance,
                                               const fmi3ValueReference valueReferences[],
                                               size_t nValueReferences, fmi3UInt64 counters[],
                                               fmi3UInt64 resolutions[],
                                               fmi3IntervalQualifier qualifiers[]);
/* Without qualifiers, unlike the interval getters. */
FMI3_EXPORT fmi3Status fmi3GetShiftDecimal(fmi3Instance instance,
                                           const fmi3ValueReference valueReferences[],
                                           size_t nValueReferences, fmi3Float64 shifts[]);
/* The shift as the same kind of quotient: counter 3 with resolution 1000 is a shift of 0.003
   seconds. */
FMI3_EXPORT fmi3Status fmi3GetShiftFraction(fmi3Instance instance,
                                            const fmi3ValueReference valueReferences[],
                                            size_t nValueReferences, fmi3UInt64 counters[],
                                            fmi3UInt64 resolutions[]);
FMI3_EXPORT fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance,
                                              const fmi3ValueReference valueReferences[],
                                              size_t nValueReferences,
                                              const fmi3Float64 intervals[]);
/* Both arrays are indexed by reference, so entry i of each forms one fraction. */
FMI3_EXPORT fmi3Status fmi3SetIntervalFraction(fmi3Instance instance,
                                               const fmi3ValueReference valueReferences[],
                                               size_t nValueReferences, const fmi3UInt64 counters[],
                                               const fmi3UInt64 resolutions[]);
FMI3_EXPORT fmi3Status fmi3SetShiftDecimal(fmi3Instance instance,
                                           const fmi3ValueReference valueReferences[],
                                           size_t nValueReferences, const fmi3Float64 shifts[]);
FMI3_EXPORT fmi3Status fmi3SetShiftFraction(fmi3Instance instance,
                                            const fmi3ValueReference valueReferences[],
                                            size_t nValueReferences, const fmi3UInt64 counters[],
                                            const fmi3UInt64 resolutions[]);
/* Evaluates without completing the event iteration; fmi3UpdateDiscreteStates does that. */
FMI3_EXPORT fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance);
/* Spreads over six pointers what version 2.0 returns in one event structure. nextEventTime has a
   meaning only if nextEventTimeDefined came back true, and a true discreteStatesNeedUpdate asks
   for another round. */
FMI3_EXPORT fmi3Status fmi3UpdateDiscreteStates(
    fmi3Instance instance, fmi3Boolean *discreteStatesNeedUpdate, fmi3Boolean *terminateSimulation,
    fmi3Boolean *nominalsOfContinuousStatesChanged, fmi3Boolean *valuesOfContinuousStatesChanged,
    fmi3Boolean *nextEventTimeDefined, fmi3Float64 *nextEventTime);

/* Model Exchange. */
FMI3_EXPORT fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance);
/* The two pointers carry the unit's answers: whether to go to event mode and whether to stop. */
FMI3_EXPORT fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance,
                                                   fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                                   fmi3Boolean *enterEventMode,
                                                   fmi3Boolean *terminateSimulation);
/* For Model Exchange, where the importer owns the time. In Co-Simulation the time comes with
   fmi3DoStep. */
FMI3_EXPORT fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64 time);
FMI3_EXPORT fmi3Status fmi3SetContinuousStates(fmi3Instance instance,
                                               const fmi3Float64 continuousStates[],
                                               size_t nContinuousStates);
/* Sized by the number of states, since each state has one derivative. */
FMI3_EXPORT fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance,
                                                         fmi3Float64 derivatives[],
                                                         size_t nContinuousStates);
/* Has its own count, independent of the number of states. */
FMI3_EXPORT fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64 eventIndicators[],
                                              size_t nEventIndicators);
FMI3_EXPORT fmi3Status fmi3GetContinuousStates(fmi3Instance instance,
                                               fmi3Float64 continuousStates[],
                                               size_t nContinuousStates);
/* Nominal values give the importer's solver a scale for each state, in the order of the states. */
FMI3_EXPORT fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance,
                                                         fmi3Float64 nominals[],
                                                         size_t nContinuousStates);
FMI3_EXPORT fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance,
                                                      size_t *nEventIndicators);
/* The count that the state, derivative and nominal arrays above must match. */
FMI3_EXPORT fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance,
                                                       size_t *nContinuousStates);

/* Co-Simulation. */
FMI3_EXPORT fmi3Status fmi3EnterStepMode(fmi3Instance instance);
/* orders[i] belongs to valueReferences[i], with 1 for the first derivative. */
FMI3_EXPORT fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance,
                                                const fmi3ValueReference valueReferences[],
                                                size_t nValueReferences, const fmi3Int32 orders[],
                                                fmi3Float64 values[], size_t nValues);
/* The results come through four pointers with the call itself, where version 2.0 has separate
   status functions. If a step of 0.5 from time 1.0 returns early at 1.2, earlyReturn is true and
   lastSuccessfulTime is 1.2, not 1.5; the next step has to start from there. */
FMI3_EXPORT fmi3Status fmi3DoStep(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                                  fmi3Float64 communicationStepSize,
                                  fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                  fmi3Boolean *eventHandlingNeeded,
                                  fmi3Boolean *terminateSimulation, fmi3Boolean *earlyReturn,
                                  fmi3Float64 *lastSuccessfulTime);

/* Scheduled Execution. */
FMI3_EXPORT fmi3Status fmi3ActivateModelPartition(fmi3Instance instance,
                                                  fmi3ValueReference clockReference,
                                                  fmi3Float64 activationTime);

#ifdef __cplusplus
}
#endif

#endif
