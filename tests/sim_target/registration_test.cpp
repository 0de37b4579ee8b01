// mdlInitializeSizes and mdlSetWorkWidths on a block of the host stand-in: the order of every
// call (the host's trace), each stop, and what the block has declared when it stops or
// completes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "generic_ops.h"
#include "host_harness.h"
#include "model_instance.h"
#include "registration.h"
#include "sim_state.h"
#include "symbol_list.h"

namespace {

using simtest::HostBlock;

// How the host's trace begins a generic host call: its number and name.
std::string hostPrefix(int op) {
    // The operation's name and the comma close the prefix, so a search for operation 13 cannot
    // match 132.
    return "generic(op=" + std::to_string(op) + " " + hostOperationName(op) + ",";
}

// One generic host call as the host's trace shows it.
std::string host(int op, int intArg, const std::string &data = "null", int answer = 1) {
    // The answer comes last in the line; tests that refuse a call turn a line into its refused
    // form by overwriting that final character.
    return hostPrefix(op) + " int=" + std::to_string(intArg) + ", data=" + data + ") -> " +
           std::to_string(answer);
}

// The diagnostic's trace line shows only its start; the whole text is checked on its own.
const std::string kDiagnosticStart =
    "generic(op=268 HOST_OP_MULTI_INSTANCE_DIAGNOSTIC, int=0, data=\"<diag_root>";
// Appears in two expected lines: as the id handed out by host call 132 and as the id whose size is
// then set.
const std::string kDWorkType = "100";  // the first data type the host hands out
const std::string kTypeSize =
    "ssSetDataTypeSize(id=100, size=" + std::to_string(sizeof(ModelInstance)) + ") -> 1";

// Everything a normal-mode registration with the model extension does, in order.
std::vector<std::string> fullRegistration() {
    // The other expected sequences are mostly derived from this list by cutting, dropping or
    // rewriting entries, so a call added to registration or moved within it is entered here once.
    // The identifiers 7 and 8 in the two 327 lines are those the fixture supplies.
    return {
        "ssFxpSetU32BitRegionCompliant(1)",
        host(113, 2),
        host(261, 0),
        host(91, -1, "1"),
        host(70, -1, "0"),
        host(71, -1, "10"),
        host(90, 17, "[8, 16, 32, 32, 32, 64, 32, 32, 32, 0, 2, 32, 1, 0, 2, 64, 0]"),
        host(294, 0, "\"\""),
        "slmrSetDataDictionarySet(\"\")",
        "slmrSetHasSignalLogging(0)",
        host(174, 2, "bytes 00 00 00 00 00 00 00 00"),
        "slmrSetIsInlineParamsOn(1)",
        host(244, 0),
        host(67, 0, "bytes 01"),
        host(68, 0, "\"FixedStepDiscrete\""),
        host(39, 1),
        host(69, 0, "0.001"),
        host(260, 2),
        "slmrSetModelRefMaxFreqHz(-1)",
        "slmrSetModelRefAutoSolverStatusFlags(323)",
        "slmrSetHasNonBuiltinLoggedState(0, \"\")",
        host(302, 1),
        "slmrInitializeIOPortDataVectors(1, 1)",
        "ssSetNumInputPorts(1) -> 1",
        "ssSetInputPortDimensionInfo(port=0, width=1, dims=[1]) -> 1",
        host(106, 0, "0"),
        host(327, 0, "{name=\"\", id=7}"),
        "ssSetNumOutputPorts(1) -> 1",
        "ssSetOutputPortDimensionInfo(port=0, width=1, dims=[1]) -> 1",
        host(107, 0, "0"),
        host(327, 0, "{name=\"\", id=8}"),
        host(141, 0, "bytes 00"),
        host(142, 0, "bytes 00 00 00"),
        host(158, 0, "bytes 00"),
        "slmrModelRefSetOutputPortDrivenByNonCondExecChart(0, 0)",
        "slmrModelRefSetOutputPortDrivenByResetITVS(0, 0)",
        "slmrModelRefSetHasStatesModifiedInOutputUpdate(0)",
        "slmrModelRefSetHasDescExpFcnMdl(0)",
        host(136, 0, "-inf"),
        host(137, 0, "inf"),
        host(138, 0, "-inf"),
        host(139, 0, "inf"),
        "slmrModelRefRegisterSimStateChecksum(\"Quillet\", 0x9e3779b9, 0x0a1c2016, 0x51d0f00d, "
        "0x3c6ef372)",
        host(42, 0, "\"\""),
        host(246, 2),
        "slmrSetModelRefLoggingSaveFormat(2)",
        host(323, 1),
        host(84, 1),
        host(143, 0, "bytes 01"),
        host(229, 0),
        host(197, 0, "bytes 00"),
        kDiagnosticStart,
        host(207, 0, "bytes 00"),
        host(217, 0, "bytes 00"),
        host(250, 0, "bytes 00"),
        host(296, 0),
        host(326, -1),
        host(75, 1, "[\"Quillet\", \"Quillet\"]"),
        host(72, 0, "{model=\"Quillet\", count=40}"),
        "ssSetNumDWork(1) -> 1",
        host(132, 0, "&" + kDWorkType),
        kTypeSize,
        "slmrSetDataTypeOverrideSettings(0, 0)",
        "slmrSetRemoveDisableFunc(0)",
        "slmrSetRemoveResetFunc(1)",
        host(299, 0, "\"8.8\""),
        host(252, 0),
    };
}

// The events equal the expected ones; the diagnostic's line by its start.
void expectEvents(const std::vector<std::string> &actual,
                  const std::vector<std::string> &expected) {
    // The sizes must match before the loop indexes both vectors. A fatal failure here leaves only
    // this helper; the calling test goes on with its next check.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (size_t i = 0; i < actual.size(); ++i) {
        // rfind with position 0 tests for a prefix. Only the constant itself selects this branch,
        // so an expected list has to carry that entry unchanged.
        if (expected[i] == kDiagnosticStart)
            EXPECT_EQ(actual[i].rfind(kDiagnosticStart, 0), 0u)
                << "event " << i << ": " << actual[i];
        else
            EXPECT_EQ(actual[i], expected[i]) << "event " << i;
    }
}

