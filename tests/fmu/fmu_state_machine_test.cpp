// A second, small importer written only against the standard's C API (the unit's binary
// loaded with dlopen, its functions resolved by name): drives both units through every state
// transition, and makes the calls the standard forbids in each state, which must answer an
// error and say why through the logging callback. Shares nothing with qsim's importer.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "Quillet.h"
#include "float_bits.h"
#include "fmi2_functions.h"
#include "fmi3_functions.h"
#include "fmu_token.h"

namespace {

// Loads a unit's shared library, fetches its C functions by name and calls them as a host program
// would, comparing the results with the custom_output_fcn linked into the test itself. The FMI 3
// tests share a fixture that holds the loaded library and a log, and the logging callback finds
// that log through the environment pointer given at instantiation. The FMI 2 test keeps its
// messages in a namespace-level vector instead, because its callback ignores the environment. In
// both, a refused call leaves the instance in an error state, so the tests reset it before going
// on with the life cycle. Pointers fetched from a library are valid while its Library object
// lives, so instances are freed before it goes out of scope.
struct Library {
    void *handle = nullptr;
    // RTLD_NOW resolves the undefined functions at load time, so a missing one shows up here as a
    // null handle and not as a crash in the middle of a test. RTLD_LOCAL keeps the unit's symbols
    // from satisfying references in libraries loaded later.
    explicit Library(const char *path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle) dlclose(handle);
    }
    template <class F>
    F *get(const char *name) const {
        // A name that is not found comes back as a null pointer, which the caller has to check
        // where absence is possible.
        return reinterpret_cast<F *>(dlsym(handle, name));
    }
};

// Declares a local pointer with the same name as the API function, typed from the header's
// declaration. The local name hides the global one, so the calls below it go to the loaded unit.
// The leading :: is needed because the new variable is already in scope inside its own
// initializer, and decltype evaluates nothing, so the test needs no linked definition of the
// function.
#define FN3(lib, name) auto name = lib.get<decltype(::name)>(#name)

struct Log {
    std::vector<std::string> lines;
};

// The environment pointer must be the address of a Log that outlives the instance. Category and
// message are joined as "category: message", a form the wrong-state test relies on when it looks
// for the category at the start of the line.
void log3(fmi3InstanceEnvironment env, fmi3Status, fmi3String category, fmi3String message) {
    static_cast<Log *>(env)->lines.push_back(std::string(category) + ": " + message);
}

// GoogleTest builds a new fixture object for each test, so a test starts with its own Library and
// an empty log.
class Fmi3 : public ::testing::Test {
protected:
    Library lib{QUILLET_FMU3_BINARY};
    Log log;
    // Creates a Co-Simulation instance with logging switched off, without event mode and without
    // early return. The tests still expect a message for a refused call, so error messages must
    // not depend on the logging flag. The result may be null, and callers check it before use.
    fmi3Instance cs() {
        FN3(lib, fmi3InstantiateCoSimulation);
        return fmi3InstantiateCoSimulation("cs", QUILLET_FMU_TOKEN, nullptr, false, false, false,
                                           false, nullptr, 0, &log, log3, nullptr);
    }
    fmi3Instance me() {
        FN3(lib, fmi3InstantiateModelExchange);
        return fmi3InstantiateModelExchange("me", QUILLET_FMU_TOKEN, nullptr, false, false, &log,
                                            log3);
    }
};

TEST_F(Fmi3, ExportsEveryFunctionAndTheVersion) {
    // dlerror gives the loader's own reason, which a null handle alone would not show.
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    FN3(lib, fmi3GetVersion);
    ASSERT_NE(fmi3GetVersion, nullptr);
    EXPECT_STREQ(fmi3GetVersion(), "3.0");
    // The list includes functions for features the unit turns down: fmi3ActivateModelPartition
    // belongs to Scheduled Execution, which another test sees refused at instantiation, yet the
    // symbol has to exist.
    for (const char *name :
         {"fmi3DoStep", "fmi3EnterStepMode", "fmi3GetFloat64", "fmi3SetBinary", "fmi3GetClock",
          "fmi3UpdateDiscreteStates", "fmi3GetNumberOfContinuousStates",
          "fmi3ActivateModelPartition", "fmi3SerializeFMUState", "fmi3GetAdjointDerivative"})
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    // Its own copies of the model code, and the code both units share, stay local.
    EXPECT_EQ(dlsym(lib.handle, "custom_output_fcn"), nullptr);
    // dlsym on a handle also searches the libraries the unit depends on, so null here means that
    // none of those exports the name either.
    EXPECT_EQ(dlsym(lib.handle, "unit_enter"), nullptr);
}

