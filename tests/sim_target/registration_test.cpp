// mdlInitializeSizes and mdlSetWorkWidths: the order of every call, each stop, and what the
// block has declared when it stops or completes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "model_instance.h"
#include "registration.h"
#include "sim_state.h"
#include "symbol_list.h"

namespace {

const std::string kDiagnostic = std::string("host 268 0 s='") + multiInstanceDiagnostic + "'";

// Everything a normal-mode registration with the model extension does, in order.
std::vector<std::string> fullRegistration() {
    return {
        "fxp U32BitRegionCompliant 1",
        "host 113 2",
        "host 261 0",
        "host 91 -1 d=1",
        "host 70 -1 d=0",
        "host 71 -1 d=10",
        "host 90 17 i32=[8,16,32,32,32,64,32,32,32,0,2,32,1,0,2,64,0]",
        "host 294 0 s=''",
        "slmr DataDictionarySet ''",
        "slmr HasSignalLogging false",
        "host 174 2 i32=[0,0]",
        "slmr IsInlineParamsOn true",
        "host 244 0",
        "host 67 0 b=[1]",
        "host 68 0 s='FixedStepDiscrete'",
        "host 39 1",
        "host 69 0 d=0.001",
        "host 260 2",
        "slmr MaxFreqHz -1",
        "slmr AutoSolverStatusFlags 323",
        "slmr HasNonBuiltinLoggedState 0 ['',null]",
        "host 302 1",
        "slmr InitializeIOPortDataVectors 1 1",
        "entry inputs 1",
        "entry input-dims 0 width=1 dims=[1]",
        "host 106 0 i32=[0]",
        "host 327 0 s='' fill=7",
        "entry outputs 1",
        "entry output-dims 0 width=1 dims=[1]",
        "host 107 0 i32=[0]",
        "host 327 0 s='' fill=8",
        "host 141 0 b=[0]",
        "host 142 0 b=[0,0,0]",
        "host 158 0 b=[0]",
        "slmr OutputPortDrivenByNonCondExecChart 0 false",
        "slmr OutputPortDrivenByResetITVS 0 false",
        "slmr HasStatesModifiedInOutputUpdate false",
        "slmr HasDescExpFcnMdl false",
        "host 136 0 d=-inf",
        "host 137 0 d=inf",
        "host 138 0 d=-inf",
        "host 139 0 d=inf",
        "slmr RegisterSimStateChecksum 'Quillet'",
        "host 42 0 s=''",
        "host 246 2",
        "slmr LoggingSaveFormat 2",
        "host 323 1",
        "host 84 1",
        "host 143 0 b=[1]",
        "host 229 0",
        "host 197 0 b=[0]",
        kDiagnostic,
        "host 207 0 b=[0]",
        "host 217 0 b=[0]",
        "host 250 0 b=[0]",
        "host 296 0",
        "host 326 -1",
        "host 75 1 texts=['Quillet','Quillet']",
        "host 72 0 model='Quillet' count=40",
        "entry dwork 1",
        "host 132 0 fill=14",
        "entry dtype-size 14 " + std::to_string(sizeof(ModelInstance)),
        "slmr DataTypeOverrideSettings 0 0",
        "slmr RemoveDisableFunc false",
        "slmr RemoveResetFunc true",
        "host 299 0 s='8.8'",
        "host 252 0",
    };
}

std::vector<std::string> without(std::vector<std::string> events,
                                 const std::vector<std::string> &drop) {
    for (const auto &d : drop) std::erase(events, d);
    return events;
}

// The events of fullRegistration up to and including the first one that starts with prefix.
std::vector<std::string> upTo(const std::string &prefix,
                              std::vector<std::string> events = fullRegistration()) {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].rfind(prefix, 0) == 0) {
            events.resize(i + 1);
            return events;
        }
    }
    ADD_FAILURE() << "no event " << prefix;
    return events;
}

struct RegistrationTest : ::testing::Test {
    fake::Block block;
    RegistrationTest() {
        block.setExtension(true);
        block.portIdentifiers = {7, 8};
    }
    SimStruct *S() { return block.S(); }
};