std::vector<std::string> without(std::vector<std::string> events,
                                 const std::vector<std::string> &drop) {
    // Removes each event equal to an entry of drop; an entry that matches nothing has no effect,
    // so the strings must be spelled exactly as in the list.
    for (const auto &d : drop) std::erase(events, d);
    return events;
}

// The events of fullRegistration up to and including the first one that starts with prefix.
std::vector<std::string> upTo(const std::string &prefix,
                              std::vector<std::string> events = fullRegistration()) {
    // The matching event is kept: the prefix of host call 91, the fourth event, returns four
    // events.
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].rfind(prefix, 0) == 0) {
            events.resize(i + 1);
            return events;
        }
    }
    // An unknown prefix fails the test and returns the list uncut.
    ADD_FAILURE() << "no event " << prefix;
    return events;
}

// The block is prepared before any test body runs; tests that need other identifiers fill them
// again before they call registration.
struct RegistrationTest : ::testing::Test {
    HostBlock block;
    RegistrationTest() {
        // Given out in the order of the requests: the input port asks first and gets 7, the output
        // port gets 8.
        block.fillPortIdentifiers({7, 8});
        // The records need known contents beforehand: the tests expect untouched attribute bits to
        // be still set, and an identifier that was not stored to be still 0x5A5A.
        block.presetPortRecords();
    }
    SimStruct *S() { return block.S(); }
};

