/* The generic host function: recordings, default answers and scripting; and the other two
 * plug-ins registering and running against the defaults. */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "build_pieces.h"
#include "generic_ops.h"
#include "host/sim_state.h"
#include "host_test_support.h"

#include "host/xil/xil_host.h"

namespace qsim::testing {
namespace {

// What the tests of the other plug-ins say when this build lacks them.
[[maybe_unused]] constexpr const char *kMsfMissing =
    "the model-reference block (Quillet_msf) is not built";
[[maybe_unused]] constexpr const char *kSsfMissing =
    "the SIL block (Quillet_ssf) or the XIL host services are not built";

// Each test gets a new fixture, so recordings, scripts and type ids do not carry over between
// tests. types_ stands before host_ because members are built in declaration order and host_ is
// constructed from types_. S_ is zeroed and serves only as the handle passed to invoke.
class GenericHostTest : public ::testing::Test {
protected:
    DataTypes types_;
    GenericHost host_{types_};
    SimStruct S_{};
};

// Walks through operations with no script set. Most of them return 1 and leave their result in the
// out-parameter or in a record that the host's getters show. The final list is in call order with
// repeats kept, so a call added to this test must be added there too.
TEST_F(GenericHostTest, DefaultsFillOutParameters) {
    EXPECT_EQ(host_.invoke(&S_, 122, 1, nullptr), 1);
    // Starts at a value the host would not answer, so the check below shows that the host wrote
    // the id.
    int32_t id = -99;
    SsDataTypeIdQuery q{"", &id};
    EXPECT_EQ(host_.invoke(&S_, 327, 0, &q), 1);
    EXPECT_EQ(id, SS_SINGLE);
    // New type ids start at 100 or above and rise by one per request: if the first answer is 100,
    // the second is 101.
    int32_t a = 0, b = 0;
    EXPECT_EQ(host_.invoke(&S_, 132, 0, &a), 1);
    EXPECT_EQ(host_.invoke(&S_, 132, 0, &b), 1);
    EXPECT_GE(a, 100);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(types_.isRegistered(a));
    EXPECT_EQ(types_.sizeOf(a), 0u) << "no size until the data-type-size entry sets one";
    EXPECT_TRUE(types_.setSize(a, 128));
    EXPECT_EQ(types_.sizeOf(a), 128u);
    void *marker = nullptr;
    EXPECT_EQ(host_.invoke(&S_, 95, 0, &marker), 1);
    EXPECT_EQ(marker, host_.runMarker());
    int32_t tid = -7;
    EXPECT_EQ(host_.invoke(&S_, 96, 0, &tid), 1);
    EXPECT_EQ(tid, 0);
    // The host keeps this address itself, not a copy of the int, which is why the check compares
    // pointers.
    int dataMap = 0;
    EXPECT_EQ(host_.invoke(&S_, 64, 0, &dataMap), 1);
    EXPECT_EQ(host_.dataMap(), &dataMap);
    EXPECT_EQ(host_.invoke(&S_, 299, 0, const_cast<char *>("8.8")), 1);
    EXPECT_EQ(host_.versionText(), std::optional<std::string>("8.8"));
    EXPECT_EQ(host_.invoke(&S_, 268, 0, const_cast<char *>("<diag_root/>")), 1);
    EXPECT_EQ(host_.diagnosticXml(), std::optional<std::string>("<diag_root/>"));
    // Both entries are read although the integer argument is 1, so the array must hold two
    // pointers.
    const char *names[2] = {"Quillet", "Quillet"};
    EXPECT_EQ(host_.invoke(&S_, 75, 1, names), 1);
    EXPECT_EQ(host_.modelNames(), (std::vector<std::string>{"Quillet", "Quillet"}));
    // The refused call returns 0 but is still recorded: it is the last 327 in the list below.
    EXPECT_EQ(host_.invoke(&S_, 327, 0, nullptr), 0) << "an out-parameter operation needs data";
    EXPECT_EQ(host_.operations(),
              (std::vector<int>{122, 327, 132, 132, 95, 96, 64, 299, 268, 75, 327}));
}

// The operation number decides how the data pointer is read: 91 as a double, 90 as int32 values,
// 142 as three bytes and 68 as a text. The pointer carries no type, so data of another kind under
// one of these numbers would be misread.
TEST_F(GenericHostTest, RecordsTheDataAsTheOperationReadsIt) {
    double one = 1.0;
    int32_t hw[3] = {8, 16, 32};
    uint8_t three[3] = {0, 0, 1};
    host_.invoke(&S_, 91, -1, &one);
    // Three int32 values are passed with a count of 3, giving 3 * 4 = 12 recorded bytes.
    host_.invoke(&S_, 90, 3, hw);
    host_.invoke(&S_, 142, 0, three);
    host_.invoke(&S_, 68, 0, const_cast<char *>("FixedStepDiscrete"));
    const auto &calls = host_.calls();
    // Stops the test here if a call was not recorded, since the lines below index up to calls[3].
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].description, "1");
    EXPECT_EQ(calls[0].intArg, -1);
    EXPECT_EQ(calls[1].description, "[8, 16, 32]");
    EXPECT_EQ(calls[1].bytes.size(), 12u);
    EXPECT_EQ(calls[2].bytes, (std::vector<uint8_t>{0, 0, 1}));
    EXPECT_EQ(calls[3].description, "\"FixedStepDiscrete\"");
}

