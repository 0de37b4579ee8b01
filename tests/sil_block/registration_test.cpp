// Registration of the SIL block (mdlInitializeSizes) against scripted host answers: the
// release check, the generic host calls in their order with their data, the refusals that
// stop the set-up, and the registered shape of the block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_functions.h"
#include "host/xil/xil_host.h"
#include "sil_test_support.h"

namespace {

using siltest::loadSilBlock;

// The release SetUp lets the host query answer, so registration passes the check by default. Both
// messages below spell out the same release inside their literals, and the tests compare them
// whole, so a new release must be changed in all three places.
constexpr const char *kRelease = "6.11 (R2016b)_12";
constexpr const char *kQueryFailed =
    "Failed to determine the installed In-the-Loop version for comparison against the "
    "In-the-Loop s-function version (release 6.11 (R2016b)_12). To avoid this error, remove the "
    "In-the-Loop s-function from your host search path (e.g. delete it or move to a clean "
    "working directory).";
// Unlike the message above, this one ends without a full stop. The comparison is exact, so adding
// one would fail the mismatch cases.
constexpr const char *kIncompatible =
    "The In-the-Loop s-function is incompatible with the installed In-the-Loop version (see the "
    "installed In-the-Loop release); it was generated for release 6.11 (R2016b)_12. To avoid "
    "this error, remove the In-the-Loop s-function from your host search path (e.g. delete it or "
    "move to a clean working directory)";

// The generic host calls of a complete registration: operation and integer argument.
struct Row {
    int operation;
    // Compared only by the call-order test; the refusal tests look at the operation alone.
    int intArg;
};
// The tests count these rows from 1, so row n is kAllRows[n - 1]: row 3 is {91, -1} and row 14 is
// {260, 2}. Operation 327 stands twice, as rows 16 and 18, so an operation number alone does not
// always name one row. Inserting a row shifts the row numbers and prefix lengths used in the tests
// below.
const std::vector<Row> kAllRows = {
    {122, 1}, {113, 2}, {91, -1}, {70, -1}, {71, -1}, {90, 17}, {174, 2}, {244, 0}, {68, 0},
    {69, 0},  {67, 2},  {39, 1},  {294, 0}, {260, 2}, {106, 0}, {327, 0}, {107, 0}, {327, 0},
    {142, 0}, {136, 0}, {137, 0}, {138, 0}, {139, 0}, {246, 2}, {229, 0}, {296, 0}, {326, -1},
    {323, 1}, {42, 0},  {158, 0}, {143, 0}, {252, 0}, {84, 1},  {75, 1}};

// Reduces rows to their operation numbers, the form in which generic().operations() gives the
// calls made, so that a prefix of the table can be compared with a registration that stopped
// early.
std::vector<int> operationsOf(const std::vector<Row> &rows) {
    std::vector<int> ops;
    for (const Row &r : rows) ops.push_back(r.operation);
    return ops;
}

// What the release query answers in a test.
enum class Answer { Text, Empty, NotText, Raise };

// Scripts the host's release query around each test. The query is looked up by name when
// registerBlock() runs, not when the block is loaded, so a test may change the answer at any time
// before it registers.
class Registration : public ::testing::Test {
protected:
    // Runs after the fixture's block member has been loaded, which is early enough because the
    // release is first asked for during registration.
    void SetUp() override { answerRelease(Answer::Text, kRelease); }
    // Host functions are registered outside the fixture, so without this the scripted answer would
    // stay in force for later tests in the same process.
    void TearDown() override { qsim::registerXilHostFunctions(); }  // the real release query