TEST_F(RegistrationTest, NormalModeMakesEveryCallInOrder) {
    // The trace shows only the list's model name and count, so the pointer itself is captured by
    // scripting the call. The script returns 1, because a refusal would end registration here.
    const SymbolEntry *handedOver = nullptr;
    block.generic().script(72, [&handedOver](SimStruct *, int, void *data) {
        handedOver = static_cast<const HostSymbolListRecord *>(data)->symbols;
        return 1;
    });
    // Starting from all ones makes every bit that registration clears visible in the checks below.
    S()->sizeFlags = 0xFFFFFFFFu;
    mdlInitializeSizes(S());
    expectEvents(block.events(), fullRegistration());
    EXPECT_EQ(ssGetErrorStatus(S()), nullptr);
    EXPECT_EQ(handedOver, symbolList) << "the list itself, by address";
    // expectEvents compared only the start of this text; here it is compared whole.
    EXPECT_EQ(block.generic().diagnosticXml(), std::optional<std::string>(multiInstanceDiagnostic));

    EXPECT_EQ(S()->numSFcnParams, 0);
    EXPECT_EQ(S()->numContStates, 0);
    EXPECT_EQ(S()->numDiscStates, 0);
    EXPECT_EQ(S()->numSampleTimes, -1);
    EXPECT_EQ(S()->numRWork + S()->numIWork + S()->numPWork + S()->numModes, 0);
    EXPECT_EQ(S()->sfcnLevel, 2);
    EXPECT_EQ(S()->options, 0x60000022u);
    // A two-bit field at bit 11. It held 3 before the call, so reading 2 shows that bit 11 was
    // cleared and bit 12 left set; in the field at bit 17 it is the upper bit that goes.
    EXPECT_EQ(ssGetSizeFlagsField(S(), 11, 2), 2u);
    EXPECT_EQ(ssGetSizeFlagsField(S(), 17, 2), 1u);
    // The compliance occupies four bits from bit 19 and held 15 beforehand.
    EXPECT_EQ(ssGetSimStateCompliance(S()), 3u);
    // Bits outside the three fields are left as they were.
    EXPECT_EQ(S()->sizeFlags | (3u << 11) | (3u << 17) | (15u << 19), 0xFFFFFFFFu);

    // The attribute word starts as 0xFFFFFFFF and ends as 0xFFFFFFE0, with only the five lowest
    // bits cleared.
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

    // The cleared bits add up to 0x910F, which leaves 0xFFFF6EF0. Clearing bit 8 while bit 9 stays
    // set is what gives the field at bits 8-9 its value 2.
    const SsPortInfo &out = S()->outputs[0];
    EXPECT_EQ(out.width, 1);
    EXPECT_EQ(out.dataTypeId, SS_SINGLE);
    EXPECT_EQ(out.identifier, 8);
    EXPECT_EQ(out.sampleTime, 0.001);
    EXPECT_EQ(out.offsetTime, 0.0);
    // Reuse and frame fields (bits 0-3) cleared, bits 8-9 = 2, bits 12 and 15 cleared.
    EXPECT_EQ(out.attributes, 0xFFFFFFFFu & ~0xFu & ~0x100u & ~0x1000u & ~0x8000u);

    // Fatal, because the following lines index the first entry.
    ASSERT_EQ(S()->numDWork, 1);
    EXPECT_EQ(S()->dwork[0].dataTypeId, 100);
    EXPECT_EQ(S()->dwork[0].width, 1);
    // With a width of 1, one element of this type has to hold the whole instance, so the type's
    // size must be exactly that of ModelInstance.
    EXPECT_EQ(block.host().dataTypes().sizeOf(100), sizeof(ModelInstance));
}

TEST_F(RegistrationTest, WithoutModelExtensionSkipsOnlyItsThreeCalls) {
    // The dropped calls are 197, 207 and 217. They lie apart in the sequence, so the comparison
    // also proves that the calls between them still happen.
    block.setExtension(false);
    mdlInitializeSizes(S());
    expectEvents(block.events(),
                 without(fullRegistration(), {host(197, 0, "bytes 00"), host(207, 0, "bytes 00"),
                                              host(217, 0, "bytes 00")}));
}