// Builds a list in the plug-in's memory layout, hands it over, then wipes it before looking at the
// host's copy. Two entries differ from the rest, 19 in its index and 38 in its owner, so a shifted
// or mixed-up row would show.
TEST_F(GenericHostTest, KeepsACopyOfTheSymbolList) {
    struct Entry {
        const char *text;
        uint64_t kind;
        int32_t index;
        int32_t zero;
        const char *owner;
    };
    // The layout is 8 + 8 + 4 + 4 + 8 = 32 bytes with 64-bit pointers. The raw size checked below,
    // 40 * 32 = 1280, depends on it.
    static_assert(sizeof(Entry) == 32);
    // Sized before the loop because the entries keep c_str() pointers. Growing the vector could
    // move the strings, and a short text may live inside the string object itself.
    std::vector<std::string> texts(40);
    std::vector<Entry> list(40);
    for (int i = 0; i < 40; ++i) {
        texts[size_t(i)] = "sym" + std::to_string(i);
        list[size_t(i)] =
            Entry{texts[size_t(i)].c_str(), 17, i == 19 ? 0 : -1, 0, i == 38 ? nullptr : "Quillet"};
    }
    struct {
        const char *model;
        const void *list;
        int32_t count;
    } record{"Quillet", list.data(), 40};
    EXPECT_EQ(host_.invoke(&S_, 72, 0, &record), 1);
    list.assign(40, Entry{});  // the host's copy does not depend on the caller's memory
    texts.clear();
    const auto &sl = host_.symbolList();
    ASSERT_TRUE(sl);
    EXPECT_EQ(sl->model, "Quillet");
    EXPECT_EQ(sl->count, 40);
    ASSERT_EQ(sl->entries.size(), 40u);
    EXPECT_EQ(sl->raw.size(), 40u * 32u);
    EXPECT_EQ(sl->entries[5].text, "sym5");
    EXPECT_EQ(sl->entries[5].kind, 17u);
    EXPECT_EQ(sl->entries[19].index, 0);
    EXPECT_EQ(sl->entries[20].index, -1);
    // A null owner becomes an empty optional, which stays distinct from an owner with an empty
    // text.
    EXPECT_FALSE(sl->entries[38].owner);
    EXPECT_EQ(sl->entries[39].owner, std::optional<std::string>("Quillet"));
}