    static void answerRelease(Answer kind, std::string text = "") {
        // Registering under the same name replaces the previous answer. The function captures kind
        // and text by value because it is called after answerRelease has returned.
        qsim::registerHostFunction(
            "xil.pil.getPILVersion",
            [kind, text](int nlhs, mxArray *plhs[], int nrhs,
                         mxArray **) -> std::optional<qsim::HostError> {
                // The query must ask for one output and pass no input. Any other call gets an
                // error, which makes the tests that expect a successful registration fail.
                if (nlhs != 1 || nrhs != 0) return qsim::HostError{"test:BadCall", "1 out, 0 in"};
                switch (kind) {
                    case Answer::Text:
                        plhs[0] = mxCreateString(text.c_str());
                        break;
                    case Answer::Empty:
                        // A 0-by-0 numeric matrix, as opposed to the empty string that
                        // Answer::Text gives for "". The release check is expected to report both
                        // with the same message.
                        plhs[0] = mxCreateDoubleMatrix(0, 0);
                        break;
                    case Answer::NotText:
                        plhs[0] = mxCreateDoubleScalar(6.11);
                        break;
                    case Answer::Raise:
                        // Leaves plhs[0] unset: the returned error is the whole answer, and text
                        // is ignored.
                        return qsim::HostError{"test:NoRelease", "not installed"};
                }
                return std::nullopt;
            });
    }

    std::unique_ptr<qsim::Block> block = loadSilBlock();
};

TEST_F(Registration, GivesEveryGenericHostCallInOrder) {
    ASSERT_FALSE(block->registerBlock());
    const auto &calls = block->generic().calls();
    // Stops the test on a wrong count, since the loop below indexes kAllRows by the position of
    // the call.
    ASSERT_EQ(calls.size(), kAllRows.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].operation, kAllRows[i].operation) << "row " << i + 1;
        EXPECT_EQ(calls[i].intArg, kAllRows[i].intArg) << "row " << i + 1;
    }
}

// The data the rows hand over (the block keeps it in static storage, so it can be read here).
TEST_F(Registration, HandsOverTheDataOfEachRow) {
    ASSERT_FALSE(block->registerBlock());
    const auto &calls = block->generic().calls();
    ASSERT_EQ(calls.size(), kAllRows.size());
    // The three helpers take a row number counted from 1, while the direct calls[...] reads
    // further down use the index from 0, so calls[5] is row 6 and calls[33] is row 34. Each helper
    // trusts that the row's data is not null and has the type it reads.
    auto dbl = [&](size_t row) { return *static_cast<const double *>(calls[row - 1].data); };
    auto byte = [&](size_t row) { return *static_cast<const uint8_t *>(calls[row - 1].data); };
    auto zeros = [&](size_t row, size_t n) {
        const auto *p = static_cast<const uint8_t *>(calls[row - 1].data);
        for (size_t i = 0; i < n; ++i)
            if (p[i] != 0) return false;
        return true;
    };
    // Rows that carry only their integer argument, or nothing, and hand over no data.
    for (size_t row : {1, 2, 8, 12, 14, 24, 25, 26, 27, 28, 32, 33}) {
        EXPECT_EQ(calls[row - 1].data, nullptr) << "row " << row;
    }
    EXPECT_EQ(dbl(3), 1.0);
    EXPECT_EQ(dbl(4), 0.0);
    EXPECT_EQ(dbl(5), 10.0);
    // Row 6 has the integer argument 17, the number of elements here. The comparison covers all 17
    // * 4 = 68 bytes, so both order and element size matter.
    const int32_t hardware[17] = {8, 16, 32, 32, 32, 64, 32, 32, 32, 0, 2, 32, 1, 0, 2, 64, 0};
    EXPECT_EQ(std::memcmp(calls[5].data, hardware, sizeof hardware), 0);
    EXPECT_TRUE(zeros(7, 8));
    EXPECT_STREQ(static_cast<const char *>(calls[8].data), "FixedStepDiscrete");
    EXPECT_EQ(dbl(10), 0.001);
    EXPECT_EQ(byte(11), 1);
    EXPECT_STREQ(static_cast<const char *>(calls[12].data), "");
    EXPECT_EQ(*static_cast<const int32_t *>(calls[14].data), 0);
    EXPECT_EQ(*static_cast<const int32_t *>(calls[16].data), 0);
    EXPECT_TRUE(zeros(19, 3));
    EXPECT_EQ(dbl(20), -INFINITY);
    EXPECT_EQ(dbl(21), INFINITY);
    EXPECT_EQ(dbl(22), -INFINITY);
    EXPECT_EQ(dbl(23), INFINITY);
    EXPECT_TRUE(zeros(29, 16));
    EXPECT_EQ(byte(30), 0);
    EXPECT_EQ(byte(31), 1);
    const auto *names = static_cast<const char *const *>(calls[33].data);
    EXPECT_STREQ(names[0], "Quillet");
    EXPECT_STREQ(names[1], "Quillet");
}