// With neither a host function nor a DWork entry, what remains is what registration does through
// the setters and port entries alone.
TEST(RegistrationSizesOnly, CommandLineShapeDeclaresEverythingButHostAndTypes) {
    HostBlock block(SS_MODE_SIZES_ONLY, /*genericFcn=*/false, /*dworkEntry=*/false);
    SimStruct *S = block.S();
    mdlInitializeSizes(S);
    EXPECT_EQ(ssGetErrorStatus(S), nullptr);
    // No host call at all; the settings that are not host calls all stay.
    EXPECT_TRUE(block.generic().calls().empty());
    // Built by filtering the full list, so the order of the remaining calls is still checked.
    std::vector<std::string> expected;
    for (const auto &e : fullRegistration()) {
        // The generic calls go for lack of a host function. The data type's size goes with them,
        // since its id would have come from host call 132.
        if (e.rfind("generic(", 0) == 0 || e.rfind("ssSetNumDWork", 0) == 0 ||
            e.rfind("ssSetDataTypeSize", 0) == 0)
            continue;
        // These are plain setters, yet they are skipped too, so filtering on the "generic(" prefix
        // alone would leave three events too many.
        if (e == "slmrSetDataDictionarySet(\"\")" || e == "slmrSetHasSignalLogging(0)" ||
            e == "slmrSetIsInlineParamsOn(1)")
            continue;  // part of the host's configuration table
        expected.push_back(e);
    }
    expectEvents(block.events(), expected);

    // Fatal, because the port records are indexed below.
    ASSERT_EQ(S->numInputPorts, 1);
    ASSERT_EQ(S->numOutputPorts, 1);
    EXPECT_EQ(S->inputs[0].width, 1);
    EXPECT_EQ(S->outputs[0].width, 1);
    EXPECT_EQ(S->inputs[0].dataTypeId, SS_DYNAMICALLY_TYPED) << "no port data types in mode 1";
    EXPECT_EQ(S->outputs[0].dataTypeId, SS_DYNAMICALLY_TYPED);
    EXPECT_EQ(S->inputs[0].identifier, 0) << "no port identifiers in mode 1";
    EXPECT_EQ(S->inputs[0].sampleTime, 0.001);
    EXPECT_EQ(S->outputs[0].sampleTime, 0.001);
    EXPECT_EQ(S->inputs[0].offsetTime, 0.0);
    EXPECT_EQ(S->numContStates + S->numDiscStates, 0);
    EXPECT_EQ(S->numRWork + S->numIWork + S->numPWork + S->numModes, 0);
    EXPECT_EQ(S->options, 0x60000022u);
    EXPECT_EQ(ssGetSimStateCompliance(S), 3u);
    EXPECT_EQ(S->numDWork, 0);
    // The checksum needs no host function, so it is registered even in this shape.
    EXPECT_EQ(block.host().setters().countOf("slmrModelRefRegisterSimStateChecksum"), 1u);
}

// Tells the mode's effect apart from that of a missing host function: with the function present,
// sizes-only mode drops just three calls and leaves the port data types unset.
TEST(RegistrationSizesOnly, WithHostFunctionSkipsPortIdentifiersAndSymbolList) {
    HostBlock block(SS_MODE_SIZES_ONLY, /*genericFcn=*/true, /*dworkEntry=*/true);
    mdlInitializeSizes(block.S());
    expectEvents(block.events(),
                 without(fullRegistration(),
                         {host(327, 0, "{name=\"\", id=7}"), host(327, 0, "{name=\"\", id=8}"),
                          host(72, 0, "{model=\"Quillet\", count=40}")}));
    EXPECT_EQ(block.S()->inputs[0].dataTypeId, SS_DYNAMICALLY_TYPED);
    EXPECT_EQ(block.S()->outputs[0].dataTypeId, SS_DYNAMICALLY_TYPED);
    EXPECT_EQ(block.S()->numDWork, 1) << "the instance storage is registered in every mode";
}

