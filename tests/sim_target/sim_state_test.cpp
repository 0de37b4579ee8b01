// mdlGetSimState / mdlSetSimState: the structure's form, the round trip, the task id
// conversion, and the clear refusal of a state the block cannot restore.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "execution.h"
#include "host_harness.h"
#include "mex.h"
#include "registration.h"
#include "sim_state.h"

namespace {

// Every test gets a new fixture, so no test sees another's SimStruct. The constructor keeps the
// start-up order: sizes are declared, run-time storage is allocated for them, and only then are
// the run-time resources set up. After it, DWork 0 can be read as a ModelInstance.
struct SimStateTest : ::testing::Test {
    simtest::HostBlock block;
    SimStateTest() {
        mdlInitializeSizes(block.S());
        block.allocateRunTime(1);
        mdlSetupRuntimeResources(block.S());
    }
    SimStruct *S() { return block.S(); }
    // Copies the whole ModelInstance out of DWork 0, so the result stays comparable after later
    // calls change the original. It needs a block that has DWork 0 allocated, which the fixture's
    // constructor sees to.
    std::vector<unsigned char> instanceBytes() {
        const auto *p = static_cast<const unsigned char *>(ssGetDWork(S(), 0));
        return {p, p + sizeof(ModelInstance)};
    }
};

// Builds a 1x1 state with the real field names in which only the two timing values are filled in;
// the first three fields stay unset, as in a saved state. The struct takes over tNextTid, so
// destroying the state frees that too. A null tNextTid leaves its field without a value.
mxArray *stateWith(double tNext, mxArray *tNextTid) {
    mxArray *s = mxCreateStructMatrix_700(1, 1, SIM_STATE_FIELD_COUNT, simStateFieldNames);
    mxSetFieldByNumber_700(s, 0, SIM_STATE_FIELD_T_NEXT, mxCreateDoubleScalar(tNext));
    mxSetFieldByNumber_700(s, 0, SIM_STATE_FIELD_T_NEXT_TID, tNextTid);
    return s;
}

TEST_F(SimStateTest, SavedStateHasFiveFieldsInOrderFirstThreeEmpty) {
    ssSetTNext(S(), 0.125);
    ssSetTNextTid(S(), 3);
    mxArray *state = mdlGetSimState(S());
    ASSERT_TRUE(mxIsStruct(state));
    EXPECT_EQ(mxGetM(state), 1u);
    EXPECT_EQ(mxGetN(state), 1u);
    ASSERT_EQ(mxGetNumberOfFields(state), 5);
    const char *names[] = {"localX", "mdlrefDW", "disallowedStateData", "tNext", "tNextTid"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(mxGetFieldNameByNumber(state, i), names[i]);
    // A field that was never given a value reads back as null, which is different from holding an
    // empty matrix.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mxGetFieldByNumber_700(state, 0, i), nullptr) << i;
    const mxArray *tNext = mxGetFieldByNumber_700(state, 0, 3);
    const mxArray *tid = mxGetFieldByNumber_700(state, 0, 4);
    // These two checks are assertions because mxGetScalar below needs an array with an element to
    // read.
    ASSERT_TRUE(mxIsDouble(tNext) && mxGetNumberOfElements(tNext) == 1);
    ASSERT_TRUE(mxIsDouble(tid) && mxGetNumberOfElements(tid) == 1);
    EXPECT_EQ(mxGetScalar(tNext), 0.125);
    EXPECT_EQ(mxGetScalar(tid), 3.0);
    mxDestroyArray(state);
}

TEST_F(SimStateTest, RoundTripRestoresTimingAndLeavesTheInstance) {
    ssSetTNext(S(), 4.567);
    ssSetTNextTid(S(), -1);
    mxArray *state = mdlGetSimState(S());
    // Taken after the save and before the restore, so a difference found at the end comes from the
    // calls that follow.
    const auto before = instanceBytes();
    // Both values are changed first, so a restore that did nothing would leave 99.0 and 42 and
    // fail the checks.
    ssSetTNext(S(), 99.0);
    ssSetTNextTid(S(), 42);
    mdlSetSimState(S(), state);
    EXPECT_EQ(ssGetErrorStatus(S()), nullptr);
    EXPECT_EQ(ssGetTNext(S()), 4.567);
    EXPECT_EQ(ssGetTNextTid(S()), -1);
    EXPECT_EQ(instanceBytes(), before);
    mxDestroyArray(state);
}

TEST_F(SimStateTest, TaskIdTruncatesTowardZero) {
    // The last two rows are at the edge of the int range: truncation happens before the range
    // matters, so 2147483647.9 still fits as 2147483647, while 2147483648.0 is refused in the
    // malformed cases below. The lowest int is written as -2147483647 - 1 because 2147483648 is
    // not an int literal.
    const struct {
        double stored;
        int restored;
    } cases[] = {{2.9, 2},
                 {-1.5, -1},
                 {-0.0, 0},
                 {0.99, 0},
                 {7.0, 7},
                 {2147483647.9, 2147483647},
                 {-2147483648.9, -2147483647 - 1}};
    // The cases share one block, so each restore has to replace the id left by the case before it
    // and leave no error status behind.
    for (const auto &c : cases) {
        mxArray *state = stateWith(1.0, mxCreateDoubleScalar(c.stored));
        mdlSetSimState(S(), state);
        EXPECT_EQ(ssGetErrorStatus(S()), nullptr) << c.stored;
        EXPECT_EQ(ssGetTNextTid(S()), c.restored) << c.stored;
        mxDestroyArray(state);
    }
}

// One state that must be refused. The array is made by a function, so it is created while the test
// runs and not during static registration, and the test that calls it also destroys the result.
// The error is compared as exact text.
struct Malformed {
    const char *name;
    std::function<mxArray *()> make;
    const char *error;
};

// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const Malformed &m, std::ostream *os) { *os << m.name; }

class SimStateMalformed : public SimStateTest, public ::testing::WithParamInterface<Malformed> {};

// A refusal must change nothing at all. In the task id cases tNext is a valid 1.0, yet the block
// must still hold 0.5 afterwards, so both values have to be checked before either one is written.
TEST_P(SimStateMalformed, ClearErrorAndTimingUnchanged) {
    ssSetTNext(S(), 0.5);
    ssSetTNextTid(S(), 2);
    mxArray *state = GetParam().make();
    mdlSetSimState(S(), state);
    EXPECT_STREQ(ssGetErrorStatus(S()), GetParam().error);
    EXPECT_EQ(ssGetTNext(S()), 0.5);
    EXPECT_EQ(ssGetTNextTid(S()), 2);
    mxDestroyArray(state);
}

// Creates a struct with no field values. The cases built with it expect a shape or field name
// error, so those checks must come before the values are looked at.
mxArray *structOf(size_t m, size_t n, std::vector<const char *> names) {
    return mxCreateStructMatrix_700(m, n, static_cast<int>(names.size()), names.data());
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The cases go from the container to its field list, then to tNext and last to the task id. Each
// case name becomes part of the test name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    States, SimStateMalformed,
    ::testing::Values(
        Malformed{"Null", [] { return nullptr; }, SIM_STATE_ERROR_NOT_STRUCT},
        Malformed{"Double", [] { return mxCreateDoubleScalar(1.0); }, SIM_STATE_ERROR_NOT_STRUCT},
        Malformed{"Struct1x2",
                  [] {
                      return structOf(
                          1, 2, {"localX", "mdlrefDW", "disallowedStateData", "tNext", "tNextTid"});
                  },
                  SIM_STATE_ERROR_NOT_STRUCT},
        Malformed{"Struct0x0",
                  [] {
                      // A 0x0 struct has the right field names but no element 0 to read them from.
                      return structOf(
                          0, 0, {"localX", "mdlrefDW", "disallowedStateData", "tNext", "tNextTid"});
                  },
                  SIM_STATE_ERROR_NOT_STRUCT},
        Malformed{"FourFields",
                  [] {
                      return structOf(1, 1, {"localX", "mdlrefDW", "disallowedStateData", "tNext"});
                  },
                  SIM_STATE_ERROR_FIELDS},
        Malformed{"FieldsSwapped",
                  [] {
                      // The names are all present, but the last two are exchanged. Reading by
                      // position alone would take the task id for the time.
                      return structOf(
                          1, 1, {"localX", "mdlrefDW", "disallowedStateData", "tNextTid", "tNext"});
                  },
                  SIM_STATE_ERROR_FIELDS},
        Malformed{"TNextMissingValue",
                  [] {
                      // The task id is a valid 1.0 here, which leaves tNext as the only possible
                      // reason for the refusal.
                      mxArray *s = stateWith(0.0, mxCreateDoubleScalar(1.0));
                      mxSetFieldByNumber_700(s, 0, SIM_STATE_FIELD_T_NEXT, nullptr);
                      return s;
                  },
                  SIM_STATE_ERROR_T_NEXT},
        Malformed{"TNextText",
                  [] {
                      mxArray *s = stateWith(0.0, mxCreateDoubleScalar(1.0));
                      mxSetFieldByNumber_700(s, 0, SIM_STATE_FIELD_T_NEXT, mxCreateString("1"));
                      return s;
                  },
                  SIM_STATE_ERROR_T_NEXT},
        Malformed{"TNextVector",
                  [] {
                      mxArray *s = stateWith(0.0, mxCreateDoubleScalar(1.0));
                      // The class is right but there are two elements, so a check of the type
                      // alone would let this through.
                      mxSetFieldByNumber_700(s, 0, SIM_STATE_FIELD_T_NEXT,
                                             mxCreateDoubleMatrix(1, 2));
                      return s;
                  },
                  SIM_STATE_ERROR_T_NEXT},
        Malformed{"TidMissingValue", [] { return stateWith(1.0, nullptr); },
                  SIM_STATE_ERROR_T_NEXT_TID},
        Malformed{"TidEmptyMatrix", [] { return stateWith(1.0, mxCreateDoubleMatrix(0, 0)); },
                  SIM_STATE_ERROR_T_NEXT_TID},
        Malformed{"TidText", [] { return stateWith(1.0, mxCreateString("2")); },
                  SIM_STATE_ERROR_T_NEXT_TID},
        Malformed{"TidNaN", [] { return stateWith(1.0, mxCreateDoubleScalar(kNaN)); },
                  SIM_STATE_ERROR_T_NEXT_TID},
        Malformed{"TidInf", [] { return stateWith(1.0, mxCreateDoubleScalar(kInf)); },
                  SIM_STATE_ERROR_T_NEXT_TID},
        Malformed{"TidAbove32Bit",
                  [] { return stateWith(1.0, mxCreateDoubleScalar(2147483648.0)); },
                  SIM_STATE_ERROR_T_NEXT_TID},
        Malformed{"TidBelow32Bit",
                  [] { return stateWith(1.0, mxCreateDoubleScalar(-2147483649.0)); },
                  SIM_STATE_ERROR_T_NEXT_TID}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SimStateTest, ErrorTextsNameWhatIsWrong) {
    for (const char *text : {SIM_STATE_ERROR_NOT_STRUCT, SIM_STATE_ERROR_FIELDS,
                             SIM_STATE_ERROR_T_NEXT, SIM_STATE_ERROR_T_NEXT_TID}) {
        // With a start position of 0, rfind can match only at the beginning: it returns 0 when the
        // text starts with the prefix and npos otherwise.
        EXPECT_EQ(std::string(text).rfind("Quillet_msf: cannot restore the simulation state: ", 0),
                  0u);
    }
}

// The setter is handed a real, non-null value on purpose: it must leave every byte of the instance
// as it was.
TEST(ModelReferenceInterface, DWorkAndDisallowedBlocksAreEmpty) {
    ModelInstance inst{};
    EXPECT_EQ(mr_Quillet_GetDWork(&inst), nullptr);
    EXPECT_EQ(mr_Quillet_GetSimStateDisallowedBlocks(), nullptr);
    mxArray *value = mxCreateDoubleScalar(3.0);
    ModelInstance before = inst;
    mr_Quillet_SetDWork(&inst, value);
    EXPECT_EQ(std::memcmp(&before, &inst, sizeof inst), 0);
    mxDestroyArray(value);
}

TEST(ModelReferenceInterface, ChecksumRegistrationPassesACopyOfTheFourWords) {
    simtest::HostBlock block;
    mr_Quillet_RegisterSimStateChecksum(block.S());
    const auto &setters = block.host().setters();
    // The recorded call is dereferenced below, so the test stops here if there was none.
    ASSERT_EQ(setters.countOf("slmrModelRefRegisterSimStateChecksum"), 1u);
    const auto checksum = setters.last("slmrModelRefRegisterSimStateChecksum");
    EXPECT_EQ(checksum->texts, std::vector<std::string>{"Quillet"});
    EXPECT_EQ(checksum->words, std::vector<uint32_t>(simStateChecksum, simStateChecksum + 4));
}

// This block has no DWork entry and never goes through run-time allocation, so saving and
// restoring must work from the timing values in the SimStruct alone.
TEST(SimStateWithoutInstance, SaveAndRestoreStillWork) {
    simtest::HostBlock block(SS_MODE_NORMAL, true, /*dworkEntry=*/false);
    mdlInitializeSizes(block.S());
    ssSetTNext(block.S(), 2.0);
    ssSetTNextTid(block.S(), 1);
    mxArray *state = mdlGetSimState(block.S());
    // Clearing the time means that the 2.0 expected below can only come from the saved state.
    ssSetTNext(block.S(), 0.0);
    mdlSetSimState(block.S(), state);
    EXPECT_EQ(ssGetErrorStatus(block.S()), nullptr);
    EXPECT_EQ(ssGetTNext(block.S()), 2.0);
    mxDestroyArray(state);
}

}  // namespace
