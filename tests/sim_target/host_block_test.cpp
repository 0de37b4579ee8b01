// Quillet_msf loaded and run by the real host stand-in: registration as the host records it,
// refusals the host scripts, execution against model/, sim-state save and restore, and two
// blocks of the plug-in in one process.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/block.h"
#include "host/engine.h"
#include "host/mx_memory.h"
#include "host/sim_state.h"
#include "host/slmr_recorder.h"
#include "model_instance.h"
#include "reference_model.h"

namespace {

using qsim::Block;
using qsim::BlockConfig;

// Sets only the plug-in, S-function, block path and root model; the other settings keep
// BlockConfig's defaults. A test that needs another value changes its own copy, as the DWork test
// does with genericFcn.
BlockConfig modelrefConfig() {
    BlockConfig c;
    c.pluginPath = QUILLET_MSF_PLUGIN;
    c.sfcnName = "Quillet_msf";
    c.blockPath = "qsim_root/Model";
    c.rootModel = "qsim_root";
    return c;
}

// A load error is recorded as a non-fatal failure and gives a null pointer, so the test goes on
// running: each caller has to check the pointer before using it.
std::unique_ptr<Block> load(const BlockConfig &config = modelrefConfig()) {
    auto loaded = Block::load(config);
    if (!loaded.ok()) ADD_FAILURE() << loaded.error();
    return loaded.ok() ? std::move(loaded).value() : nullptr;
}

std::string failureText(const std::optional<qsim::SimFailure> &r) { return r ? r->text() : "ok"; }

// The model instance lives inside DWork 0's storage. The result is null when no DWork is
// registered, and also when DWork 0 has no storage yet; the cast is meaningful only after the
// set-up has built the instance there.
ModelInstance *instanceOf(Block &b) {
    return b.S()->numDWork > 0 ? static_cast<ModelInstance *>(b.S()->dwork[0].data) : nullptr;
}

TEST(HostRegistration, HostRecordsSymbolListDiagnosticNamesAndChecksum) {
    auto block = load();
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock()) << "registration failed";
    SimStruct *S = block->S();
    EXPECT_EQ(S->options, 0x60000022u | SS_OPTION_GLUE_BIT);
    EXPECT_EQ(ssGetSimStateCompliance(S), 3u);
    ASSERT_EQ(S->numInputPorts, 1);
    ASSERT_EQ(S->numOutputPorts, 1);
    EXPECT_EQ(S->inputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S->outputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S->numSampleTimes, -1);

    const auto &symbols = block->generic().symbolList();
    ASSERT_TRUE(symbols.has_value());
    EXPECT_EQ(symbols->model, "Quillet");
    ASSERT_EQ(symbols->count, 40);
    // Asserted rather than expected, because the loop and the checks below index the entries up to
    // 39.
    ASSERT_EQ(symbols->entries.size(), 40u);
    EXPECT_EQ(symbols->raw.size(), 40u * 32u);
    // Counting over the whole list, instead of looking at one entry, also catches a second record
    // with index 0.
    int modelNameEntries = 0;
    for (size_t i = 0; i < 40; ++i) {
        if (symbols->entries[i].index == 0) ++modelNameEntries;
    }
    EXPECT_EQ(modelNameEntries, 1);
    EXPECT_EQ(symbols->entries[19].text, "Quillet");
    EXPECT_FALSE(symbols->entries[19].owner.has_value());
    EXPECT_EQ(symbols->entries[37].text, "mr_Quillet_GetDWork");
    EXPECT_EQ(symbols->entries[37].kind, 20u);
    EXPECT_EQ(symbols->entries[38].text, "Quillet.h");
    EXPECT_FALSE(symbols->entries[38].owner.has_value());
    EXPECT_EQ(symbols->entries[39].owner, std::optional<std::string>("Quillet"));

    ASSERT_TRUE(block->generic().diagnosticXml().has_value());
    const std::string &xml = *block->generic().diagnosticXml();
    // rfind with position 0 can match only at the start, so this tests that the XML begins with
    // this text.
    EXPECT_EQ(xml.rfind("<diag_root><diag "
                        "id=\"Simulator:blocks:UserSFcnBlockDoesNotSupportMultiExecInstances\">",
                        0),
              0u);
    EXPECT_NE(
        xml.find(
            "<arg "
            "type=\"encoded\">UQB1AGkAbABsAGUAdAAvAEIAbABvAGMAawAgAEIAdQBpAGwAZABlAHIAAAA=</arg>"),
        std::string::npos);
    EXPECT_EQ(block->generic().modelNames(), (std::vector<std::string>{"Quillet", "Quillet"}));
    EXPECT_EQ(block->generic().versionText(), std::optional<std::string>("8.8"));