// The output is read twice per input, once straight after setting it and once after the step, and
// both must match the direct call. An output refreshed by fmi3DoStep alone would fail the first
// read.
TEST_F(Fmi3, CoSimulationLifeCycleGivesTheDirectCallBeforeAndAfterEachStep) {
    FN3(lib, fmi3EnterInitializationMode);
    FN3(lib, fmi3ExitInitializationMode);
    FN3(lib, fmi3SetFloat32);
    FN3(lib, fmi3GetFloat32);
    FN3(lib, fmi3DoStep);
    FN3(lib, fmi3Terminate);
    FN3(lib, fmi3Reset);
    FN3(lib, fmi3FreeInstance);
    fmi3Instance in = cs();
    ASSERT_NE(in, nullptr);
    const fmi3ValueReference u = 1, y = 2;
    for (int round = 0; round < 2; ++round) {  // again after fmi3Reset
        // The arguments after the instance are no tolerance, start time 0 and a defined stop time
        // of 10. The five steps of 0.001 end near 0.005, far from that stop.
        ASSERT_EQ(fmi3EnterInitializationMode(in, false, 0, 0, true, 10), fmi3OK);
        ASSERT_EQ(fmi3ExitInitializationMode(in), fmi3OK);
        double t = 0;
        // The inputs include negative zero, a signalling NaN with a payload (0x7fa00001) and the
        // smallest denormal (0x00000001), which careless conversions or flushing to zero would
        // change.
        for (float v : {0.5f, -0.0f, 3.5f, qsim::testing::singleOf(0x7fa00001u),
                        qsim::testing::singleOf(0x00000001u)}) {
            ASSERT_EQ(fmi3SetFloat32(in, &u, 1, &v, 1), fmi3OK);
            float out = 0;
            ASSERT_EQ(fmi3GetFloat32(in, &y, 1, &out, 1), fmi3OK);
            // Bits are compared because == would fail for equal NaNs and would let 0 pass for -0.
            EXPECT_EQ(qsim::testing::bitsOf(out), qsim::testing::bitsOf(custom_output_fcn(v)));
            bool event, terminate, early;
            double last;
            ASSERT_EQ(fmi3DoStep(in, t, 0.001, true, &event, &terminate, &early, &last), fmi3OK);
            EXPECT_FALSE(terminate);
            EXPECT_DOUBLE_EQ(last, t + 0.001);
            // The next step starts at the time the unit reported, so the communication points join
            // up without a gap.
            t = last;
            ASSERT_EQ(fmi3GetFloat32(in, &y, 1, &out, 1), fmi3OK);
            EXPECT_EQ(qsim::testing::bitsOf(out), qsim::testing::bitsOf(custom_output_fcn(v)));
        }
        ASSERT_EQ(fmi3Terminate(in), fmi3OK);
        ASSERT_EQ(fmi3Reset(in), fmi3OK);
    }
    fmi3FreeInstance(in);
    // The streamed part of a GoogleTest assertion is evaluated only on failure, so front() is not
    // reached while the log is empty.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(Fmi3, ModelExchangeLifeCycle) {
    FN3(lib, fmi3EnterInitializationMode);
    FN3(lib, fmi3ExitInitializationMode);
    FN3(lib, fmi3UpdateDiscreteStates);
    FN3(lib, fmi3EnterContinuousTimeMode);
    FN3(lib, fmi3SetTime);
    FN3(lib, fmi3SetFloat32);
    FN3(lib, fmi3GetFloat32);
    FN3(lib, fmi3CompletedIntegratorStep);
    FN3(lib, fmi3EnterEventMode);
    FN3(lib, fmi3GetNumberOfContinuousStates);
    FN3(lib, fmi3Terminate);
    FN3(lib, fmi3FreeInstance);
    fmi3Instance in = me();
    ASSERT_NE(in, nullptr);
    // Starts at a value the unit should not report, so a call that returns OK without writing the
    // count is caught.
    size_t n = 99;
    ASSERT_EQ(fmi3GetNumberOfContinuousStates(in, &n), fmi3OK);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(fmi3EnterInitializationMode(in, false, 0, 0, false, 0), fmi3OK);
    ASSERT_EQ(fmi3ExitInitializationMode(in), fmi3OK);
    // again and timeDefined start as true and must come back false, which shows that the unit
    // wrote them.
    bool again = true, stop = true, nominals, values, timeDefined = true;
    double next;
    // Leaving initialization puts a Model Exchange instance in Event Mode. The discrete states are
    // updated there until no further update is needed, here after one call, and then continuous
    // time may begin.
    ASSERT_EQ(fmi3UpdateDiscreteStates(in, &again, &stop, &nominals, &values, &timeDefined, &next),
              fmi3OK);
    EXPECT_FALSE(again);
    EXPECT_FALSE(timeDefined);
    ASSERT_EQ(fmi3EnterContinuousTimeMode(in), fmi3OK);
    const fmi3ValueReference u = 1, y = 2;
    const float v = -1.25f;
    ASSERT_EQ(fmi3SetTime(in, 0.5), fmi3OK);
    ASSERT_EQ(fmi3SetFloat32(in, &u, 1, &v, 1), fmi3OK);
    float out;
    ASSERT_EQ(fmi3GetFloat32(in, &y, 1, &out, 1), fmi3OK);
    EXPECT_EQ(qsim::testing::bitsOf(out), qsim::testing::bitsOf(custom_output_fcn(v)));
    bool enterEvent = true;
    ASSERT_EQ(fmi3CompletedIntegratorStep(in, true, &enterEvent, &stop), fmi3OK);
    EXPECT_FALSE(enterEvent);
    // Goes into Event Mode and back once more, since an importer may do so at any accepted step
    // even when the unit did not ask for it.
    ASSERT_EQ(fmi3EnterEventMode(in), fmi3OK);
    ASSERT_EQ(fmi3EnterContinuousTimeMode(in), fmi3OK);
    ASSERT_EQ(fmi3Terminate(in), fmi3OK);
    fmi3FreeInstance(in);
}

