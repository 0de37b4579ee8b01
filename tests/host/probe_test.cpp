/* The host's run of a plug-in through the test plug-in HostProbe: memory released after each
 * call into the plug-in, errors stopping the run (terminate and cleanup still run), warnings,
 * host functions, multi-rate sample hits. */
#include <gtest/gtest.h>

#include <sstream>

#include "host/mex_output.h"
#include "host/sim_errors.h"
#include "host/sim_state.h"
#include "host/trace.h"
#include "host_test_support.h"

namespace qsim::testing {
namespace {

// The values index the plug-in's pointer work vector, so the order must match the enum in
// probe_plugin.c; a slot added or moved there has to move here too.
enum { SLOT_TEMP_MEMORY, SLOT_KEPT_MEMORY, SLOT_TEMP_ARRAY, SLOT_KEPT_ARRAY, SLOT_TEXT };

// The trace stream and the print sink both point into this object: traceText_ and printed_ collect
// what the host and the plug-in write while a test runs. A test loads a block for one scenario,
// registers it, then either calls run() or drives a Simulation itself when it needs to look
// between the stages.
class ProbeRun : public ::testing::Test {
protected:
    // The scenario has to be added before registerBlock(), because mdlInitializeSizes reads dialog
    // parameter 0 and later methods branch on the name it stored. Returns null when the plug-in
    // does not load, so callers assert the result first.
    std::unique_ptr<Block> load(const char *scenario) {
        BlockConfig c;
        c.pluginPath = QSIM_TEST_PROBE_PLUGIN;
        c.sfcnName = "HostProbe";
        c.blockPath = "probe/HostProbe";
        c.rootModel = "probe";
        auto b = loadBlock(c);
        if (b) b->addDialogParameter(ArrayPtr(mxCreateString(scenario)));
        return b;
    }
    void SetUp() override {
        trace::setStream(&traceText_);
        setPrintSink([this](std::string_view t) { printed_ += t; });
        // Warnings are swallowed here and read back through warnings(); the records are cleared so
        // that an earlier test's entries do not count in this one.
        setWarningSink([](std::string_view) {});
        clearWarnings();
        clearSimulationErrors();
    }
    void TearDown() override {
        // The stream and the print sink must be detached before the fixture's members are
        // destroyed, or later output would go through dangling pointers.
        trace::setStream(nullptr);
        setPrintSink(nullptr);
        setWarningSink(nullptr);
        unregisterHostFunction("probe.echo");
        unregisterHostFunction("probe.raise");
    }
    // Runs 0..0.005 with input 1.0 everywhere.
    std::optional<SimFailure> run(Block &b, OutputLog &log, SimulationOptions o = {}) {
        // Overrides whatever stop time the caller passed; with steps of 0.001 this gives six
        // steps, 0 to 5.
        o.stopTime = 0.005;
        Simulation sim(b, o);
        std::optional<SimFailure> r = sim.setUp();
        InputSignal in;
        in.value = {1.0};
        in.single = {1.0f};
        if (!r) r = sim.run(in, log);
        // finish() is called even after setUp() or run() failed, which is what lets the error
        // tests find mdlTerminate in the trace. The earlier failure wins over one from finish().
        std::optional<SimFailure> f = sim.finish();
        return r ? r : f;
    }
    std::string trace() const { return traceText_.str(); }