// The latest setting for an operation wins: 90 is first refused with 0, then answered with 5, and
// gives the default 1 again once the script is cleared.
TEST_F(GenericHostTest, Scripting) {
    host_.refuse(90);
    EXPECT_EQ(host_.invoke(&S_, 90, 17, nullptr), 0);
    host_.answer(90, 5);
    EXPECT_EQ(host_.invoke(&S_, 90, 17, nullptr), 5);
    // Changes the id that operation 327 writes, not its return value: the call still returns 1
    // while id becomes -10.
    host_.setDataTypeIdAnswer(SS_INVALID_DTYPE_ID);
    int32_t id = 0;
    SsDataTypeIdQuery q{"", &id};
    EXPECT_EQ(host_.invoke(&S_, 327, 0, &q), 1);
    EXPECT_EQ(id, -10);
    int seen = 0;
    // The lambda holds seen by reference, so it must not be called after this test ends. It stores
    // intArg + 1, so an argument of 0 gives 1 and a script that never ran would leave 0.
    host_.script(132, [&seen](SimStruct *, int intArg, void *data) {
        seen = intArg + 1;
        int32_t invalid = SS_INVALID_DTYPE_ID;
        std::memcpy(data, &invalid, 4);
        return 1;
    });
    int32_t dt = 0;
    EXPECT_EQ(host_.invoke(&S_, 132, 0, &dt), 1);
    EXPECT_EQ(dt, -10);
    EXPECT_EQ(seen, 1);
    host_.clearScript();
    EXPECT_EQ(host_.invoke(&S_, 90, 17, nullptr), 1);
    // Refused, answered and default calls to 90 count alike, one of each here.
    EXPECT_EQ(host_.countOf(90), 3u);
}

// One name per operation number, and the lookup finds the row of the number asked for.
TEST(GenericOperations, NamesAreOneToOne) {
    std::set<std::string> names;
    int known = 0;
    // Runs from below zero to well past the highest number used in these tests, so both gaps and
    // out-of-range numbers reach the lookup, which must answer them with null.
    for (int op = -1; op <= 1024; ++op) {
        const HostOperationInfo *info = hostOperationInfo(op);
        if (!info) {
            EXPECT_EQ(hostOperationName(op), nullptr) << op;
            continue;
        }
        ++known;
        EXPECT_EQ(info->operation, op);
        ASSERT_NE(info->name, nullptr) << op;
        // rfind with position 0 can match only at the start, so this checks the prefix.
        EXPECT_EQ(std::string(hostOperationName(op)).rfind("HOST_OP_", 0), 0u) << info->name;
        // insert reports false in second when the name is already in the set, which is how a name
        // shared by two numbers is caught.
        EXPECT_TRUE(names.insert(info->name).second) << info->name << " names two numbers";
    }
    EXPECT_EQ(known, static_cast<int>(names.size()));
    EXPECT_STREQ(hostOperationName(70), "HOST_OP_START_TIME");
    EXPECT_STREQ(hostOperationName(327), "HOST_OP_DATA_TYPE_ID_BY_NAME");
    EXPECT_EQ(hostOperationName(0), nullptr);
}

BlockConfig pluginBlock(const char *path, const char *sfcnName, const char *blockPath) {
    BlockConfig c;
    c.pluginPath = path;
    c.sfcnName = sfcnName;
    c.blockPath = blockPath;
    c.rootModel = "qsim_root";
    return c;
}

// Every operation the three plug-ins make (the SIL block's registration only: running it needs
// the application) is named, so that a trace can show it.
TEST(GenericOperations, PlugInsCallOnlyNamedOperations) {
    struct Case {
        BlockConfig config;
        bool run;
    };
    std::vector<Case> cases = {{pluginBlock(QSIM_TEST_ORRERY_PLUGIN, "Orrery", "m/Orrery"), true}};
#ifdef QSIM_TEST_MSF_PLUGIN
    cases.push_back({pluginBlock(QSIM_TEST_MSF_PLUGIN, "Quillet_msf", "qsim_root/Model"), true});
#endif
#ifdef QSIM_TEST_SSF_PLUGIN
    // Comes before the SIL plug-in is loaded, as in the SIL test further down. Keep that order.
    registerXilHostFunctions();
    cases.push_back({pluginBlock(QSIM_TEST_SSF_PLUGIN, "Quillet_ssf",
                                 "qsim_root/TmpSFcnForModelReference_Quillet"),
                     false});
#endif
    for (const Case &c : cases) {
        // Adds the S-function name to a failure message, since the same assertions run for each
        // plug-in.
        SCOPED_TRACE(c.config.sfcnName);
        auto block = loadBlock(c.config);
        ASSERT_TRUE(block);
        // registerBlock, setUp, run and finish return a failure when something went wrong, so
        // false means success. They must be called in this order.
        ASSERT_FALSE(block->registerBlock());
        if (c.run) {
            Simulation sim(*block, {0.0, 0.002, 0.001});
            ASSERT_FALSE(sim.setUp());
            OutputLog log;
            ASSERT_FALSE(sim.run(InputSignal{{}, {0.5}, {0.5f}}, log));
            ASSERT_FALSE(sim.finish());
        }
        // Without this, a plug-in that recorded nothing would pass the loop below unchecked.
        EXPECT_FALSE(block->generic().operations().empty());
        for (int op : block->generic().operations())
            EXPECT_NE(hostOperationName(op), nullptr) << op;
    }
#ifndef QSIM_TEST_MSF_PLUGIN
    // Placed after the loop so that the plug-ins that were built are checked before a missing one
    // is reported.
    SKIP_OR_FAIL_IN_CI(kMsfMissing);
#endif
#ifndef QSIM_TEST_SSF_PLUGIN
    SKIP_OR_FAIL_IN_CI(kSsfMissing);
#endif
}