    // last() shows just the latest registration; the count of 1 checked further down rules out an
    // earlier one with other words.
    const auto checksum = block->setters().last("slmrModelRefRegisterSimStateChecksum");
    ASSERT_TRUE(checksum.has_value());
    EXPECT_EQ(checksum->texts, std::vector<std::string>{"Quillet"});
    // The plug-in's simStateChecksum (its symbols are hidden; the unit tests compare with it).
    EXPECT_EQ(checksum->words,
              (std::vector<uint32_t>{0x9E3779B9u, 0x0A1C2016u, 0x51D0F00Du, 0x3C6EF372u}));
    EXPECT_EQ(block->setters().countOf("slmrModelRefRegisterSimStateChecksum"), 1u);

    // Must hold before dwork[0] is read. The data type id then has to be non-negative, which
    // excludes the -10 a host gives for an invalid type.
    ASSERT_EQ(S->numDWork, 1);
    EXPECT_EQ(S->dwork[0].width, 1);
    EXPECT_GE(S->dwork[0].dataTypeId, 0);
}

// The refused operation must also be the last one recorded: that shows registration stopped there,
// before operations 68 and 69 and before either port count was set.
TEST(HostRegistration, RefusedHardwareSettingsStopsTheTableAndRegistersNoPort) {
    auto block = load();
    ASSERT_TRUE(block);
    block->generic().refuse(90);
    block->registerBlock();
    const auto ops = block->generic().operations();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back(), 90);
    EXPECT_EQ(block->generic().countOf(68), 0u);
    EXPECT_EQ(block->generic().countOf(69), 0u);
    EXPECT_EQ(block->S()->numInputPorts, 0);
    EXPECT_EQ(block->S()->numOutputPorts, 0);
}

// Operation 327 is answered twice, first for the input and then for the output. The first call
// gives SS_SINGLE, so the input is completed up to its sample time of 0.001; the second gives -10,
// so the output keeps its single type but never gets that sample time, and the checksum is not
// registered.
TEST(HostRegistration, MinusTenForTheOutputIdentifierStopsBeforeTheChecksum) {
    auto block = load();
    ASSERT_TRUE(block);
    int call = 0;
    block->generic().script(327, [&call](SimStruct *, int, void *data) {
        // The record holds a pointer followed by the address of the identifier to fill. That
        // address is copied out from behind the first pointer, and writing through it reaches the
        // caller's variable.
        int32_t *id = nullptr;
        std::memcpy(&id, static_cast<char *>(data) + sizeof(void *), sizeof id);
        *id = ++call == 2 ? SS_INVALID_DTYPE_ID : SS_SINGLE;
        // The call itself still reports success, so the identifier alone makes registration stop.
        return 1;
    });
    block->registerBlock();
    EXPECT_EQ(call, 2);
    EXPECT_EQ(block->S()->inputs[0].sampleTime, 0.001);
    EXPECT_EQ(block->S()->outputs[0].dataTypeId, SS_SINGLE);
    EXPECT_NE(block->S()->outputs[0].sampleTime, 0.001);
    EXPECT_EQ(block->setters().countOf("slmrModelRefRegisterSimStateChecksum"), 0u);
}

// A refusal at operation 72 comes before the instance's data type is requested (132), so neither
// the DWork nor the later remove/reset setting may appear.
TEST(HostRegistration, RefusedSymbolListRegistersNoDWork) {
    auto block = load();
    ASSERT_TRUE(block);
    block->generic().refuse(72);
    block->registerBlock();
    EXPECT_EQ(block->S()->numDWork, 0);
    EXPECT_EQ(block->generic().countOf(132), 0u);
    EXPECT_EQ(block->setters().countOf("slmrSetRemoveResetFunc"), 0u);
}