TEST_F(Registration, RegistersTheBlocksShape) {
    ASSERT_FALSE(block->registerBlock());
    const SimStruct *S = block->S();
    EXPECT_EQ(S->numSFcnParams, 0);
    EXPECT_EQ(S->numContStates, 0);
    EXPECT_EQ(S->numDiscStates, 0);
    EXPECT_EQ(S->numSampleTimes, -1);
    EXPECT_EQ(S->numPWork, 11);
    EXPECT_EQ(S->numRWork + S->numIWork + S->numModes + S->numNonsampledZCs + S->numDWork, 0);
    EXPECT_EQ(S->options, 0x40200020u | SS_OPTION_GLUE_BIT);
    EXPECT_EQ(ssGetSimStateCompliance(S), 4u);
    EXPECT_EQ(ssGetSizeFlagsField(S, 11, 2), 2u);
    EXPECT_EQ(ssGetSizeFlagsField(S, 17, 2), 1u);
    ASSERT_EQ(S->numInputPorts, 1);
    ASSERT_EQ(S->numOutputPorts, 1);
    const SsPortInfo &in = S->inputs[0], &out = S->outputs[0];
    EXPECT_EQ(in.width, 1);
    EXPECT_EQ(in.dataTypeId, SS_SINGLE);
    EXPECT_EQ(in.complexSignal, 0);
    EXPECT_EQ(in.directFeedThrough, 1);
    EXPECT_EQ(ssGetInputPortRequiredContiguous(S, 0), 1);
    EXPECT_EQ(in.sampleTime, 0.001);
    EXPECT_EQ(in.offsetTime, 0.0);
    EXPECT_EQ(in.identifier, SS_SINGLE);  // what the host's data type query answered
    EXPECT_EQ(out.width, 1);
    EXPECT_EQ(out.dataTypeId, SS_SINGLE);
    EXPECT_EQ(out.sampleTime, 0.001);
    EXPECT_EQ(out.offsetTime, 0.0);
    EXPECT_EQ(out.identifier, SS_SINGLE);
    EXPECT_NE(S->methods.systemInitialize, nullptr);
    EXPECT_NE(S->methods.systemReset, nullptr);
    EXPECT_NE(S->methods.setupRuntimeResources, nullptr);
    // One method serves both callbacks, so a normal end of a simulation can run it more than once
    // and it has to cope with a block already released.
    EXPECT_EQ(S->methods.terminate, S->methods.cleanupRuntimeResources);
    EXPECT_EQ(S->methods.zeroCrossings, nullptr);
    EXPECT_EQ(S->methods.getTimeOfNextVarHit, nullptr);
}