TEST(OtherPlugIns, SimulationTargetRegistersAndRunsOnTheDefaults) {
#ifndef QSIM_TEST_MSF_PLUGIN
    SKIP_OR_FAIL_IN_CI(kMsfMissing);
#else
    auto block = loadBlock(pluginBlock(QSIM_TEST_MSF_PLUGIN, "Quillet_msf", "qsim_root/Model"));
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    SimStruct *S = block->S();
    // Read after registration and before setUp, while the block still has the -1 it registered.
    EXPECT_EQ(S->numSampleTimes, -1);
    ASSERT_EQ(S->numDWork, 1);
    ASSERT_TRUE(block->generic().symbolList());
    EXPECT_EQ(block->generic().symbolList()->count, 40);
    EXPECT_EQ(block->generic().modelNames().size(), 2u);
    EXPECT_TRUE(block->generic().diagnosticXml());
    EXPECT_EQ(block->setters().countOf("slmrModelRefRegisterSimStateChecksum"), 1u);
    Simulation sim(*block, {0.0, 0.01, 0.001});
    ASSERT_FALSE(sim.setUp());
    EXPECT_TRUE(S->dwork[0].data) << "DWork allocated at the registered type's size";
    EXPECT_EQ(block->dataTypes().sizeOf(S->dwork[0].dataTypeId) > 0, true);
    EXPECT_EQ(block->generic().dataMap() != nullptr, true);
    OutputLog log;
    ASSERT_FALSE(sim.run(InputSignal{{}, {0.5}, {0.5f}}, log));
    // From 0 to 0.01 in steps of 0.001 there are 10 steps, and both ends are logged: 11 values.
    ASSERT_EQ(log.value.size(), 11u);
    // The input is constant, so the first and last outputs must agree to the last bit. Comparing
    // bits also tells 0.0 from -0.0, which == does not.
    EXPECT_EQ(bitsOf(float(log.value[0])), bitsOf(float(log.value[10])));
    auto state = sim.saveState();
    ASSERT_TRUE(state.ok()) << "the target's own mdlGetSimState: " << state.error().text();
    // The last step ran at 0.01, so the next is due at 0.01 + 0.001. The comparison is exact, so a
    // time summed up step by step might round differently and fail.
    EXPECT_EQ(simStateTNext(state.value().get()), 0.011);
    ASSERT_FALSE(sim.finish());
#endif
}

TEST(OtherPlugIns, SilBlockRegistersOnTheDefaults) {
#ifndef QSIM_TEST_SSF_PLUGIN
    SKIP_OR_FAIL_IN_CI(kSsfMissing);
#else
    registerXilHostFunctions();
    auto block = loadBlock(pluginBlock(QSIM_TEST_SSF_PLUGIN, "Quillet_ssf",
                                       "qsim_root/TmpSFcnForModelReference_Quillet"));
    ASSERT_TRUE(block);
    // Kept in a variable so that a failed registration can print its text.
    std::optional<SimFailure> r = block->registerBlock();
    ASSERT_FALSE(r) << r->text();
    SimStruct *S = block->S();
    EXPECT_EQ(S->numPWork, 11);
    EXPECT_EQ(S->numSampleTimes, -1);
    EXPECT_TRUE(S->methods.systemInitialize) << "stored by slmrRegisterSystemInitializeMethod";
    EXPECT_TRUE(S->methods.systemReset);
    EXPECT_EQ(block->generic().countOf(327), 2u);
    EXPECT_EQ(S->inputs[0].identifier, SS_SINGLE);
#endif
}

}  // namespace
}  // namespace qsim::testing