// Hosts that leave DWork 0 unregistered or at its default type (one double, 8 bytes): the set-up
// must refuse to put the model instance there, naming the size, instead of writing past it.
TEST(HostInstanceStorage, MissingOrTooSmallDWorkFailsTheSetUp) {
    struct Case {
        const char *what;
        bool genericFcn;
        void (*script)(Block &block);
        int dworks;           // DWorks registered
        bool registersToEnd;  // the last settings of registration are made
        const char *error;    // part of the set-up's error
    };
    // Three ways to reach a bad DWork 0. Without the generic function registration runs to its end
    // but registers no DWork. In the other two cases one DWork exists, but its type was never
    // replaced or sized, so it keeps id 0 and width 1: one double, 8 bytes where 128 are needed.
    const Case cases[] = {
        {"no generic host function", false, [](Block &) {}, 0, true,
         "Quillet_msf: the block has no DWork 0 to hold the model instance."},
        {"identifier -10 for the instance's data type", true,
         [](Block &b) {
             b.generic().script(132, [](SimStruct *, int, void *data) {
                 *static_cast<int32_t *>(data) = SS_INVALID_DTYPE_ID;
                 return 1;
             });
         },
         1, false,
         "Quillet_msf: DWork 0 holds 8 bytes (data type id 0, width 1), but the model instance "
         "needs 128."},
        {"refused data type size", true, [](Block &b) { b.entryScript().setDataTypeSize = 0; }, 1,
         false,
         "Quillet_msf: DWork 0 holds 8 bytes (data type id 0, width 1), but the model instance "
         "needs 128."},
    };
    // The expected messages spell out 128, so a change in the instance's size stops the build here
    // instead of showing up as a puzzling text mismatch.
    static_assert(sizeof(ModelInstance) == 128);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BlockConfig config = modelrefConfig();
        config.genericFcn = c.genericFcn;
        auto block = load(config);
        ASSERT_TRUE(block);
        c.script(*block);
        // Registration reports no failure in any of the cases; the problem first surfaces in the
        // set-up below.
        EXPECT_FALSE(block->registerBlock());
        EXPECT_EQ(block->S()->numDWork, c.dworks);
        EXPECT_EQ(block->setters().countOf("slmrSetRemoveResetFunc"), c.registersToEnd ? 1u : 0u);
        qsim::Simulation sim(*block, qsim::SimulationOptions{});
        auto setUp = sim.setUp();
        // Asserted because the next lines read the failure's method and message.
        ASSERT_TRUE(setUp) << "the set-up must not accept DWork 0 as it is";
        EXPECT_EQ(setUp->method, "mdlSetupRuntimeResources");
        EXPECT_EQ(setUp->message, c.error);
    }
}

// Calls the plug-in the way a command line would, with no block behind it: flag 0 with t, x and u
// asks for the sizes vector, and the settings made on the way land in the orphan recorder.
TEST(HostRegistration, CommandLineSizesCallThroughTheMexEntry) {
    auto loaded = qsim::Plugin::load(QUILLET_MSF_PLUGIN);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto plugin = loaded.value();
    // The recorder is shared by the whole process, so it is emptied first; otherwise settings from
    // an earlier call would spoil the count of 1 at the end.
    qsim::orphanSetterRecorder().clear();
    qsim::ArrayPtr t(mxCreateDoubleScalar(0.0)), x(mxCreateDoubleMatrix(0, 0)),
        u(mxCreateDoubleMatrix(0, 0)), flag(mxCreateDoubleScalar(0.0));
    // These are borrowed pointers; the ArrayPtr objects above keep ownership and must outlive the
    // call.
    const mxArray *in[4] = {t.get(), x.get(), u.get(), flag.get()};
    mxArray *out[1] = {nullptr};
    plugin->mexFunction()(1, out, 4, in);
    // Takes ownership of the returned array before any assertion can leave the test.
    qsim::ArrayPtr sizes(out[0]);
    ASSERT_TRUE(sizes);
    ASSERT_EQ(mxGetNumberOfElements(sizes.get()), 40u);
    const double *d = mxGetPr(sizes.get());
    EXPECT_EQ(d[SS_SIZE_NUM_INPUT_PORTS], 1);
    EXPECT_EQ(d[SS_SIZE_NUM_OUTPUT_PORTS], 1);
    EXPECT_EQ(d[SS_SIZE_NUM_SAMPLE_TIMES], -1);
    // No DWork is registered on this path, unlike the one that a block in a model gets.
    EXPECT_EQ(d[SS_SIZE_NUM_DWORK], 0);
    EXPECT_EQ(d[SS_SIZE_OPTIONS], double(0x60000022u | SS_OPTION_GLUE_BIT));
    // The sim-state compliance sits in bits 19 to 22 of the flags. For a value of 3 the flags
    // contain 3 << 19 = 1572864; the shift brings it back to 3 and the mask drops the higher bits.
    EXPECT_EQ((static_cast<uint32_t>(d[SS_SIZE_FLAGS]) >> 19) & 15u, 3u);
    EXPECT_EQ(qsim::orphanSetterRecorder().countOf("slmrModelRefRegisterSimStateChecksum"), 1u);
}