TEST_F(Registration, GivesTheModelReferenceSettingsInOrder) {
    ASSERT_FALSE(block->registerBlock());
    const std::vector<std::string> expected = {"ssFxpSetU32BitRegionCompliant",
                                               "slmrSetIsInlineParamsOn",
                                               "slmrSetDataDictionarySet",
                                               "slmrInitializeIOPortDataVectors",
                                               "slmrModelRefSetOutputPortDrivenByNonCondExecChart",
                                               "slmrModelRefSetOutputPortDrivenByResetITVS",
                                               "slmrModelRefSetHasStatesModifiedInOutputUpdate",
                                               "slmrModelRefSetHasDescExpFcnMdl",
                                               "slmrSetModelRefLoggingSaveFormat",
                                               "slmrRegisterSystemInitializeMethod",
                                               "slmrRegisterSystemResetMethod"};
    // Compares the full list, so a missing, additional or reordered setter call fails here. As
    // each name occurs once in it, last(name) below finds the only call of that name.
    EXPECT_EQ(block->setters().names(), expected);
    auto numbers = [&](const char *name) { return block->setters().last(name)->numbers; };
    EXPECT_EQ(numbers("ssFxpSetU32BitRegionCompliant"), std::vector<double>{1});
    EXPECT_EQ(numbers("slmrSetIsInlineParamsOn"), std::vector<double>{1});
    EXPECT_EQ(block->setters().last("slmrSetDataDictionarySet")->texts,
              std::vector<std::string>{""});
    EXPECT_EQ(numbers("slmrInitializeIOPortDataVectors"), (std::vector<double>{1, 1}));
    EXPECT_EQ(numbers("slmrModelRefSetOutputPortDrivenByNonCondExecChart"),
              (std::vector<double>{0, 0}));
    EXPECT_EQ(numbers("slmrModelRefSetOutputPortDrivenByResetITVS"), (std::vector<double>{0, 0}));
    EXPECT_EQ(numbers("slmrModelRefSetHasStatesModifiedInOutputUpdate"), std::vector<double>{0});
    EXPECT_EQ(numbers("slmrModelRefSetHasDescExpFcnMdl"), std::vector<double>{0});
    EXPECT_EQ(numbers("slmrSetModelRefLoggingSaveFormat"), std::vector<double>{2});
}

// Rows 3 to 13: a refusal stops the set-up right there, before ports and work vectors.
TEST_F(Registration, RefusalOfACheckedRowStopsTheSetUp) {
    // Each row gets a fresh block, so neither the refusal nor the recorded calls carry over to the
    // next one. The operations of rows 3 to 13 are all different, so refusing by operation hits
    // exactly the intended row.
    for (size_t row = 3; row <= 13; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        auto b = loadSilBlock();
        b->generic().refuse(kAllRows[row - 1].operation);
        b->registerBlock();
        // The refused row itself is included, because the call is made before its answer is seen.
        // For row 3 the expected operations are 122, 113 and 91.
        std::vector<Row> expected(kAllRows.begin(), kAllRows.begin() + long(row));
        EXPECT_EQ(b->generic().operations(), operationsOf(expected));
        EXPECT_EQ(b->S()->numInputPorts, 0);
        EXPECT_EQ(b->S()->numPWork, 0);
    }
}

// The other rows' answers are not examined.
TEST_F(Registration, RefusalOfAnUncheckedRowChangesNothing) {
    // A selection of the unchecked rows. Operation 327 is not among them because its answer is
    // used as the data type id, as the next test shows.
    for (int operation : {122, 113, 260, 106, 107, 142, 136, 139, 246, 42, 75}) {
        SCOPED_TRACE("operation " + std::to_string(operation));
        auto b = loadSilBlock();
        b->generic().refuse(operation);
        EXPECT_FALSE(b->registerBlock());
        EXPECT_EQ(b->generic().operations(), operationsOf(kAllRows));
        EXPECT_EQ(b->S()->numPWork, 11);
    }
}

TEST_F(Registration, InvalidDataTypeIdStopsAtTheInputPort) {
    block->generic().setDataTypeIdAnswer(SS_INVALID_DTYPE_ID);
    block->registerBlock();
    // Ends with row 16, the first 327 call. The invalid id stops the set-up there, so row 17 (107)
    // is not reached and the work vectors are not set.
    std::vector<Row> expected(kAllRows.begin(), kAllRows.begin() + 16);  // ... 106, 327
    EXPECT_EQ(block->generic().operations(), operationsOf(expected));
    EXPECT_EQ(block->S()->numPWork, 0);
}

TEST_F(Registration, RefusedPortCountStopsBeforeThePortSettings) {
    // Scripts a zero answer to the output port count. Row 14 has been given by then, but row 15
    // (106), the first of the port rows, has not.
    block->entryScript().setNumOutputPorts = 0;
    block->registerBlock();
    std::vector<Row> expected(kAllRows.begin(), kAllRows.begin() + 14);  // ... 260
    EXPECT_EQ(block->generic().operations(), operationsOf(expected));
    EXPECT_EQ(block->S()->numPWork, 0);
}

