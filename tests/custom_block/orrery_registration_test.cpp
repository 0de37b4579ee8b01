/* Orrery registered and run through the real host. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Quillet.h"
#include "host_test_support.h"

namespace qsim::testing {
namespace {

// Loads Orrery through the host, registers it, and checks what its methods write into the
// SimStruct. registerBlock, callMethod, callFlag and the Simulation steps return an optional
// failure, so ASSERT_FALSE on them means the call succeeded. Registration comes first because it
// fills the ports and the method table that the later calls use. Some tests overwrite SimStruct
// fields between calls to isolate what one method sets, while those that need an engine go through
// Simulation's setUp, run and finish in that order.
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
    // Exactly one call with this number and integer argument 0 is expected; the next check on the
    // total rules out calls with other numbers.
    auto calls = block->generic().callsOf(299);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].intArg, 0);
    EXPECT_EQ(block->generic().calls().size(), 1u) << "Orrery makes no other host call";
    // The sizes vector the registration answers.
    ASSERT_EQ(block->sizes().size(), 40u);
    // The vector repeats the registered values as doubles, which hold a 32-bit options word
    // exactly.
    EXPECT_EQ(block->sizes()[SS_SIZE_NUM_INPUT_PORTS], 1.0);
    EXPECT_EQ(block->sizes()[SS_SIZE_OPTIONS], double(0x20082002u));
}

TEST(OrreryRegistration, OptionsWordIsExactWhenSizesReturns) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    // Starting with all bits set shows that the method assigns the word: had it only added bits,
    // the others would still be set afterwards.
    S->options = 0xFFFFFFFFu;  // whatever the word held before
    ASSERT_FALSE(callMethod(*block, "mdlInitializeSizes", [S] { S->methods.initializeSizes(S); }));
    // Calling the method directly bypasses the glue, so its bit 0x2000 is missing: 0x20080002 here
    // against 0x20082002 after a full registration.
    EXPECT_EQ(S->options, 0x20080002u);
}

TEST(OrreryRegistration, OneDialogParameterRegistersNothing) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    // Must come before registerBlock, since the block looks at the parameter count while it
    // registers.
    block->addDialogParameter(ArrayPtr(mxCreateDoubleScalar(1.0)));
    ASSERT_FALSE(block->registerBlock()) << "the block sets no error of its own";
    SimStruct *S = block->S();
    EXPECT_EQ(S->numSFcnParams, 0);
    // With a parameter present the block stops before setting up any port or sample time, yet the
    // call itself succeeds.
    EXPECT_EQ(S->numInputPorts, 0);
    EXPECT_EQ(S->numOutputPorts, 0);
    EXPECT_EQ(S->numSampleTimes, 0);
    EXPECT_EQ(S->options, 0x2000u) << "only the glue's bit";
    EXPECT_TRUE(block->generic().calls().empty());
    // The simulator reports the count mismatch.
    Simulation sim(*block, {});
    std::optional<SimFailure> r = sim.setUp();
    ASSERT_TRUE(r);
    EXPECT_NE(r->message.find("expects 0 dialog parameters"), std::string::npos) << r->message;
}

TEST(OrreryRegistration, WithoutGenericHostFunctionRegistrationGoesOn) {
    BlockConfig c = orreryConfig();
    // Only the version query depends on this host function. Ports and options must come out as in
    // a normal registration, with no version text recorded.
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
    // The numbers are the counts left in the SimStruct after the refusal. When the outputs are
    // refused, the input port is already registered and stays at 1.
    struct Case {
        bool refuseInputs;
        int inputs, outputs, sampleTimes;
    } cases[] = {{true, 0, 0, 0}, {false, 1, 0, 0}};
    for (const Case &c : cases) {
        auto block = loadBlock(orreryConfig());
        ASSERT_TRUE(block);
        // A scripted return value of 0 tells the block that the host did not accept the port
        // count.
        if (c.refuseInputs)
            block->entryScript().setNumInputPorts = 0;
        else
            block->entryScript().setNumOutputPorts = 0;
        ASSERT_FALSE(block->registerBlock());
        EXPECT_EQ(block->S()->numInputPorts, c.inputs);
        EXPECT_EQ(block->S()->numOutputPorts, c.outputs);
        EXPECT_EQ(block->S()->numSampleTimes, c.sampleTimes);
        // Only the glue's bit is present, because the block ends before it sets its own options.
        // The version query is not reached either.
        EXPECT_EQ(block->S()->options, 0x2000u);
        EXPECT_FALSE(block->generic().versionText());
    }
}

TEST(OrreryRegistration, SampleTimeIsInheritedAndSizeFlagsFieldSet) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    // Values the block would not choose are planted first, so the checks below show that the
    // method really wrote both fields.
    S->sampleTimes[0] = 5.0;
    S->offsetTimes[0] = 5.0;
    ASSERT_FALSE(callMethod(*block, "mdlInitializeSampleTimes",
                            [S] { S->methods.initializeSampleTimes(S); }));
    // -1 is Simulink's inherited sample time, paired here with an offset of 0.
    EXPECT_EQ(S->sampleTimes[0], -1.0);
    EXPECT_EQ(S->offsetTimes[0], 0.0);
    EXPECT_EQ(ssGetSizeFlagsField(S, 11, 2), 1u);
    // The engine resolves the inherited rate to the model's step.
    Simulation sim(*block, {});
    ASSERT_FALSE(sim.setUp());
    // Set-up has replaced the inherited -1 with the default step of 0.001, and the block runs as
    // task 0.
    EXPECT_EQ(S->sampleTimes[0], 0.001);
    EXPECT_EQ(ssGetSampleTimeTaskID(S, 0), 0);
}

TEST(OrreryPortMethods, DataTypeAndFrameMethods) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    // Any port index: input port 0 takes single, nothing else changes.
    for (int port : {0, 7, -3}) {
        // Resetting the type on each pass means a call that wrote nothing would be caught, also
        // for indices 7 and -3, which the block does not have.
        S->inputs[0].dataTypeId = SS_DYNAMICALLY_TYPED;
        ASSERT_FALSE(callMethod(*block, "mdlSetInputPortDataType", [S, port] {
            S->methods.setInputPortDataType(S, port, SS_SINGLE);
        }));
        EXPECT_EQ(S->inputs[0].dataTypeId, SS_SINGLE);
        EXPECT_EQ(S->outputs[0].dataTypeId, SS_SINGLE);
    }
    // The output method is tested the same way, with a port index the block lacks.
    S->outputs[0].dataTypeId = SS_DYNAMICALLY_TYPED;
    ASSERT_FALSE(callMethod(*block, "mdlSetOutputPortDataType",
                            [S] { S->methods.setOutputPortDataType(S, 5, SS_SINGLE); }));
    EXPECT_EQ(S->outputs[0].dataTypeId, SS_SINGLE);

    // The defaults are the only type the block computes in.
    S->inputs[0].dataTypeId = SS_DYNAMICALLY_TYPED;
    // Both ports are left untyped first, so one call has to fill in both.
    S->outputs[0].dataTypeId = SS_DYNAMICALLY_TYPED;
    ASSERT_FALSE(callMethod(*block, "mdlSetDefaultPortDataTypes",
                            [S] { S->methods.setDefaultPortDataTypes(S); }));
    EXPECT_EQ(S->inputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S->outputs[0].dataTypeId, SS_SINGLE);

    for (int frame : {SS_FRAME_INHERITED, SS_FRAME_NO, SS_FRAME_YES}) {
        ASSERT_FALSE(callMethod(*block, "mdlSetInputPortFrameData",
                                [S, frame] { S->methods.setInputPortFrameData(S, 0, frame); }));
        // Each of the three frame settings is stored as given, with none refused or replaced.
        EXPECT_EQ(ssGetInputPortFrameData(S, 0), frame);
    }
}

// Double (or any type but single) on a port would have mdlOutputs read 4 bytes of an 8-byte
// value and write a single into a double buffer: u = 1.0 gave y = 5.3e-315.
TEST(OrreryPortMethods, DataTypesOtherThanSingleAreRefusedNamingThePort) {
    // flag selects the method as the simulator would, id is the proposed data type, and error is
    // the whole message expected.
    struct Case {
        int flag;
        double id;
        const char *error;
    };
    const Case cases[] = {
        {SS_CALL_SET_INPUT_PORT_DATA_TYPE, SS_DOUBLE,
         "Orrery: input port 0 must be single (data type id 1), not data type id 0."},
        {SS_CALL_SET_OUTPUT_PORT_DATA_TYPE, SS_DOUBLE,
         "Orrery: output port 0 must be single (data type id 1), not data type id 0."},
        {SS_CALL_SET_INPUT_PORT_DATA_TYPE, 3,
         "Orrery: input port 0 must be single (data type id 1), not data type id 3."},
        {SS_CALL_SET_OUTPUT_PORT_DATA_TYPE, SS_INVALID_DTYPE_ID,
         "Orrery: output port 0 must be single (data type id 1), not data type id -10."},
    };
    for (const Case &c : cases) {
        auto block = loadBlock(orreryConfig());
        ASSERT_TRUE(block);
        ASSERT_FALSE(block->registerBlock());
        SimStruct *S = block->S();
        // Arguments travel as doubles, port first and then type id. Going through the flag
        // includes the glue, unlike callMethod.
        std::optional<SimFailure> r = block->callFlag(c.flag, {0.0, c.id});
        ASSERT_TRUE(r) << "flag " << c.flag << " id " << c.id << " was accepted";
        EXPECT_EQ(r->message, c.error);
        // The types set at registration must remain on both ports after the refusal.
        EXPECT_EQ(S->inputs[0].dataTypeId, SS_SINGLE) << "the refused type is not taken";
        EXPECT_EQ(S->outputs[0].dataTypeId, SS_SINGLE);
    }
}

// A double source reaching a port left inherited ends the set-up before any step, instead of a
// run that reads the double's low 4 bytes as the input.
TEST(OrreryPortMethods, DoubleSourceIsRefusedBeforeTheRun) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    S->inputs[0].dataTypeId = SS_DYNAMICALLY_TYPED;  // as if the block left it inherited
    // The source is double while the input port is untyped, so set-up has to offer double to the
    // block, and the block has to turn it down.
    SimulationOptions o;
    o.sourceDataType = SS_DOUBLE;
    Simulation sim(*block, o);
    std::optional<SimFailure> r = sim.setUp();
    ASSERT_TRUE(r) << "a double input was taken";
    // The failure names the method that refused, which shows that set-up ended there and not at a
    // later step.
    EXPECT_EQ(r->method, "mdlSetInputPortDataType");
    EXPECT_EQ(r->message,
              "Orrery: input port 0 must be single (data type id 1), not data type id 0.");
}

// The frame method indexes the input port array with the port it is given: one the block does
// not have is refused, whatever number the simulator passes (the glue turns NaN and values
// outside int into INT_MIN).
TEST(OrreryPortMethods, FrameDataForAPortTheBlockLacksIsRefused) {
    // shown is the port number as the message prints it. NaN and 1e300 both appear as -2147483648,
    // the value of INT_MIN.
    const struct {
        double port;
        const char *shown;
    } cases[] = {{1.0, "1"},
                 {-1.0, "-1"},
                 {1e6, "1000000"},
                 {std::numeric_limits<double>::quiet_NaN(), "-2147483648"},
                 {1e300, "-2147483648"}};
    for (const auto &c : cases) {
        // A new block for each case keeps one refused call from influencing the next.
        auto block = loadBlock(orreryConfig());
        ASSERT_TRUE(block);
        ASSERT_FALSE(block->registerBlock());
        SimStruct *S = block->S();
        // Snapshots of both ports' attributes, compared after the call to show that a refusal
        // changes nothing.
        const uint32_t inputAttributes = S->inputs[0].attributes;
        const uint32_t outputAttributes = S->outputs[0].attributes;
        std::optional<SimFailure> r =
            block->callFlag(SS_CALL_SET_INPUT_PORT_FRAME_DATA, {c.port, 1.0});
        ASSERT_TRUE(r) << "port " << c.port << " was accepted";
        EXPECT_EQ(r->message, std::string("Orrery: cannot set the frame data of input port ") +
                                  c.shown + ": the block has 1 input port(s).");
        EXPECT_EQ(S->inputs[0].attributes, inputAttributes);
        EXPECT_EQ(S->outputs[0].attributes, outputAttributes);
    }
}

TEST(OrreryPortMethods, DefinesExactlyTheMethodsOfTheBlock) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    const SsMethods &m = block->S()->methods;
    // All eight pointers must be set, as one missing method makes the whole expression false.
    EXPECT_TRUE(m.initializeSizes && m.initializeSampleTimes && m.setInputPortDataType &&
                m.setOutputPortDataType && m.setDefaultPortDataTypes && m.setInputPortFrameData &&
                m.outputs && m.terminate);
    // Joined with ||, so a single unexpected method is enough to fail. The simulator would then
    // call something the block is not meant to have.
    EXPECT_FALSE(m.start || m.update || m.derivatives || m.checkParameters || m.setWorkWidths ||
                 m.zeroCrossings || m.getTimeOfNextVarHit || m.setupRuntimeResources ||
                 m.cleanupRuntimeResources || m.getSimState || m.setSimState ||
                 m.systemInitialize || m.systemReset);
}

TEST(OrreryOutputs, EachStepIsTheCustomOutputFunctionBitForBit) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    // Covers both zeros, plus and minus the float nearest pi, a tiny and a larger value, both
    // infinities, and two NaNs, the second with its sign bit and a payload set.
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
    // Each input becomes one simulation step, with the same value stored in both lists.
    for (float u : inputs) {
        in.single.push_back(u);
        in.value.push_back(u);
    }
    SimulationOptions o;
    // Steps start at time 0, so 12 inputs need a stop time of 11 steps, 0.011. The size check
    // after the run confirms one output per input.
    o.stopTime = 0.001 * (std::size(inputs) - 1);
    Simulation sim(*block, o);
    ASSERT_FALSE(sim.setUp());
    OutputLog log;
    ASSERT_FALSE(sim.run(in, log));
    ASSERT_FALSE(sim.finish());
    ASSERT_EQ(log.value.size(), std::size(inputs));
    for (size_t i = 0; i < std::size(inputs); ++i) {
        // The log holds doubles. Each float converts to double and back without loss, so finite
        // results can still be compared bit for bit.
        const float y = static_cast<float>(log.value[i]);
        const float expected = custom_output_fcn(inputs[i]);
        if (std::isnan(expected)) {
            // Which NaN the final sum propagates (its sign) depends on the operand order the
            // compiler picks where custom_output_fcn is inlined into custom_block_outputs,
            // which the plug-in's build does and the static model library's does not.
            EXPECT_TRUE(std::isnan(y)) << "input " << inputs[i];
        } else {
            // Comparing bits also tells 0.0f from -0.0f, which == would treat as equal.
            EXPECT_EQ(bitsOf(y), bitsOf(expected)) << "input " << inputs[i];
        }
    }
}

TEST(OrreryOutputs, SameInputTwiceGivesTheSameOutput) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    // Set-up has to run before the signal pointers are used below. The input is then written
    // directly into the port's buffer, with no source involved.
    Simulation sim(*block, {});
    ASSERT_FALSE(sim.setUp());
    SimStruct *S = block->S();
    *static_cast<float *>(S->inputs[0].signal) = 0.5f;
    float out[2];
    for (float &o : out) {
        // Called twice with the input unchanged, so any state kept between steps would show up as
        // a different second output.
        ASSERT_FALSE(callMethod(*block, "mdlOutputs", [S] { S->methods.outputs(S, 0); }));
        o = *static_cast<float *>(S->outputs[0].signal);
    }
    EXPECT_EQ(bitsOf(out[0]), bitsOf(out[1]));
    // Two equal outputs could both be wrong, so one is also compared with the direct function.
    EXPECT_EQ(bitsOf(out[0]), bitsOf(custom_output_fcn(0.5f)));
    EXPECT_EQ(*static_cast<float *>(S->inputs[0].signal), 0.5f) << "the input is not touched";
}

}  // namespace
}  // namespace qsim::testing