TEST_F(RegistrationTest, NormalModeMakesEveryCallInOrder) {
    S()->sizeFlags = 0xFFFFFFFFu;
    mdlInitializeSizes(S());
    EXPECT_EQ(block.events, fullRegistration());
    EXPECT_EQ(ssGetErrorStatus(S()), nullptr);
    EXPECT_EQ(block.symbolListRecord, static_cast<const void *>(symbolList));

    EXPECT_EQ(S()->numSFcnParams, 0);
    EXPECT_EQ(S()->numContStates, 0);
    EXPECT_EQ(S()->numDiscStates, 0);
    EXPECT_EQ(S()->numSampleTimes, -1);
    EXPECT_EQ(S()->numRWork + S()->numIWork + S()->numPWork + S()->numModes, 0);
    EXPECT_EQ(S()->sfcnLevel, 2);
    EXPECT_EQ(S()->options, 0x60000022u);
    EXPECT_EQ(ssGetSizeFlagsField(S(), 11, 2), 2u);
    EXPECT_EQ(ssGetSizeFlagsField(S(), 17, 2), 1u);
    EXPECT_EQ(ssGetSimStateCompliance(S()), 3u);
    // Bits outside the three fields are left as they were.
    EXPECT_EQ(S()->sizeFlags | (3u << 11) | (3u << 17) | (15u << 19), 0xFFFFFFFFu);

    const SsPortInfo &in = S()->inputs[0];
    EXPECT_EQ(in.width, 1);
    EXPECT_EQ(in.numDims, 1);
    EXPECT_EQ(in.dims[0], 1);
    EXPECT_EQ(in.dataTypeId, SS_SINGLE);
    EXPECT_EQ(in.identifier, 7);
    EXPECT_EQ(in.directFeedThrough, 1);
    EXPECT_EQ(in.sampleTime, 0.001);
    EXPECT_EQ(in.offsetTime, 0.0);
    // Bits 0-4 cleared (bit 0, reuse field, frame field), bit 5 contiguous, bit 9 set.
    EXPECT_EQ(in.attributes, 0xFFFFFFFFu & ~0x1Fu);

    const SsPortInfo &out = S()->outputs[0];
    EXPECT_EQ(out.width, 1);
    EXPECT_EQ(out.dataTypeId, SS_SINGLE);
    EXPECT_EQ(out.identifier, 8);
    EXPECT_EQ(out.sampleTime, 0.001);
    EXPECT_EQ(out.offsetTime, 0.0);
    // Reuse and frame fields (bits 0-3) cleared, bits 8-9 = 2, bits 12 and 15 cleared.
    EXPECT_EQ(out.attributes, 0xFFFFFFFFu & ~0xFu & ~0x100u & ~0x1000u & ~0x8000u);

    ASSERT_EQ(S()->numDWork, 1);
    EXPECT_EQ(S()->dwork[0].dataTypeId, 14);
    EXPECT_EQ(S()->dwork[0].width, 1);
    EXPECT_EQ(block.dataTypeSizes.at(14), static_cast<int>(sizeof(ModelInstance)));
}

TEST_F(RegistrationTest, WithoutModelExtensionSkipsOnlyItsThreeCalls) {
    block.setExtension(false);
    mdlInitializeSizes(S());
    EXPECT_EQ(block.events, without(fullRegistration(),
                                    {"host 197 0 b=[0]", "host 207 0 b=[0]", "host 217 0 b=[0]"}));
}