// A refusal of a host call whose answer must be accepted ends registration right there.
class RefusedStop : public RegistrationTest, public ::testing::WithParamInterface<int> {};

// Runs once for each operation listed in the instantiations below, on a fresh block each time.
TEST_P(RefusedStop, NothingAfterTheRefusedCall) {
    const int op = GetParam();
    block.generic().refuse(op);
    mdlInitializeSizes(S());
    // The refused call is still traced, so the expected list ends with it, not before it.
    std::vector<std::string> expected = upTo(hostPrefix(op));
    // Only the answer changes: "... -> 1" becomes "... -> 0".
    expected.back().back() = '0';  // the refused call answered 0
    expectEvents(block.events(), expected);
    // The block wrote no message of its own: the simulator recorded the reason.
    EXPECT_EQ(ssGetErrorStatus(S()), nullptr);
}

// An operation listed here must occur in fullRegistration, or upTo reports a failure.
INSTANTIATE_TEST_SUITE_P(ConfigurationTable, RefusedStop,
                         ::testing::Values(91, 70, 71, 90, 294, 174, 244, 67, 68, 39, 69));
INSTANTIATE_TEST_SUITE_P(ModelNamesAndSymbols, RefusedStop, ::testing::Values(75, 72));

// Host call 90 comes before the solver calls 68 and 69 and before the port entries, so refusing it
// must leave all of these undone.
TEST_F(RegistrationTest, RefusedHardwareSettingsRegistersNoPortAndNoSolver) {
    block.generic().refuse(90);
    mdlInitializeSizes(S());
    EXPECT_FALSE(block.called(68));
    EXPECT_FALSE(block.called(69));
    EXPECT_EQ(block.find("ssSetNumInputPorts"), -1);
    EXPECT_EQ(S()->numInputPorts, 0);
    EXPECT_EQ(S()->numOutputPorts, 0);
}

// An answer of 0 to a host call whose answer is ignored changes nothing but that answer (the
// host still fills what the call asks for).
class RefusedIgnored : public RegistrationTest, public ::testing::WithParamInterface<int> {};

// The counterpart of RefusedStop: the sequence keeps its full length and only the lines of the
// chosen operation differ.
TEST_P(RefusedIgnored, RegistrationCompletes) {
    const int op = GetParam();
    // Sets just the return value, whereas refuse is used for the calls that must stop
    // registration.
    block.generic().answer(op, 0);
    mdlInitializeSizes(S());
    std::vector<std::string> expected = fullRegistration();
    const std::string prefix = hostPrefix(op);
    // Goes through the whole list, because an operation can occur more than once: 327 is called
    // for each of the two ports.
    for (std::string &e : expected) {
        if (e.rfind(prefix, 0) != 0) continue;
        // Both lines are replaced whole, since the identifier in the data changes along with the
        // answer. The diagnostic's entry is left alone: it is a prefix without an answer, and
        // overwriting its last character would break the match.
        if (op == 327)
            e = host(327, 0, "{name=\"\", id=1}", 0);  // the host's own identifier, not 7 or 8
        else if (e != kDiagnosticStart)
            e.back() = '0';
    }
    expectEvents(block.events(), expected);
}

INSTANTIATE_TEST_SUITE_P(All, RefusedIgnored,
                         ::testing::Values(113, 261, 260, 302, 106, 107, 327, 141, 142, 158, 136,
                                           137, 138, 139, 42, 246, 323, 84, 143, 229, 197, 268, 207,
                                           217, 250, 296, 326, 132, 299, 252));