struct ReleaseCase {
    const char *name;
    Answer answer;
    // Used only with Answer::Text; the other answers ignore it.
    std::string text;
    const char *status;  // null: the check passes
};

// The release must match as a whole, not by prefix: with the 16 characters of kRelease, both the
// 15-character text and the 17-character one ending in "123" are refused. The remaining cases
// separate an empty answer, an answer of the wrong type and a query that fails.
TEST_F(Registration, ReleaseCheckOutcomes) {
    const ReleaseCase cases[] = {
        {"exact release", Answer::Text, kRelease, nullptr},
        {"trailing blank", Answer::Text, std::string(kRelease) + " ", kIncompatible},
        {"longer with the prefix", Answer::Text, std::string(kRelease) + "3", kIncompatible},
        {"one character short", Answer::Text, "6.11 (R2016b)_1", kIncompatible},
        {"another release", Answer::Text, "6.12 (R2017a)_1", kIncompatible},
        {"empty text", Answer::Text, "", "xil.pil.getPILVersion returned empty!"},
        {"empty matrix", Answer::Empty, "", "xil.pil.getPILVersion returned empty!"},
        {"not a text", Answer::NotText, "", "Failed to determine installed In-the-Loop version."},
        {"query raised an error", Answer::Raise, "", kQueryFailed},
    };
    for (const ReleaseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the answer before the block registers, and the new block starts with no recorded
        // calls from the case before.
        answerRelease(c.answer, c.text);
        auto b = loadSilBlock();
        std::optional<qsim::SimFailure> failure = b->registerBlock();
        if (c.status == nullptr) {
            EXPECT_FALSE(failure);
            EXPECT_EQ(b->generic().operations(), operationsOf(kAllRows));
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, c.status);
        // Only the sim-state row was given before the check.
        EXPECT_EQ(b->generic().operations(), std::vector<int>{122});
        // Together with the single operation above, this places the release check between row 1
        // and row 2, ahead of any port set-up.
        EXPECT_EQ(b->S()->numInputPorts, 0);
    }
}

// The block expects no parameters, so one is already too many. It returns before row 1 and before
// the release check, leaving both call records empty.
TEST_F(Registration, GivenADialogParameterReturnsAtOnce) {
    block->addDialogParameter(qsim::ArrayPtr(mxCreateDoubleScalar(1.0)));
    block->registerBlock();  // the count mismatch is the host's to report
    EXPECT_EQ(block->S()->numSFcnParams, 0);
    EXPECT_TRUE(block->generic().calls().empty());
    EXPECT_TRUE(block->setters().calls().empty());
    EXPECT_EQ(block->S()->numPWork, 0);
}

// Sizes-only mode without a generic host function: no generic calls, ports keep their type.
TEST(RegistrationSizesOnly, RegistersWithoutGenericCallsOrPortTypes) {
    // This test does not use the fixture, so it registers the host functions itself instead of
    // relying on what an earlier test left behind.
    qsim::registerXilHostFunctions();  // the real release query, at its default release
    qsim::BlockConfig config;
    config.pluginPath = SIL_TEST_PLUGIN;
    config.sfcnName = "Quillet_ssf";
    config.blockPath = siltest::kSilBlockPath;
    config.rootModel = "qsim_root";
    config.mode = SS_MODE_SIZES_ONLY;
    // Without the generic function there is nothing to answer the data type query, so this also
    // covers the path on which the ports get no type.
    config.genericFcn = false;
    auto loaded = qsim::Block::load(config);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto block = std::move(loaded).value();
    EXPECT_FALSE(block->registerBlock());
    EXPECT_TRUE(block->generic().calls().empty());
    // Ports and work vectors are still registered with their usual counts; only the generic calls
    // and the port data types are left out.
    EXPECT_EQ(block->S()->numPWork, 11);
    ASSERT_EQ(block->S()->numInputPorts, 1);
    EXPECT_NE(block->S()->inputs[0].dataTypeId, SS_SINGLE);
    EXPECT_NE(block->S()->outputs[0].dataTypeId, SS_SINGLE);
}

}  // namespace