TEST(RegistrationSizesOnly, CommandLineShapeDeclaresEverythingButHostAndTypes) {
    fake::Block block(SS_MODE_SIZES_ONLY, /*hostFunction=*/false, /*dworkEntry=*/false);
    SimStruct *S = block.S();
    mdlInitializeSizes(S);
    EXPECT_EQ(ssGetErrorStatus(S), nullptr);
    // No host call at all; the settings that are not host calls all stay.
    EXPECT_TRUE(block.operations().empty());
    std::vector<std::string> expected;
    for (const auto &e : fullRegistration()) {
        if (e.rfind("host ", 0) == 0 || e.rfind("entry dwork", 0) == 0 ||
            e.rfind("entry dtype", 0) == 0)
            continue;
        if (e == "slmr DataDictionarySet ''" || e == "slmr HasSignalLogging false" ||
            e == "slmr IsInlineParamsOn true")
            continue;  // part of the host's configuration table
        expected.push_back(e);
    }
    EXPECT_EQ(block.events, expected);

    ASSERT_EQ(S->numInputPorts, 1);
    ASSERT_EQ(S->numOutputPorts, 1);
    EXPECT_EQ(S->inputs[0].width, 1);
    EXPECT_EQ(S->outputs[0].width, 1);
    EXPECT_EQ(S->inputs[0].dataTypeId, -1) << "no port data types in mode 1";
    EXPECT_EQ(S->outputs[0].dataTypeId, -1);
    EXPECT_EQ(S->inputs[0].identifier, 0x5A5A) << "no port identifiers in mode 1";
    EXPECT_EQ(S->inputs[0].sampleTime, 0.001);
    EXPECT_EQ(S->outputs[0].sampleTime, 0.001);
    EXPECT_EQ(S->inputs[0].offsetTime, 0.0);
    EXPECT_EQ(S->numContStates + S->numDiscStates, 0);
    EXPECT_EQ(S->numRWork + S->numIWork + S->numPWork + S->numModes, 0);
    EXPECT_EQ(S->options, 0x60000022u);
    EXPECT_EQ(ssGetSimStateCompliance(S), 3u);
    EXPECT_EQ(S->numDWork, 0);
    ASSERT_EQ(block.checksums.size(), 1u);
}

TEST(RegistrationSizesOnly, WithHostFunctionSkipsPortIdentifiersAndSymbolList) {
    fake::Block block(SS_MODE_SIZES_ONLY, /*hostFunction=*/true, /*dworkEntry=*/true);
    mdlInitializeSizes(block.S());
    EXPECT_EQ(block.events,
              without(fullRegistration(), {"host 327 0 s='' fill=7", "host 327 0 s='' fill=8",
                                           "host 72 0 model='Quillet' count=40", "host 197 0 b=[0]",
                                           "host 207 0 b=[0]", "host 217 0 b=[0]"}));
    EXPECT_EQ(block.S()->inputs[0].dataTypeId, -1);
    EXPECT_EQ(block.S()->outputs[0].dataTypeId, -1);
    EXPECT_EQ(block.S()->numDWork, 1) << "the instance storage is registered in every mode";
}