// The call itself is answered 1; it is the value -10 it delivers that ends registration.
TEST_F(RegistrationTest, InputIdentifierMinus10StopsBeforeFeedthroughAndOutput) {
    block.fillPortIdentifiers({SS_INVALID_DTYPE_ID});
    mdlInitializeSizes(S());
    // The last event is the request that delivered -10, so nothing was called after it.
    EXPECT_EQ(block.events().back(), host(327, 0, "{name=\"\", id=-10}"));
    EXPECT_EQ(block.find("ssSetNumOutputPorts"), -1);
    EXPECT_EQ(S()->inputs[0].dataTypeId, SS_SINGLE);
    // 0x5A5A is the value the record held before registration. The data type was set earlier and
    // stays; the feedthrough and sample time come later and keep their initial values.
    EXPECT_EQ(S()->inputs[0].identifier, 0x5A5A) << "-10 is not stored";
    EXPECT_EQ(S()->inputs[0].directFeedThrough, 0);
    EXPECT_EQ(S()->inputs[0].sampleTime, -1.0);
}

// The first request gets 7 and the second -10, so the stop falls in the output port's part, with
// the input complete.
TEST_F(RegistrationTest, OutputIdentifierMinus10LeavesOutputWithoutSampleTime) {
    block.fillPortIdentifiers({7, SS_INVALID_DTYPE_ID});
    mdlInitializeSizes(S());
    EXPECT_EQ(block.events().back(), host(327, 0, "{name=\"\", id=-10}"));
    // Input fully registered.
    EXPECT_EQ(S()->inputs[0].identifier, 7);
    EXPECT_EQ(S()->inputs[0].directFeedThrough, 1);
    EXPECT_EQ(S()->inputs[0].sampleTime, 0.001);
    EXPECT_EQ(ssGetInputPortRequiredContiguous(S(), 0), 1);
    // Output: width and data type, no sample time, nothing after.
    EXPECT_EQ(S()->outputs[0].width, 1);
    EXPECT_EQ(S()->outputs[0].dataTypeId, SS_SINGLE);
    EXPECT_EQ(S()->outputs[0].sampleTime, -1.0);
    // The checksum and the options come after the ports and are therefore never reached.
    EXPECT_EQ(block.host().setters().countOf("slmrModelRefRegisterSimStateChecksum"), 0u);
    EXPECT_EQ(S()->options, 0u);
}

// One way to make a call fail, paired with the trace line that must come last.
struct EntryRefusal {
    // Used both in failure messages and as the suffix of the generated test name, so it may hold
    // only letters, digits and underscores.
    const char *name;
    // A plain function pointer: the lambdas in the table convert to it only as long as they
    // capture nothing.
    void (*refuse)(HostBlock &);
    std::string lastEvent;  // the refused call as the host traces it
};

// GoogleTest finds this overload through the argument's type and prints the name instead of the
// object's bytes.
void PrintTo(const EntryRefusal &r, std::ostream *os) { *os << r.name; }

class RefusedEntry : public RegistrationTest, public ::testing::WithParamInterface<EntryRefusal> {};

TEST_P(RefusedEntry, StopsAtTheEntry) {
    GetParam().refuse(block);
    mdlInitializeSizes(S());
    // The search key must stop before the parts that differ from the full list.
    // "ssSetNumInputPorts(1) -> 0" is cut at the parenthesis to "ssSetNumInputPorts"; a generic
    // call is cut at its first comma, which keeps its number and name.
    const std::string last = GetParam().lastEvent;
    // A generic call by its operation number, an entry by its name.
    auto expected = upTo(last.substr(0, last.find(last.rfind("generic(", 0) == 0 ? ',' : '(')));
    // The whole line is replaced, not just the answer: in the DataTypeId case the data changes to
    // "&-10" while the answer stays 1.
    expected.back() = last;
    expectEvents(block.events(), expected);
}