// A registered block set up for a run over the given inputs.
struct RunningBlock {
    // Declared before sim, so it is destroyed after it: the simulation is built on a reference to
    // this block.
    std::unique_ptr<Block> block;
    std::unique_ptr<qsim::Simulation> sim;
    qsim::InputSignal input;

    // If loading fails, sim stays null, which is why the tests assert on it first. The input needs
    // at least one value, because size() - 1 is unsigned and would wrap for an empty vector.
    explicit RunningBlock(const std::vector<float> &u) {
        block = load();
        if (!block) return;
        EXPECT_FALSE(block->registerBlock());
        qsim::SimulationOptions options;
        // One value per step of 0.001, counting the step at time 0: 11 values give a stop time of
        // 0.010.
        options.stopTime = 0.001 * static_cast<double>(u.size() - 1);
        sim = std::make_unique<qsim::Simulation>(*block, options);
        auto setUp = sim->setUp();
        EXPECT_FALSE(setUp) << failureText(setUp);
        input.single = u;
        input.value.assign(u.begin(), u.end());
    }
};

// Compares bit patterns, since a float comparison would accept -0 for 0 and would reject a NaN
// even when it equals the expected one.
TEST(HostRun, OutputsEqualTheModelBitForBit) {
    std::vector<float> u = {0.0f,
                            -0.0f,
                            1.0f,
                            -3.14159274f,
                            3.14159274f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            1e6f,
                            -988203.0f,
                            0.5f};
    RunningBlock r(u);
    ASSERT_TRUE(r.sim);
    qsim::OutputLog log;
    ASSERT_FALSE(r.sim->run(r.input, log));
    // Asserted so that the loop can index the log with the input's positions.
    ASSERT_EQ(log.value.size(), u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        const float y = static_cast<float>(log.value[i]);
        EXPECT_EQ(std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(referenceBlockOutput(u[i])))
            << "step " << i;
    }
    const ModelInstance *inst = instanceOf(*r.block);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->block, r.block->S());
    // The host must hold the address of the map inside the instance, not that of a copy.
    EXPECT_EQ(r.block->generic().dataMap(), &inst->dataMap);
    EXPECT_EQ(inst->dataMap.version, 1);
    EXPECT_EQ(inst->runMarkers[0], r.block->generic().runMarker());
    EXPECT_EQ(inst->runMarkers[1], nullptr);
    ASSERT_FALSE(r.sim->finish());
}

TEST(HostRun, ContextTaskMinus2IsStoredAsZero) {
    auto block = load();
    ASSERT_TRUE(block);
    // Has to be set before the set-up, which is where the block asks for the task id and stores
    // it.
    block->generic().setTaskIdAnswer(-2);
    ASSERT_FALSE(block->registerBlock());
    qsim::Simulation sim(*block, qsim::SimulationOptions{});
    ASSERT_FALSE(sim.setUp());
    EXPECT_EQ(instanceOf(*block)->systemTaskIds[0], 0);
}

TEST(HostSimState, SaveAndRestoreKeepTimingAndInstance) {
    RunningBlock first(std::vector<float>(11, 0.25f));
    ASSERT_TRUE(first.sim);
    SimStruct *S = first.block->S();
    // The timing is written by hand, without running any step, so the saved values are known
    // exactly. 0.006 lies inside the run of 0.010.
    S->tNext = 0.006;
    S->tNextTid = 0;
    auto saved = first.sim->saveState();
    ASSERT_TRUE(saved.ok()) << saved.error().text();
    const qsim::ArrayPtr state = std::move(saved).value();
    ASSERT_TRUE(state);
    EXPECT_FALSE(qsim::checkSimState(state.get()));
    EXPECT_EQ(qsim::simStateTNext(state.get()), 0.006);

    RunningBlock second(std::vector<float>(11, 0.25f));
    ASSERT_TRUE(second.sim);
    // A byte copy of the second block's instance, taken after its set-up. The instance holds
    // pointers that belong to its own block, so a restore that brought in the first block's bytes
    // would show in the comparison below.
    std::vector<unsigned char> before(sizeof(ModelInstance));
    std::memcpy(before.data(), instanceOf(*second.block), before.size());
    auto restored = second.sim->restoreState(state.get());
    ASSERT_FALSE(restored) << failureText(restored);
    EXPECT_EQ(second.block->S()->tNext, 0.006);
    EXPECT_EQ(second.block->S()->tNextTid, 0);
    EXPECT_EQ(std::memcmp(before.data(), instanceOf(*second.block), before.size()), 0);
    // The run resumes at the restored time: 0.006 / 0.001 = step 6.
    EXPECT_EQ(second.sim->firstStep(), 6);
}