// A refusal of a host call whose answer must be accepted ends registration right there.
class RefusedStop : public RegistrationTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedStop, NothingAfterTheRefusedCall) {
    const int op = GetParam();
    block.answers[op] = 0;
    mdlInitializeSizes(S());
    EXPECT_EQ(block.events, upTo("host " + std::to_string(op) + " "));
    // The block wrote no message of its own: the simulator recorded the reason.
    EXPECT_EQ(ssGetErrorStatus(S()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(ConfigurationTable, RefusedStop,
                         ::testing::Values(91, 70, 71, 90, 294, 174, 244, 67, 68, 39, 69));
INSTANTIATE_TEST_SUITE_P(ModelNamesAndSymbols, RefusedStop, ::testing::Values(75, 72));

TEST_F(RegistrationTest, RefusedHardwareSettingsRegistersNoPortAndNoSolver) {
    block.answers[90] = 0;
    mdlInitializeSizes(S());
    EXPECT_FALSE(block.called(68));
    EXPECT_FALSE(block.called(69));
    EXPECT_EQ(block.find("entry inputs"), -1);
    EXPECT_EQ(S()->numInputPorts, 0);
    EXPECT_EQ(S()->numOutputPorts, 0);
}

// A refusal of a host call whose answer is ignored changes nothing.
class RefusedIgnored : public RegistrationTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedIgnored, RegistrationCompletes) {
    block.answers[GetParam()] = 0;
    mdlInitializeSizes(S());
    EXPECT_EQ(block.events, fullRegistration());
}

INSTANTIATE_TEST_SUITE_P(All, RefusedIgnored,
                         ::testing::Values(113, 261, 260, 302, 106, 107, 327, 141, 142, 158, 136,
                                           137, 138, 139, 42, 246, 323, 84, 143, 229, 197, 268, 207,
                                           217, 250, 296, 326, 132, 299, 252));

TEST_F(RegistrationTest, InputIdentifierMinus10StopsBeforeFeedthroughAndOutput) {
    block.portIdentifiers = {SS_INVALID_DTYPE_ID};
    mdlInitializeSizes(S());
    EXPECT_EQ(block.events.back(), "host 327 0 s='' fill=-10");
    EXPECT_EQ(block.find("entry outputs"), -1);
    EXPECT_EQ(S()->inputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S()->inputs[0].identifier, 0x5A5A) << "-10 is not stored";
    EXPECT_EQ(S()->inputs[0].directFeedThrough, 0);
    EXPECT_EQ(S()->inputs[0].sampleTime, -1.0);
}

TEST_F(RegistrationTest, OutputIdentifierMinus10LeavesOutputWithoutSampleTime) {
    block.portIdentifiers = {7, SS_INVALID_DTYPE_ID};
    mdlInitializeSizes(S());
    EXPECT_EQ(block.events.back(), "host 327 0 s='' fill=-10");
    // Input fully registered.
    EXPECT_EQ(S()->inputs[0].identifier, 7);
    EXPECT_EQ(S()->inputs[0].directFeedThrough, 1);
    EXPECT_EQ(S()->inputs[0].sampleTime, 0.001);
    EXPECT_EQ(ssGetInputPortRequiredContiguous(S(), 0), 1);
    // Output: width and data type, no sample time, nothing after.
    EXPECT_EQ(S()->outputs[0].width, 1);
    EXPECT_EQ(S()->outputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S()->outputs[0].sampleTime, -1.0);
    EXPECT_TRUE(block.checksums.empty());
    EXPECT_EQ(S()->options, 0u);
}

struct EntryRefusal {
    const char *name;
    void (*refuse)(fake::Block &);
    std::string lastEvent;  // as the fake logs the refused call
};

void PrintTo(const EntryRefusal &r, std::ostream *os) { *os << r.name; }

class RefusedEntry : public RegistrationTest, public ::testing::WithParamInterface<EntryRefusal> {};

TEST_P(RefusedEntry, StopsAtTheEntry) {
    GetParam().refuse(block);
    mdlInitializeSizes(S());
    const std::string last = GetParam().lastEvent;
    auto expected = upTo(last.substr(0, last.find(' ', last.find(' ') + 1)));
    expected.back() = last;
    EXPECT_EQ(block.events, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, RefusedEntry,
    ::testing::Values(
        EntryRefusal{"InputPorts", [](fake::Block &b) { b.refuseInputPorts = true; },
                     "entry inputs 1 refused"},
        EntryRefusal{"InputDims", [](fake::Block &b) { b.refuseInputDims = true; },
                     "entry input-dims 0 width=1 dims=[1] refused"},
        EntryRefusal{"OutputPorts", [](fake::Block &b) { b.refuseOutputPorts = true; },
                     "entry outputs 1 refused"},
        EntryRefusal{"OutputDims", [](fake::Block &b) { b.refuseOutputDims = true; },
                     "entry output-dims 0 width=1 dims=[1] refused"},
        EntryRefusal{"DataTypeId", [](fake::Block &b) { b.dataTypeId = SS_INVALID_DTYPE_ID; },
                     "host 132 0 fill=-10"},
        EntryRefusal{"DataTypeSize", [](fake::Block &b) { b.refuseDataTypeSize = true; },
                     "entry dtype-size 14 " + std::to_string(sizeof(ModelInstance)) + " refused"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RegistrationTest, RefusedSymbolListRegistersNoDWorkAndNoOverrideSettings) {
    block.answers[72] = 0;
    mdlInitializeSizes(S());
    EXPECT_EQ(S()->numDWork, 0);
    EXPECT_EQ(block.find("entry dwork"), -1);
    EXPECT_EQ(block.find("slmr DataTypeOverrideSettings"), -1);
    EXPECT_EQ(block.find("slmr RemoveResetFunc"), -1);
    EXPECT_EQ(S()->options, 0x60000022u) << "made before the symbol list";
}

TEST_F(RegistrationTest, RefusedDWorkCountSkipsTheInstanceAndGoesOn) {
    block.refuseDWork = true;
    mdlInitializeSizes(S());
    EXPECT_EQ(block.events, [] {
        auto e = fullRegistration();
        std::erase_if(e, [](const std::string &s) {
            return s.rfind("entry dwork", 0) == 0 || s.rfind("host 132", 0) == 0 ||
                   s.rfind("entry dtype", 0) == 0;
        });
        e.insert(e.begin() + upTo("host 72").size(), "entry dwork 1 refused");
        return e;
    }());
}

TEST(RegistrationDWork, MissingDWorkEntrySkipsTheInstance) {
    fake::Block block(SS_MODE_NORMAL, true, /*dworkEntry=*/false);
    mdlInitializeSizes(block.S());
    EXPECT_FALSE(block.called(132));
    EXPECT_EQ(block.S()->numDWork, 0);
    EXPECT_EQ(block.events.back(), "host 252 0");
}

// The instance's data type comes only from the generic host function: without one no DWork is
// registered (none left at a default type too small for the instance) and registration goes
// on to its end.
TEST(RegistrationDWork, WithoutHostFunctionNoDWorkIsRegistered) {
    fake::Block block(SS_MODE_NORMAL, /*hostFunction=*/false, /*dworkEntry=*/true);
    mdlInitializeSizes(block.S());
    EXPECT_EQ(block.find("entry dwork"), -1);
    EXPECT_EQ(block.S()->numDWork, 0);
    EXPECT_TRUE(block.dataTypeSizes.empty());
    EXPECT_EQ(block.events.back(), "slmr RemoveResetFunc true");
}

TEST(RegistrationChecksum, FourWordsAndModelNameInEveryMode) {
    for (int mode : {SS_MODE_NORMAL, SS_MODE_SIZES_ONLY, SS_MODE_SUBMODES}) {
        for (bool host : {true, false}) {
            fake::Block block(mode, host, true);
            mdlInitializeSizes(block.S());
            ASSERT_EQ(block.checksums.size(), 1u) << "mode " << mode << " host " << host;
            EXPECT_EQ(block.checksums[0].modelName, "Quillet");
            EXPECT_EQ(block.checksums[0].words,
                      std::vector<uint32_t>(simStateChecksum, simStateChecksum + 4));
            // Registered right after the compliance was set: the events before it include the
            // port work and the four limit calls, the ones after it start with host call 42.
            const int at = block.find("slmr RegisterSimStateChecksum");
            ASSERT_GT(at, 0);
            EXPECT_EQ(block.events[at - 1],
                      host ? "host 139 0 d=inf" : "slmr HasDescExpFcnMdl false");
        }
    }
}

TEST(WorkWidths, CallsInOrderAndStopsOnRefusedList) {
    fake::Block block;
    mdlSetWorkWidths(block.S());
    EXPECT_EQ(block.events, (std::vector<std::string>{"host 148 1", "host 74 0 texts=['']",
                                                      "host 73 0 texts=['']"}));
    fake::Block refusing;
    refusing.answers[74] = 0;
    mdlSetWorkWidths(refusing.S());
    EXPECT_EQ(refusing.events, (std::vector<std::string>{"host 148 1", "host 74 0 texts=['']"}));
    refusing.events.clear();
    refusing.answers = {{148, 0}};
    mdlSetWorkWidths(refusing.S());
    EXPECT_EQ(refusing.events.size(), 3u) << "the answer of 148 is ignored";
}

TEST(WorkWidths, NothingWithoutHostFunction) {
    fake::Block block(SS_MODE_NORMAL, /*hostFunction=*/false);
    mdlSetWorkWidths(block.S());
    EXPECT_TRUE(block.events.empty());
    EXPECT_EQ(ssGetErrorStatus(block.S()), nullptr);
}

}  // namespace