// Five cases have an entry return 0; DataTypeId instead has an accepted host call deliver the
// invalid id.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefusedEntry,
    ::testing::Values(
        EntryRefusal{"InputPorts",
                     [](HostBlock &b) { b.host().entryScript().setNumInputPorts = 0; },
                     "ssSetNumInputPorts(1) -> 0"},
        EntryRefusal{"InputDims",
                     [](HostBlock &b) { b.host().entryScript().setInputPortDimensionInfo = 0; },
                     "ssSetInputPortDimensionInfo(port=0, width=1, dims=[1]) -> 0"},
        EntryRefusal{"OutputPorts",
                     [](HostBlock &b) { b.host().entryScript().setNumOutputPorts = 0; },
                     "ssSetNumOutputPorts(1) -> 0"},
        EntryRefusal{"OutputDims",
                     [](HostBlock &b) { b.host().entryScript().setOutputPortDimensionInfo = 0; },
                     "ssSetOutputPortDimensionInfo(port=0, width=1, dims=[1]) -> 0"},
        EntryRefusal{"DataTypeId", [](HostBlock &b) { b.fillDataTypeId(SS_INVALID_DTYPE_ID); },
                     host(132, 0, "&-10")},
        EntryRefusal{
            "DataTypeSize", [](HostBlock &b) { b.host().entryScript().setDataTypeSize = 0; },
            "ssSetDataTypeSize(id=100, size=" + std::to_string(sizeof(ModelInstance)) + ") -> 0"}),
    [](const auto &info) { return std::string(info.param.name); });

// Shows what a stop at host call 72 leaves behind: settings made earlier remain, and nothing that
// follows the list is declared.
TEST_F(RegistrationTest, RefusedSymbolListRegistersNoDWorkAndNoOverrideSettings) {
    block.generic().refuse(72);
    mdlInitializeSizes(S());
    EXPECT_EQ(S()->numDWork, 0);
    EXPECT_EQ(block.find("ssSetNumDWork"), -1);
    EXPECT_EQ(block.find("slmrSetDataTypeOverrideSettings"), -1);
    EXPECT_EQ(block.find("slmrSetRemoveResetFunc"), -1);
    EXPECT_EQ(S()->options, 0x60000022u) << "made before the symbol list";
}

// Unlike the refused entries above, this one does not end registration: only the two calls that
// describe the instance's type are skipped.
TEST_F(RegistrationTest, RefusedDWorkCountSkipsTheInstanceAndGoesOn) {
    block.host().entryScript().setNumDWork = 0;
    mdlInitializeSizes(S());
    expectEvents(block.events(), [] {
        auto e = fullRegistration();
        // Takes out the accepted count call together with the type request and the size call that
        // depend on it.
        std::erase_if(e, [](const std::string &s) {
            return s.rfind("ssSetNumDWork", 0) == 0 || s.rfind(hostPrefix(132), 0) == 0 ||
                   s.rfind("ssSetDataTypeSize", 0) == 0;
        });
        // The refused line goes directly behind host call 72. The erased events all came after
        // that call, so the position counted in the full list is still right here.
        e.insert(e.begin() + static_cast<long>(upTo(hostPrefix(72)).size()),
                 "ssSetNumDWork(1) -> 0");
        return e;
    }());
}

// The host function is present here, so the missing entry alone must keep host call 132 from being
// made; call 252 still closes the sequence.
TEST(RegistrationDWork, MissingDWorkEntrySkipsTheInstance) {
    HostBlock block(SS_MODE_NORMAL, true, /*dworkEntry=*/false);
    mdlInitializeSizes(block.S());
    EXPECT_FALSE(block.called(132));
    EXPECT_EQ(block.S()->numDWork, 0);
    EXPECT_EQ(block.events().back(), host(252, 0));
}

