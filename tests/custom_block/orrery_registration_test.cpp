/* Orrery registered and run through the real host. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Quillet.h"
#include "host_test_support.h"

namespace qsim::testing {
namespace {

TEST(OrreryRegistration, RegistersTheBlockTable) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    EXPECT_EQ(S->numSFcnParams, 0);
    EXPECT_EQ(S->numContStates, 0);
    EXPECT_EQ(S->numDiscStates, 0);
    ASSERT_EQ(S->numInputPorts, 1);
    ASSERT_EQ(S->numOutputPorts, 1);
    EXPECT_EQ(S->inputs[0].width, 1);
    EXPECT_EQ(S->inputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S->inputs[0].complexSignal, 0);
    EXPECT_EQ(S->inputs[0].directFeedThrough, 1);
    EXPECT_EQ(ssGetInputPortRequiredContiguous(S, 0), 1);
    EXPECT_EQ(S->outputs[0].width, 1);
    EXPECT_EQ(S->outputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S->outputs[0].complexSignal, 0);
    EXPECT_EQ(S->numSampleTimes, 1);
    EXPECT_EQ(S->numRWork, 0);
    EXPECT_EQ(S->numIWork, 0);
    EXPECT_EQ(S->numPWork, 0);
    EXPECT_EQ(S->numModes, 0);
    EXPECT_EQ(S->numNonsampledZCs, 0);
    // The glue has added its bit by the time the host reads the word.
    EXPECT_EQ(S->options, 0x20082002u);
    ASSERT_EQ(block->generic().versionText(), std::optional<std::string>("8.8"));
    auto calls = block->generic().callsOf(299);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].intArg, 0);
    EXPECT_EQ(block->generic().calls().size(), 1u) << "Orrery makes no other host call";
    // The sizes vector the registration answers.
    ASSERT_EQ(block->sizes().size(), 40u);
    EXPECT_EQ(block->sizes()[SS_SIZE_NUM_INPUT_PORTS], 1.0);
    EXPECT_EQ(block->sizes()[SS_SIZE_OPTIONS], double(0x20082002u));
}

TEST(OrreryRegistration, OptionsWordIsExactWhenSizesReturns) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    S->options = 0xFFFFFFFFu;  // whatever the word held before
    ASSERT_FALSE(callMethod(*block, "mdlInitializeSizes", [S] { S->methods.initializeSizes(S); }));
    EXPECT_EQ(S->options, 0x20080002u);
}

TEST(OrreryRegistration, OneDialogParameterRegistersNothing) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    block->addDialogParameter(ArrayPtr(mxCreateDoubleScalar(1.0)));
    ASSERT_FALSE(block->registerBlock()) << "the block sets no error of its own";
    SimStruct *S = block->S();
    EXPECT_EQ(S->numSFcnParams, 0);
    EXPECT_EQ(S->numInputPorts, 0);
    EXPECT_EQ(S->numOutputPorts, 0);
    EXPECT_EQ(S->numSampleTimes, 0);
    EXPECT_EQ(S->options, 0x2000u) << "only the glue's bit";
    EXPECT_TRUE(block->generic().calls().empty());
    // The simulator reports the count mismatch.
    Simulation sim(*block, {});
    CallResult r = sim.setUp();
    ASSERT_TRUE(r);
    EXPECT_NE(r->message.find("expects 0 dialog parameters"), std::string::npos) << r->message;
}

TEST(OrreryRegistration, WithoutGenericHostFunctionRegistrationGoesOn) {
    BlockConfig c = orreryConfig();
    c.genericFcn = false;
    auto block = loadBlock(c);
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    EXPECT_EQ(block->S()->numInputPorts, 1);
    EXPECT_EQ(block->S()->numOutputPorts, 1);
    EXPECT_EQ(block->S()->options, 0x20082002u);
    EXPECT_FALSE(block->generic().versionText());
}

TEST(OrreryRegistration, RefusedPortCountEndsRegistration) {
    struct Case {
        bool refuseInputs;
        int inputs, outputs, sampleTimes;
    } cases[] = {{true, 0, 0, 0}, {false, 1, 0, 0}};
    for (const Case &c : cases) {
        auto block = loadBlock(orreryConfig());
        ASSERT_TRUE(block);
        if (c.refuseInputs)
            block->entryScript().setNumInputPorts = 0;
        else
            block->entryScript().setNumOutputPorts = 0;
        ASSERT_FALSE(block->registerBlock());
        EXPECT_EQ(block->S()->numInputPorts, c.inputs);
        EXPECT_EQ(block->S()->numOutputPorts, c.outputs);
        EXPECT_EQ(block->S()->numSampleTimes, c.sampleTimes);
        EXPECT_EQ(block->S()->options, 0x2000u);
        EXPECT_FALSE(block->generic().versionText());
    }
}

TEST(OrreryRegistration, SampleTimeIsInheritedAndSizeFlagsFieldSet) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    S->sampleTimes[0] = 5.0;
    S->offsetTimes[0] = 5.0;
    ASSERT_FALSE(callMethod(*block, "mdlInitializeSampleTimes",
                            [S] { S->methods.initializeSampleTimes(S); }));
    EXPECT_EQ(S->sampleTimes[0], -1.0);
    EXPECT_EQ(S->offsetTimes[0], 0.0);
    EXPECT_EQ(ssGetSizeFlagsField(S, 11, 2), 1u);
    // The engine resolves the inherited rate to the model's step.
    Simulation sim(*block, {});
    ASSERT_FALSE(sim.setUp());
    EXPECT_EQ(S->sampleTimes[0], 0.001);
    EXPECT_EQ(ssGetSampleTimeTaskID(S, 0), 0);
}

TEST(OrreryPortMethods, DataTypeAndFrameMethods) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    // Any port index: input port 0 takes the id, nothing else changes.
    for (int port : {0, 7, -3}) {
        S->inputs[0].dataTypeId = SS_SINGLE;
        ASSERT_FALSE(callMethod(*block, "mdlSetInputPortDataType", [S, port] {
            S->methods.setInputPortDataType(S, port, SS_DOUBLE);
        }));
        EXPECT_EQ(S->inputs[0].dataTypeId, SS_DOUBLE);
        EXPECT_EQ(S->outputs[0].dataTypeId, SS_SINGLE);
    }
    ASSERT_FALSE(callMethod(*block, "mdlSetOutputPortDataType",
                            [S] { S->methods.setOutputPortDataType(S, 5, SS_DOUBLE); }));
    EXPECT_EQ(S->outputs[0].dataTypeId, SS_DOUBLE);

    S->inputs[0].dataTypeId = SS_SINGLE;
    S->outputs[0].dataTypeId = SS_SINGLE;
    ASSERT_FALSE(callMethod(*block, "mdlSetDefaultPortDataTypes",
                            [S] { S->methods.setDefaultPortDataTypes(S); }));
    EXPECT_EQ(S->inputs[0].dataTypeId, SS_DOUBLE);
    EXPECT_EQ(S->outputs[0].dataTypeId, SS_DOUBLE);

    for (int frame : {SS_FRAME_INHERITED, SS_FRAME_NO, SS_FRAME_YES}) {
        ASSERT_FALSE(callMethod(*block, "mdlSetInputPortFrameData",
                                [S, frame] { S->methods.setInputPortFrameData(S, 0, frame); }));
        EXPECT_EQ(ssGetInputPortFrameData(S, 0), frame);
    }
}

TEST(OrreryPortMethods, DefinesExactlyTheMethodsOfTheBlock) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    const SsMethods &m = block->S()->methods;
    EXPECT_TRUE(m.initializeSizes && m.initializeSampleTimes && m.setInputPortDataType &&
                m.setOutputPortDataType && m.setDefaultPortDataTypes && m.setInputPortFrameData &&
                m.outputs && m.terminate);
    EXPECT_FALSE(m.start || m.update || m.derivatives || m.checkParameters || m.setWorkWidths ||
                 m.zeroCrossings || m.getTimeOfNextVarHit || m.setupRuntimeResources ||
                 m.cleanupRuntimeResources || m.getSimState || m.setSimState ||
                 m.systemInitialize || m.systemReset);
}

TEST(OrreryOutputs, EachStepIsTheCustomOutputFunctionBitForBit) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    const float inputs[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            3.14159274f,
                            -3.14159274f,
                            1e-30f,
                            100.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            singleOf(0xFFC00001u)};
    InputSignal in;
    for (float u : inputs) {
        in.single.push_back(u);
        in.value.push_back(u);
    }
    SimulationOptions o;
    o.stopTime = 0.001 * (std::size(inputs) - 1);
    Simulation sim(*block, o);
    ASSERT_FALSE(sim.setUp());
    OutputLog log;
    ASSERT_FALSE(sim.run(in, log));
    ASSERT_FALSE(sim.finish());
    ASSERT_EQ(log.value.size(), std::size(inputs));
    for (size_t i = 0; i < std::size(inputs); ++i) {
        const float y = static_cast<float>(log.value[i]);
        const float expected = custom_output_fcn(inputs[i]);
        if (std::isnan(expected)) {
            // Which NaN the final sum propagates (its sign) depends on the operand order the
            // compiler picks where custom_output_fcn is inlined into custom_block_outputs,
            // which the plug-in's build does and the static model library's does not.
            EXPECT_TRUE(std::isnan(y)) << "input " << inputs[i];
        } else {
            EXPECT_EQ(bitsOf(y), bitsOf(expected)) << "input " << inputs[i];
        }
    }
}

TEST(OrreryOutputs, SameInputTwiceGivesTheSameOutput) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    Simulation sim(*block, {});
    ASSERT_FALSE(sim.setUp());
    SimStruct *S = block->S();
    *static_cast<float *>(S->inputs[0].signal) = 0.5f;
    float out[2];
    for (float &o : out) {
        ASSERT_FALSE(callMethod(*block, "mdlOutputs", [S] { S->methods.outputs(S, 0); }));
        o = *static_cast<float *>(S->outputs[0].signal);
    }
    EXPECT_EQ(bitsOf(out[0]), bitsOf(out[1]));
    EXPECT_EQ(bitsOf(out[0]), bitsOf(custom_output_fcn(0.5f)));
    EXPECT_EQ(*static_cast<float *>(S->inputs[0].signal), 0.5f) << "the input is not touched";
}

}  // namespace
}  // namespace qsim::testing
