/* The engine's step count, zero-order hold and sim-state handling, with Orrery. */
#include <gtest/gtest.h>

#include <cmath>

#include "Quillet.h"
#include "host/sim_state.h"
#include "host_test_support.h"

namespace qsim::testing {
namespace {

// Checks how the engine counts steps, then runs a loaded block through Simulation: set up, run,
// save the state and restore it. The fixture loads and registers a block for each test, and
// Simulation works on that block by reference, so the tests can read the timing straight from its
// SimStruct. setUp must come before run or restoreState. The calls checked with ASSERT_FALSE
// return a failure when something went wrong, so an empty result means success.
TEST(Engine, StepCountIsRobust) {
    struct Case {
        // Both ends count, so 0 to 10 by 0.001 gives 10001 steps. A remainder shorter than a step
        // is dropped: 0 to 0.0105 gives 11, the last at 0.010. In doubles 0.3 / 0.1 falls just
        // below 3, so plain truncation would give 3 steps where 4 are expected.
        double start, stop, step;
        int64_t steps;
    } cases[] = {
        {0.0, 10.0, 0.001, 10001},
        {0.0, 1.0, 0.1, 11},
        {0.0, 0.3, 0.1, 4},
        {0.0, 0.0105, 0.001, 11},
        {0.0, 0.0, 0.001, 1},
        {5.0, 10.0, 0.001, 5001},
        {0.0, 100.0, 0.001, 100001},
        {-1.0, 1.0, 0.25, 9},
        // Far from zero the difference of two times carries the rounding of their magnitude.
        {100000.0, 100000.002, 0.001, 3},
        {1000.1, 1000.3, 0.1, 3},
        {1000.0, 1000.002, 0.001, 3},
        {1e9, 1e9 + 0.003, 0.001, 4},
        {-100000.002, -100000.0, 0.001, 3},
        // Times with no short decimal form: the grid's tolerance grows with their magnitude.
        {100000.0 + 1.0 / 3, 100000.0 + 1.0 / 3 + 2 * 0.001, 0.001, 3},
    };
    for (const Case &c : cases) {
        const auto steps = countSteps({c.start, c.stop, c.step});
        ASSERT_TRUE(steps.ok()) << steps.error();
        EXPECT_EQ(steps.value(), c.steps) << c.start << ".." << c.stop << " step " << c.step;
    }
    // Zero and negative steps, a stop before the start, and times that are not finite are refused.
    // The last entry asks for about 1e18 steps, which would fit in int64_t but is refused as well.
    for (SimulationOptions bad :
         {SimulationOptions{0, 10, 0}, SimulationOptions{0, 10, -1}, SimulationOptions{1, 0, 0.001},
          SimulationOptions{0, NAN, 0.001}, SimulationOptions{0, INFINITY, 0.001},
          SimulationOptions{0, 1e12, 1e-6}}) {
        EXPECT_FALSE(countSteps(bad).ok())
            << bad.startTime << " " << bad.stopTime << " " << bad.stepSize;
    }
}

class OrreryEngine : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests may use block_
    // without checking it.
    void SetUp() override {
        block_ = loadBlock(orreryConfig());
        ASSERT_TRUE(block_);
        ASSERT_FALSE(block_->registerBlock());
    }
    std::unique_ptr<Block> block_;
};

TEST_F(OrreryEngine, TimedInputIsHeldAtZeroOrderWithRobustTimes) {
    SimulationOptions o{0.0, 0.006, 0.001};
    Simulation sim(*block_, o);
    ASSERT_FALSE(sim.setUp());
    // Times slightly off the grid either way still name their step.
    InputSignal in;
    // The sample at -0.5 lies before the start and supplies step 0. The other two lie 1e-10 off
    // steps 1 and 4; compared exactly, 0.0040000001 would first take effect at step 5.
    in.time = {-0.5, 0.0009999999, 0.0040000001};
    in.value = {1, 2, 3};
    in.single = {1, 2, 3};
    OutputLog log;
    ASSERT_FALSE(sim.run(in, log));
    const float expected[] = {1, 2, 2, 2, 3, 3, 3};
    ASSERT_EQ(log.value.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(bitsOf(float(log.value[i])), bitsOf(custom_output_fcn(expected[i]))) << i;
    }
}

TEST_F(OrreryEngine, StateSavesTheTimingAndRestoringResumes) {
    ArrayPtr state;
    {
        Simulation sim(*block_, {0.0, 0.004, 0.001});
        ASSERT_FALSE(sim.setUp());
        OutputLog log;
        ASSERT_FALSE(sim.run(InputSignal{{}, {0.5}, {0.5f}}, log));
        auto saved = sim.saveState();
        ASSERT_TRUE(saved.ok()) << saved.error().text();
        state = std::move(saved).value();
    }
    ASSERT_FALSE(checkSimState(state.get()));
    // The run covered steps 0 to 4, so the next time is 0.005, although that is past the stop time
    // of 0.004.
    EXPECT_EQ(simStateTNext(state.get()), 0.005);
    EXPECT_EQ(simStateTNextTid(state.get()), 0);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(mxGetFieldByNumber_700(state.get(), 0, f), nullptr);

    // Restores into a second block, which shows that the state is not tied to the one that saved
    // it.
    auto again = loadBlock(orreryConfig());
    ASSERT_TRUE(again);
    ASSERT_FALSE(again->registerBlock());
    Simulation sim(*again, {0.0, 0.01, 0.001});
    ASSERT_FALSE(sim.setUp());
    ASSERT_FALSE(sim.restoreState(state.get()));
    EXPECT_EQ(again->S()->tNext, 0.005);
    OutputLog log;
    ASSERT_FALSE(sim.run(InputSignal{{}, {0.5}, {0.5f}}, log));
    // From 0.005 to 0.010 by 0.001 makes six steps; a run starting again at zero would log eleven.
    ASSERT_EQ(log.time.size(), 6u);
    EXPECT_EQ(log.time.front(), 0.005);
    EXPECT_EQ(log.time.back(), 0.01);
}

TEST_F(OrreryEngine, ARefusedStateLeavesTheTimingUnchanged) {
    Simulation sim(*block_, {0.0, 0.01, 0.001});
    ASSERT_FALSE(sim.setUp());
    const double tNext = block_->S()->tNext;
    const int tid = block_->S()->tNextTid;
    const char *fiveNames[] = {"localX", "mdlrefDW", "disallowedStateData", "tNext", "tNextTid"};
    const char *wrongOrder[] = {"localX", "mdlrefDW", "disallowedStateData", "tNextTid", "tNext"};
    // Setting a field hands the value over to the struct, which frees it later. With four fields
    // there is no place for the task id, so it is destroyed here or it would leak.
    auto build = [](const char **names, int count, mxArray *tNextValue, mxArray *tidValue) {
        ArrayPtr s(mxCreateStructMatrix_700(1, 1, count, names));
        if (count > 3)
            mxSetFieldByNumber_700(s.get(), 0, 3, tNextValue);
        else
            mxDestroyArray(tNextValue);
        if (count > 4)
            mxSetFieldByNumber_700(s.get(), 0, 4, tidValue);
        else
            mxDestroyArray(tidValue);
        return s;
    };
    struct Case {
        ArrayPtr state;
        const char *why;
    };
    std::vector<Case> cases;
    cases.push_back({ArrayPtr(mxCreateDoubleScalar(1)), "not a struct"});
    cases.push_back(
        {build(fiveNames, 4, mxCreateDoubleScalar(0.002), mxCreateDoubleScalar(0)), "4 fields"});
    // The names are right but the last two are swapped, so the order of the fields matters and not
    // just their presence.
    cases.push_back({build(wrongOrder, 5, mxCreateDoubleScalar(0.002), mxCreateDoubleScalar(0)),
                     "'tNext' belongs"});
    cases.push_back({build(fiveNames, 5, mxCreateString("0.002"), mxCreateDoubleScalar(0)),
                     "not a finite double"});
    cases.push_back({build(fiveNames, 5, mxCreateDoubleScalar(NAN), mxCreateDoubleScalar(0)),
                     "not a finite double"});
    cases.push_back({build(fiveNames, 5, mxCreateDoubleScalar(0.002), mxCreateDoubleScalar(1e10)),
                     "32-bit range"});
    // 0.0025 falls between steps 2 and 3 of the 0.001 grid. The next case, 0.5, is on the grid but
    // beyond the stop time of 0.01.
    cases.push_back(
        {build(fiveNames, 5, mxCreateDoubleScalar(0.0025), mxCreateDoubleScalar(0)), "not a step"});
    cases.push_back({build(fiveNames, 5, mxCreateDoubleScalar(0.5), mxCreateDoubleScalar(0)),
                     "after the stop time"});
    cases.push_back(
        {build(fiveNames, 5, mxCreateDoubleScalar(0.002), mxCreateDoubleScalar(3)), "task id 3"});
    // The cases share one simulation, so a refusal that changed the timing would also show up in
    // the cases after it.
    for (Case &c : cases) {
        std::optional<SimFailure> r = sim.restoreState(c.state.get());
        ASSERT_TRUE(r) << c.why;
        EXPECT_NE(r->message.find(c.why), std::string::npos) << r->message;
        EXPECT_EQ(block_->S()->tNext, tNext);
        EXPECT_EQ(block_->S()->tNextTid, tid);
    }
}

TEST_F(OrreryEngine, InheritedPortsArePropagated) {
    // Ports left inherited: the host asks the block's methods.
    SimStruct *S = block_->S();
    S->inputs[0].dataTypeId = SS_DYNAMICALLY_TYPED;
    S->outputs[0].dataTypeId = SS_DYNAMICALLY_TYPED;
    ssSetInputPortFrameData(S, 0, SS_FRAME_INHERITED);
    // The fourth option supplies the data type that the inherited ports are expected to take on in
    // setUp.
    Simulation sim(*block_, {0.0, 0.0, 0.001, SS_SINGLE});
    ASSERT_FALSE(sim.setUp());
    EXPECT_EQ(S->inputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S->outputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(ssGetInputPortFrameData(S, 0), SS_FRAME_NO);
    EXPECT_EQ(S->inputs[0].sampleTimeIndex, 0);
}

}  // namespace
}  // namespace qsim::testing