// The instance's data type comes only from the generic host function: without one no DWork is
// registered (none left at a default type too small for the instance) and registration goes
// on to its end.
TEST(RegistrationDWork, WithoutHostFunctionNoDWorkIsRegistered) {
    // The entry exists this time, and it is the missing host function that prevents the DWork. The
    // last event differs too, because the closing calls 299 and 252 are generic ones.
    HostBlock block(SS_MODE_NORMAL, /*genericFcn=*/false, /*dworkEntry=*/true);
    mdlInitializeSizes(block.S());
    EXPECT_EQ(block.find("ssSetNumDWork"), -1);
    EXPECT_EQ(block.S()->numDWork, 0);
    EXPECT_EQ(block.find("ssSetDataTypeSize"), -1);
    EXPECT_EQ(block.events().back(), "slmrSetRemoveResetFunc(1)");
}

TEST(RegistrationChecksum, FourWordsAndModelNameInEveryMode) {
    for (int mode : {SS_MODE_NORMAL, SS_MODE_SIZES_ONLY, SS_MODE_SUBMODES}) {
        // Each mode is tried with and without the host function, six blocks in all, as the
        // checksum must depend on neither.
        for (bool withHost : {true, false}) {
            HostBlock block(mode, withHost, true);
            mdlInitializeSizes(block.S());
            const auto &setters = block.host().setters();
            // Fatal, because the recorded call is dereferenced below.
            ASSERT_EQ(setters.countOf("slmrModelRefRegisterSimStateChecksum"), 1u)
                << "mode " << mode << " host " << withHost;
            const auto checksum = setters.last("slmrModelRefRegisterSimStateChecksum");
            EXPECT_EQ(checksum->texts, std::vector<std::string>{"Quillet"});
            // The expected words come from simStateChecksum itself; the literal values are checked
            // by the trace line in fullRegistration.
            EXPECT_EQ(checksum->words,
                      std::vector<uint32_t>(simStateChecksum, simStateChecksum + 4));
            // Registered right after the compliance was set: the events before it include the
            // port work and the four limit calls, the ones after it start with host call 42.
            const int at = block.find("slmrModelRefRegisterSimStateChecksum");
            // find returns -1 when the event is missing, and index 0 would have no predecessor to
            // look at.
            ASSERT_GT(at, 0);
            // Without a host function the four limit calls 136 to 139 do not happen, so the setter
            // made before them is the predecessor.
            EXPECT_EQ(block.events()[static_cast<size_t>(at - 1)],
                      withHost ? host(139, 0, "inf") : "slmrModelRefSetHasDescExpFcnMdl(0)");
        }
    }
}

// The order is 148, 74, 73. The answer of 148 does not matter, while a refused 74 prevents 73.
TEST(WorkWidths, CallsInOrderAndStopsOnRefusedList) {
    HostBlock block;
    mdlSetWorkWidths(block.S());
    EXPECT_EQ(block.events(), (std::vector<std::string>{host(148, 1), host(74, 0, "[\"\"]"),
                                                        host(73, 0, "[\"\"]")}));
    HostBlock refusing;
    refusing.generic().refuse(74);
    mdlSetWorkWidths(refusing.S());
    EXPECT_EQ(refusing.events(),
              (std::vector<std::string>{host(148, 1), host(74, 0, "[\"\"]", 0)}));
    // Both resets are needed: old events would be counted again, and the earlier refusal of 74
    // would end the sequence after two calls instead of three.
    refusing.clearEvents();
    refusing.generic().clearScript();
    refusing.generic().refuse(148);
    mdlSetWorkWidths(refusing.S());
    EXPECT_EQ(refusing.events().size(), 3u) << "the answer of 148 is ignored";
}

// All three calls go through the generic host function; without one the function does nothing and
// reports no error.
TEST(WorkWidths, NothingWithoutHostFunction) {
    HostBlock block(SS_MODE_NORMAL, /*genericFcn=*/false);
    mdlSetWorkWidths(block.S());
    EXPECT_TRUE(block.events().empty());
    EXPECT_EQ(ssGetErrorStatus(block.S()), nullptr);
}

}  // namespace