// Each wrong call, made in a state that does not allow it, answers fmi3Error, logs why, and
// leaves the instance in its error state, from which fmi3Reset leads back.
TEST_F(Fmi3, WrongStateCallsAnswerAnErrorAndSayWhy) {
    FN3(lib, fmi3EnterInitializationMode);
    FN3(lib, fmi3ExitInitializationMode);
    FN3(lib, fmi3DoStep);
    FN3(lib, fmi3GetFloat32);
    FN3(lib, fmi3SetFloat32);
    FN3(lib, fmi3Terminate);
    FN3(lib, fmi3Reset);
    FN3(lib, fmi3FreeInstance);
    FN3(lib, fmi3SetTime);
    FN3(lib, fmi3GetInt32);
    const fmi3ValueReference u = 1, y = 2, other = 7;
    float value = 1.0f;
    // value, b and d are scratch targets captured by reference in the cases below, so they must be
    // declared before the table and outlive it. Their contents are not checked, and b can stand in
    // for three separate flags of fmi3DoStep for that reason.
    bool b;
    double d;
    struct Case {
        const char *what;
        int prepare;  // 0 instantiated, 1 initialization, 2 step mode, 3 terminated
        std::function<fmi3Status(fmi3Instance)> call;
        const char *says;
    };
    // The first cases fail because of the state or the interface type. From the unknown value
    // reference on, the instance is in Step Mode and the refusal has to come from the argument
    // itself: the reference, the direction, the type, the number of values or the step size.
    const std::vector<Case> cases = {
        {"DoStep before initialization", 0,
         [&](fmi3Instance i) { return fmi3DoStep(i, 0, 0.001, true, &b, &b, &b, &d); },
         "fmi3DoStep is not allowed in Instantiated"},
        {"GetFloat32 before initialization", 0,
         [&](fmi3Instance i) { return fmi3GetFloat32(i, &y, 1, &value, 1); },
         "fmi3GetFloat32 is not allowed in Instantiated"},
        {"ExitInitializationMode twice", 2,
         [&](fmi3Instance i) { return fmi3ExitInitializationMode(i); },
         "fmi3ExitInitializationMode is not allowed in Step Mode"},
        {"DoStep in initialization", 1,
         [&](fmi3Instance i) { return fmi3DoStep(i, 0, 0.001, true, &b, &b, &b, &d); },
         "not allowed in Initialization Mode"},
        {"Terminate in Instantiated", 0, [&](fmi3Instance i) { return fmi3Terminate(i); },
         "fmi3Terminate is not allowed in Instantiated"},
        {"SetFloat32 after Terminate", 3,
         [&](fmi3Instance i) { return fmi3SetFloat32(i, &u, 1, &value, 1); },
         "not allowed in Terminated"},
        {"DoStep after Terminate", 3,
         [&](fmi3Instance i) { return fmi3DoStep(i, 0, 0.001, true, &b, &b, &b, &d); },
         "not allowed in Terminated"},
        {"EnterInitializationMode in step mode", 2,
         [&](fmi3Instance i) { return fmi3EnterInitializationMode(i, false, 0, 0, false, 0); },
         "not allowed in Step Mode"},
        {"SetTime in Co-Simulation", 2, [&](fmi3Instance i) { return fmi3SetTime(i, 1.0); },
         "fmi3SetTime belongs to Model Exchange"},
        {"unknown value reference", 2,
         [&](fmi3Instance i) { return fmi3GetFloat32(i, &other, 1, &value, 1); },
         "no Float32 variable has value reference 7"},
        {"setting the output", 2,
         [&](fmi3Instance i) { return fmi3SetFloat32(i, &y, 1, &value, 1); },
         "y (value reference 2) is an output"},
        {"a type the unit has none of", 2,
         [&](fmi3Instance i) {
             // Needs only an address. Reference 1 does exist, as the Float32 input, so the refusal
             // must rest on the type and not on the number alone.
             int32_t v;
             return fmi3GetInt32(i, &u, 1, &v, 1);
         },
         "no Int32 variable has value reference 1"},
        {"a count that does not fit", 2,
         [&](fmi3Instance i) { return fmi3GetFloat32(i, &y, 1, &value, 2); },
         "2 values for 1 scalar variables"},
        {"a step of zero", 2,
         [&](fmi3Instance i) { return fmi3DoStep(i, 0, 0.0, true, &b, &b, &b, &d); },
         "makes no step"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        // A new instance per case keeps the error state left by one case from deciding the next.
        fmi3Instance in = cs();
        ASSERT_NE(in, nullptr);
        // The stages build on each other: prepare 3 runs all three blocks and ends in Terminated,
        // while 1 stops after entering initialization.
        if (c.prepare >= 1) {
            ASSERT_EQ(fmi3EnterInitializationMode(in, false, 0, 0, false, 0), fmi3OK);
        }
        if (c.prepare >= 2) {
            ASSERT_EQ(fmi3ExitInitializationMode(in), fmi3OK);
        }
        if (c.prepare >= 3) {
            ASSERT_EQ(fmi3Terminate(in), fmi3OK);
        }
        EXPECT_EQ(c.call(in), fmi3Error);
        // Exactly one line also proves that the preparing calls logged nothing. The call below
        // that is refused again comes after the log checks, so whatever it adds does not disturb
        // them.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(c.says), std::string::npos) << log.lines[0];
        // rfind with position 0 can match only at the start, so a result of 0 means that the line
        // begins with this category.
        EXPECT_EQ(log.lines[0].rfind("logStatusError: ", 0), 0u) << log.lines[0];
        // The error state: nothing but Reset and FreeInstance leads on.
        EXPECT_EQ(fmi3EnterInitializationMode(in, false, 0, 0, false, 0), fmi3Error);
        EXPECT_EQ(fmi3Reset(in), fmi3OK);
        // Success here shows that fmi3Reset went back to Instantiated, the state from which
        // initialization may be entered.
        EXPECT_EQ(fmi3EnterInitializationMode(in, false, 0, 0, false, 0), fmi3OK);
        fmi3FreeInstance(in);
    }
}

TEST_F(Fmi3, InstantiationRefusesAnotherTokenAndWhatTheUnitLacks) {
    FN3(lib, fmi3InstantiateCoSimulation);
    FN3(lib, fmi3InstantiateScheduledExecution);
    EXPECT_EQ(
        fmi3InstantiateCoSimulation("x", "{00000000-0000-0000-0000-000000000000}", nullptr, false,
                                    false, false, false, nullptr, 0, &log, log3, nullptr),
        nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("instantiation token"), std::string::npos);
    // The token is right this time; the true argument asks for event mode, which this unit does
    // not offer.
    EXPECT_EQ(fmi3InstantiateCoSimulation("x", QUILLET_FMU_TOKEN, nullptr, false, false, true,
                                          false, nullptr, 0, &log, log3, nullptr),
              nullptr);
    EXPECT_EQ(fmi3InstantiateScheduledExecution("x", QUILLET_FMU_TOKEN, nullptr, false, false, &log,
                                                log3, nullptr, nullptr, nullptr),
              nullptr);
    // The log is not cleared in between, so three lines mean one message for each refused
    // instantiation.
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(Fmi3, InstancesAreIndependentAndStatesRoundTrip) {
    FN3(lib, fmi3EnterInitializationMode);
    FN3(lib, fmi3ExitInitializationMode);
    FN3(lib, fmi3SetFloat32);
    FN3(lib, fmi3GetFloat32);
    FN3(lib, fmi3GetFMUState);
    FN3(lib, fmi3SetFMUState);
    FN3(lib, fmi3FreeFMUState);
    FN3(lib, fmi3SerializedFMUStateSize);
    FN3(lib, fmi3SerializeFMUState);
    FN3(lib, fmi3DeserializeFMUState);
    FN3(lib, fmi3FreeInstance);
    fmi3Instance a = cs(), b = cs();
    ASSERT_TRUE(a && b);
    for (fmi3Instance i : {a, b}) {
        ASSERT_EQ(fmi3EnterInitializationMode(i, false, 0, 0, false, 0), fmi3OK);
        ASSERT_EQ(fmi3ExitInitializationMode(i), fmi3OK);
    }
    const fmi3ValueReference u = 1;
    const float ua = 0.25f, ub = -2.5f;
    ASSERT_EQ(fmi3SetFloat32(a, &u, 1, &ua, 1), fmi3OK);
    ASSERT_EQ(fmi3SetFloat32(b, &u, 1, &ub, 1), fmi3OK);
    float got;
    // Read after b was set: storage shared between instances would give -2.5 here and not 0.25.
    ASSERT_EQ(fmi3GetFloat32(a, &u, 1, &got, 1), fmi3OK);
    EXPECT_EQ(got, ua);
    fmi3FMUState state = nullptr;
    ASSERT_EQ(fmi3GetFMUState(a, &state), fmi3OK);
    size_t size = 0;
    ASSERT_EQ(fmi3SerializedFMUStateSize(a, state, &size), fmi3OK);
    std::vector<fmi3Byte> bytes(size);
    ASSERT_EQ(fmi3SerializeFMUState(a, state, bytes.data(), size), fmi3OK);
    fmi3FMUState copy = nullptr;
    // The bytes come from a but the state is created in b. After it is set, b must give a's 0.25
    // in place of its own -2.5, so the serialized form may not depend on the instance that wrote
    // it.
    ASSERT_EQ(fmi3DeserializeFMUState(b, bytes.data(), size, &copy), fmi3OK);
    ASSERT_EQ(fmi3SetFMUState(b, copy), fmi3OK);
    ASSERT_EQ(fmi3GetFloat32(b, &u, 1, &got, 1), fmi3OK);
    EXPECT_EQ(got, ua);
    // One flipped bit must be noticed when the bytes are read back.
    bytes[0] ^= 1;
    fmi3FMUState bad = nullptr;
    EXPECT_EQ(fmi3DeserializeFMUState(b, bytes.data(), size, &bad), fmi3Error);
    // Good bytes with nowhere to put the state: an error, not a write through NULL.
    bytes[0] ^= 1;
    EXPECT_EQ(fmi3DeserializeFMUState(a, bytes.data(), size, nullptr), fmi3Error);
    // States are released through the instance that made them and before that instance is freed.
    // This must work even though both instances have just answered an error.
    ASSERT_EQ(fmi3FreeFMUState(a, &state), fmi3OK);
    ASSERT_EQ(fmi3FreeFMUState(b, &copy), fmi3OK);
    fmi3FreeInstance(a);
    fmi3FreeInstance(b);
}

// FMI 2.0
#define FN2 FN3

// Shared by the FMI 2 callback and its test, which clears it before each part that counts lines.
std::vector<std::string> lines2;
// FMI 2 passes a printf-style format with arguments, so the text must be expanded before it can be
// searched. vsnprintf cuts a message longer than 1023 characters.
void log2(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String category, fmi2String message,
          ...) {
    char text[1024];
    va_list args;
    va_start(args, message);
    vsnprintf(text, sizeof text, message, args);
    va_end(args);
    lines2.push_back(std::string(category) + ": " + text);
}

TEST(Fmi2, BothInterfaceTypesCarryEveryFloatExactlyAndRefuseWrongCalls) {
    Library lib{QUILLET_FMU2_BINARY};
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    FN2(lib, fmi2Instantiate);
    FN2(lib, fmi2SetupExperiment);
    FN2(lib, fmi2EnterInitializationMode);
    FN2(lib, fmi2ExitInitializationMode);
    FN2(lib, fmi2NewDiscreteStates);
    FN2(lib, fmi2EnterContinuousTimeMode);
    FN2(lib, fmi2SetReal);
    FN2(lib, fmi2GetReal);
    FN2(lib, fmi2DoStep);
    FN2(lib, fmi2Terminate);
    FN2(lib, fmi2Reset);
    FN2(lib, fmi2FreeInstance);
    FN2(lib, fmi2GetVersion);
    EXPECT_STREQ(fmi2GetVersion(), "2.0");
    EXPECT_EQ(dlsym(lib.handle, "custom_output_fcn"), nullptr);
    // Declared outside the loop because the unit receives a pointer to it, so it has to outlive
    // the components. The last two entries, the step-finished callback and the environment, are
    // left null.
    const fmi2CallbackFunctions callbacks = {log2, calloc, free, nullptr, nullptr};
    const fmi2ValueReference u = 1, y = 2, other = 9;
    for (fmi2Type type : {fmi2CoSimulation, fmi2ModelExchange}) {
        lines2.clear();
        fmi2Component c = fmi2Instantiate("q", type, QUILLET_FMU_TOKEN, nullptr, &callbacks, 0, 0);
        ASSERT_NE(c, nullptr);
        double out;
        EXPECT_EQ(fmi2GetReal(c, &y, 1, &out), fmi2Error);  // before initialization
        ASSERT_EQ(lines2.size(), 1u);
        EXPECT_NE(lines2[0].find("fmi2GetReal is not allowed in Instantiated"), std::string::npos);
        // The refused read above left the component in its error state, so it must be reset before
        // setup can go on.
        ASSERT_EQ(fmi2Reset(c), fmi2OK);
        ASSERT_EQ(fmi2SetupExperiment(c, 0, 0, 0, 1, 10), fmi2OK);
        ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
        if (type == fmi2ModelExchange) {
            fmi2EventInfo info{};
            ASSERT_EQ(fmi2NewDiscreteStates(c, &info), fmi2OK);
            EXPECT_EQ(info.newDiscreteStatesNeeded, 0);
            ASSERT_EQ(fmi2EnterContinuousTimeMode(c), fmi2OK);
            EXPECT_EQ(fmi2DoStep(c, 0, 0.001, 1), fmi2Error);  // Co-Simulation only
            // The refused fmi2DoStep ended this life cycle too, so the whole path to
            // Continuous-Time Mode is walked again before the values are tried.
            ASSERT_EQ(fmi2Reset(c), fmi2OK);
            ASSERT_EQ(fmi2SetupExperiment(c, 0, 0, 0, 1, 10), fmi2OK);
            ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
            ASSERT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
            ASSERT_EQ(fmi2NewDiscreteStates(c, &info), fmi2OK);
            ASSERT_EQ(fmi2EnterContinuousTimeMode(c), fmi2OK);
        }
        // A signalling NaN with a payload, a denormal, -0 and an ordinary value, exactly.
        for (uint32_t bitsIn : {0x7fa00001u, 0xffc12345u, 0x00000001u, 0x80000000u, 0x3f000000u}) {
            const float v = qsim::testing::singleOf(bitsIn);
            double in;
            // Widens a NaN by hand, since an ordinary float-to-double conversion would set its
            // quiet bit. Sign, all-ones exponent and the 23 fraction bits, moved up by 29, are
            // placed separately: 0x7fa00001 becomes 0x7ff4000020000000, still signalling. For
            // other inputs d holds the sign bit alone.
            const uint64_t d = (uint64_t(bitsIn >> 31) << 63) |
                               ((bitsIn & 0x7f800000u) == 0x7f800000u && (bitsIn & 0x7fffffu)
                                    ? (uint64_t(0x7ff) << 52) | (uint64_t(bitsIn & 0x7fffffu) << 29)
                                    : 0);
            // A nonzero exponent field means that a NaN was built above. For 0x80000000 the field
            // is zero, so the plain cast is used, which is exact for numbers and keeps the sign of
            // -0.
            if (d >> 52 & 0x7ff)
                std::memcpy(&in, &d, sizeof in);
            else
                in = static_cast<double>(v);
            ASSERT_EQ(fmi2SetReal(c, &u, 1, &in), fmi2OK);
            double back;
            ASSERT_EQ(fmi2GetReal(c, &u, 1, &back), fmi2OK);
            // Compares bytes, so the payload of a NaN and the sign of zero count.
            EXPECT_EQ(std::memcmp(&back, &in, sizeof in), 0) << std::hex << bitsIn;
            ASSERT_EQ(fmi2GetReal(c, &y, 1, &out), fmi2OK);
            const float expected = custom_output_fcn(v);
            // False only for a NaN. In that case the output merely has to be a NaN, with no claim
            // about its payload.
            if (expected == expected)
                EXPECT_EQ(out, static_cast<double>(expected));
            else
                EXPECT_NE(out, out);
        }
        EXPECT_EQ(fmi2GetReal(c, &other, 1, &out), fmi2Error);
        EXPECT_NE(lines2.back().find("no Real variable has value reference 9"), std::string::npos);
        ASSERT_EQ(fmi2Reset(c), fmi2OK);
        // fmi2SetupExperiment is left out this time, and initialization must be accepted without
        // it.
        ASSERT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmi2ExitInitializationMode(c), fmi2OK);
        ASSERT_EQ(fmi2Terminate(c), fmi2OK);
        EXPECT_EQ(fmi2SetReal(c, &u, 1, &out), fmi2Error);  // after termination
        fmi2FreeInstance(c);
    }
    lines2.clear();
    // No component exists yet when the GUID is refused, so the reason has to arrive through the
    // callbacks passed to this very call.
    EXPECT_EQ(fmi2Instantiate("q", fmi2CoSimulation, "{wrong}", nullptr, &callbacks, 0, 0),
              nullptr);
    ASSERT_EQ(lines2.size(), 1u);
    EXPECT_NE(lines2[0].find("GUID"), std::string::npos);
}

}  // namespace