    std::ostringstream traceText_;
    std::string printed_;
};

// mdlStart makes one allocation of each kind persistent and leaves the others to the host. The
// slots keep the old addresses after the host frees the memory, so those pointers may only be
// looked up, not dereferenced.
TEST_F(ProbeRun, MemoryNotMadePersistentIsFreedWhenTheCallReturns) {
    auto block = load("memory");
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    Simulation sim(*block, {});
    ASSERT_FALSE(sim.setUp());  // runs mdlStart
    void **pw = block->S()->pwork;
    ASSERT_TRUE(pw);
    EXPECT_FALSE(isLiveMxMemory(pw[SLOT_TEMP_MEMORY]));
    EXPECT_FALSE(isLiveMxArray(static_cast<mxArray *>(pw[SLOT_TEMP_ARRAY])));
    EXPECT_FALSE(isLiveMxMemory(pw[SLOT_TEXT])) << "mxArrayToString text is mx memory too";
    EXPECT_TRUE(isLiveMxMemory(pw[SLOT_KEPT_MEMORY]));
    EXPECT_TRUE(isLiveMxArray(static_cast<mxArray *>(pw[SLOT_KEPT_ARRAY])));
    // Copied first because mdlTerminate sets the slot to NULL after freeing it.
    void *kept = pw[SLOT_KEPT_MEMORY];
    ASSERT_FALSE(sim.finish());  // mdlTerminate frees what it kept
    EXPECT_FALSE(isLiveMxMemory(kept));
    EXPECT_EQ(printed_, "probe start 42\n");
}

// The probe acts only once the time reaches 0.0015, so the mdlOutputs scenarios log steps 0 and
// 0.001 and fail at 0.002, giving two logged values. "start-error" fails before any step, and
// "bad-rate" asks for 0.0015, which is 1.5 steps of 0.001, so the host itself refuses it.
TEST_F(ProbeRun, ErrorsStopTheRunAndTerminateStillRuns) {
    struct Case {
        const char *scenario;
        const char *method;
        const char *message;
        const char *id;
        size_t steps;  // logged before the failure
    } cases[] = {
        {"errmsg", "mdlOutputs", "probe: outputs failed", "", 2},
        {"status", "mdlOutputs", "probe: outputs status", "", 2},
        {"raise", "mdlOutputs", "raised by the host", "Probe:host:Raised", 2},
        {"start-error", "mdlStart", "probe: start failed", "", 0},
        {"bad-rate", "host", "not a whole multiple of the step", "", 0},
    };
    registerHostFunction("probe.raise",
                         [](int, mxArray *[], int, mxArray *[]) -> std::optional<HostError> {
                             HostError e{"Probe:host:Raised", "raised by the host"};
                             // The plug-in traps the returned error, writes -1 and returns
                             // normally. The run still has to stop, and it is this recorded error
                             // that carries the id and message into the failure.
                             raiseSimulationError(e);
                             return e;
                         });
    for (const Case &c : cases) {
        // Emptied for each scenario, otherwise the terminate and cleanup lines of the previous one
        // would satisfy the searches below.
        traceText_.str("");
        auto block = load(c.scenario);
        ASSERT_TRUE(block);
        ASSERT_FALSE(block->registerBlock());
        OutputLog log;
        std::optional<SimFailure> r = run(*block, log);
        ASSERT_TRUE(r) << c.scenario;
        EXPECT_EQ(r->method, c.method) << c.scenario;
        EXPECT_NE(r->message.find(c.message), std::string::npos) << r->message;
        EXPECT_EQ(r->id, c.id);
        EXPECT_EQ(log.value.size(), c.steps) << c.scenario;
        if (std::string(c.method) == "mdlOutputs") {
            EXPECT_DOUBLE_EQ(r->time, 0.002);
        }
        EXPECT_NE(trace().find("mdlTerminate() -> ok"), std::string::npos) << c.scenario << trace();
        EXPECT_NE(trace().find("mdlCleanupRuntimeResources() -> ok"), std::string::npos)
            << c.scenario;
        // Only a failure with an id gets the bracketed suffix, as in "raised by the host
        // [Probe:host:Raised]".
        if (*c.id) {
            EXPECT_EQ(r->text(), std::string(c.message) + " [" + c.id + "]");
        }
    }
}

// The plug-in sets this error status at the end of mdlInitializeSizes, so registerBlock() must
// report it and no Simulation is ever built.
TEST_F(ProbeRun, ErrorInSizesEndsRegistration) {
    auto block = load("sizes-error");
    ASSERT_TRUE(block);
    std::optional<SimFailure> r = block->registerBlock();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, "probe: sizes refused");
    EXPECT_EQ(r->method, "mdlInitializeSizes");
}

TEST_F(ProbeRun, WarningsAreRecordedAndTheRunGoesOn) {
    auto block = load("warn");
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    OutputLog log;
    ASSERT_FALSE(run(*block, log));
    // All six steps are logged, while the 0.0015 threshold keeps steps 0 and 0.001 silent, leaving
    // four warnings.
    EXPECT_EQ(log.value.size(), 6u);
    EXPECT_EQ(warnings().size(), 4u) << "steps at 0.002 .. 0.005";
    EXPECT_EQ(warnings()[0], "probe: a warning");
}

TEST_F(ProbeRun, HostFunctionsByNameAnswerThePlugIn) {
    registerHostFunction(
        "probe.echo",
        [](int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[]) -> std::optional<HostError> {
            // An error returned here would make the plug-in output -1, so a wrong argument count
            // shows up in the logged values.
            if (nlhs != 1 || nrhs != 1) return HostError{"Probe:echo:Args", "bad"};
            plhs[0] = mxCreateDoubleScalar(mxGetScalar(prhs[0]) + 100.0);
            return std::nullopt;
        });
    auto block = load("callhost");
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    OutputLog log;
    ASSERT_FALSE(run(*block, log));
    ASSERT_EQ(log.value.size(), 6u);
    // Step 1 is still below the threshold and gives 2 * 1.0; from step 2 the echoed value replaces
    // it, 1.0 + 100.0.
    EXPECT_EQ(log.value[1], 2.0);
    EXPECT_EQ(log.value[2], 101.0);
    EXPECT_NE(trace().find("host function \"probe.echo\"(nlhs=1, nrhs=1) -> ok"),
              std::string::npos);
}

TEST_F(ProbeRun, MultiRateHitsAndTaskIds) {
    auto block = load("multirate");
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    OutputLog log;
    Simulation sim(*block, {0.0, 0.005, 0.001, SS_DOUBLE});
    ASSERT_FALSE(sim.setUp());
    SimStruct *S = block->S();
    // Task ids follow speed, not declaration order: the plug-in declares 0.002 first, yet the
    // 0.001 rate gets task 0.
    EXPECT_EQ(ssGetSampleTimeTaskID(S, 0), 1) << "0.002 s is the slower task";
    EXPECT_EQ(ssGetSampleTimeTaskID(S, 1), 0);
    InputSignal in{{}, {0.0}, {0.0f}};
    ASSERT_FALSE(sim.run(in, log));
    // The probe adds 10 per call with task 0 (every step) and 1 per call with task 1 (every
    // second step), task 0 first.
    const double expected[] = {11, 21, 32, 42, 53, 63};
    ASSERT_EQ(log.value.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(log.value[i], expected[i]) << i;
    // After the last step, 5, the next hit is step 6. Only the faster task is due at every step,
    // hence task 0.
    EXPECT_EQ(S->tNext, 0.006);
    EXPECT_EQ(S->tNextTid, 0);
}

// The probe's mdlGetSimState returns a plain scalar instead of a structure, so saveState() has to
// give an error rather than pass the array on.
TEST_F(ProbeRun, MalformedGetSimStateIsRefused) {
    auto block = load("memory");
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    Simulation sim(*block, {});
    ASSERT_FALSE(sim.setUp());
    auto saved = sim.saveState();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("malformed sim-state"), std::string::npos)
        << saved.error().message;
}

// After mdlSetSimState the run resumes where the block says its next hit is (its tNext and
// tNextTid), not where the engine read the state to be; a restored time that is no step of the
// run is refused.
TEST_F(ProbeRun, RestoringResumesAtTheBlocksRestoredNextHit) {
    struct Case {
        const char *scenario;
        double stateTNext;
        std::int64_t firstStep;  // -1: refused
        const char *why;
    } cases[] = {
        {"memory", 0.002, 2, ""},
        {"own-timing", 0.001, 3, ""},
        {"off-grid-timing", 0.001, -1, "the block restored its next hit time 0.0025"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario);
        auto block = load(c.scenario);
        ASSERT_TRUE(block);
        ASSERT_FALSE(block->registerBlock());
        Simulation sim(*block, {0.0, 0.005, 0.001});
        ASSERT_FALSE(sim.setUp());
        // The restore comes after setUp() and before run(), since it moves the step at which run()
        // begins.
        ArrayPtr state = makeTimingSimState(c.stateTNext, 0);
        auto restored = sim.restoreState(state.get());
        if (c.firstStep < 0) {
            ASSERT_TRUE(restored);
            EXPECT_NE(restored->message.find(c.why), std::string::npos) << restored->message;
            EXPECT_NE(restored->message.find("is not a step of this run"), std::string::npos)
                << restored->message;
            continue;
        }
        ASSERT_FALSE(restored) << restored->text();
        EXPECT_EQ(sim.firstStep(), c.firstStep);
        OutputLog log;
        InputSignal in;
        in.value = {1.0};
        in.single = {1.0f};
        ASSERT_FALSE(sim.run(in, log));
        ASSERT_FALSE(log.time.empty());
        EXPECT_DOUBLE_EQ(log.time.front(), 0.001 * static_cast<double>(c.firstStep));
        // The run includes step 5, so starting at step 2 leaves 6 - 2 = 4 logged times, and
        // starting at step 3 leaves 3.
        EXPECT_EQ(log.time.size(), static_cast<std::size_t>(6 - c.firstStep));
        EXPECT_FALSE(sim.finish());
    }
}

}  // namespace
}  // namespace qsim::testing