// The block's own method, reached through the MEX entry's flag dispatch.
std::optional<qsim::SimFailure> setSimStateByFlag(Block &b, const mxArray *state) {
    // Goes straight to the block instead of through Simulation::restoreState, so the outcome is
    // the block's own.
    return b.callFlag(SS_CALL_SET_SIM_STATE, {}, nullptr, state);
}

TEST(HostSimState, TaskIdTruncatesTowardZeroThroughTheMexEntry) {
    RunningBlock r(std::vector<float>(3, 0.0f));
    ASSERT_TRUE(r.sim);
    // The two values tell truncation from its alternatives: rounding would turn 2.9 into 3, and
    // flooring would turn -1.5 into -2.
    for (auto [stored, restored] : {std::pair{2.9, 2}, std::pair{-1.5, -1}}) {
        qsim::ArrayPtr state = qsim::makeTimingSimState(0.5, 0);
        // Field 4, counted from 0, is the task id; it is replaced by a fractional number that
        // makeTimingSimState was not given.
        mxSetFieldByNumber_700(state.get(), 0, 4, mxCreateDoubleScalar(stored));
        auto result = setSimStateByFlag(*r.block, state.get());
        ASSERT_FALSE(result) << failureText(result);
        EXPECT_EQ(r.block->S()->tNextTid, restored) << stored;
        EXPECT_EQ(r.block->S()->tNext, 0.5);
    }
}

TEST(HostSimState, MalformedStateIsAClearErrorAndTimingStays) {
    RunningBlock r(std::vector<float>(3, 0.0f));
    ASSERT_TRUE(r.sim);
    SimStruct *S = r.block->S();
    // A time other than 0, so that a partial restore or a reset would be noticed.
    S->tNext = 0.002;
    S->tNextTid = 0;
    // Only tNextTid is left out. The tNext field exists but has no value, and the block must
    // refuse the state before touching its timing.
    const char *fourFields[4] = {"localX", "mdlrefDW", "disallowedStateData", "tNext"};
    qsim::ArrayPtr state(mxCreateStructMatrix_700(1, 1, 4, fourFields));
    auto result = setSimStateByFlag(*r.block, state.get());
    ASSERT_TRUE(result);
    EXPECT_NE(result->message.find("Quillet_msf: cannot restore the simulation state: it has no "
                                   "\"tNext\" and \"tNextTid\" fields"),
              std::string::npos)
        << result->text();
    EXPECT_EQ(S->tNext, 0.002);
    EXPECT_EQ(S->tNextTid, 0);
}

TEST(HostTwoBlocks, ShareGlobalTaskIds) {
    RunningBlock first(std::vector<float>(3, 0.0f)), second(std::vector<float>(3, 0.0f));
    ASSERT_TRUE(first.sim && second.sim);
    ModelInstance *a = instanceOf(*first.block), *b = instanceOf(*second.block);
    ASSERT_TRUE(a && b);
    // Both instances point to the same array in the plug-in, so a write through one set-up is
    // visible through the other.
    EXPECT_EQ(a->taskInfo.globalTaskIds, b->taskInfo.globalTaskIds) << "one plug-in, one copy";
    // Set the blocks up again with distinct first-sample task ids, first then second.
    first.block->S()->sampleTimeTaskIds[0] = 3;
    // Runs the first block's set-up again with task id 3. After the second block's set-up with 4,
    // the shared array reads 4 through either instance, while systemTaskIds[1], stored in each
    // instance, stays 3 in the first and is 4 in the second.
    ASSERT_FALSE(first.block->callFlag(SS_CALL_SETUP_RUNTIME_RESOURCES));
    EXPECT_EQ(*a->taskInfo.globalTaskIds, 3);
    second.block->S()->sampleTimeTaskIds[0] = 4;
    ASSERT_FALSE(second.block->callFlag(SS_CALL_SETUP_RUNTIME_RESOURCES));
    EXPECT_EQ(*a->taskInfo.globalTaskIds, 4) << "the second block's set-up overwrote it";
    EXPECT_EQ(a->systemTaskIds[1], 3) << "the first block keeps its own copy";
    EXPECT_EQ(b->systemTaskIds[1], 4);
}

}  // namespace
