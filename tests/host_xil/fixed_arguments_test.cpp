// The values the SIL block must pass to the hooks and to the XIL service constructors are
// checked, as a real host's argument validation would: a call with anything else fails and
// its error names the argument.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim_errors.h"
#include "host/xil/xil_host.h"
#include "simstruct.h"
#include "xil_host_names.h"
#include "xil_services.h"

using ::testing::HasSubstr;

namespace {

// Makes calls with one wrong argument and checks two things: the result reports a failure, and the
// recorded simulation error names the argument. That error outlives the call that raised it, so
// the tests clear it before each case; otherwise the text of an earlier case could satisfy the
// check of a later one.
class FixedArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qsim::registerXilHostFunctions());
        ASSERT_EQ(xilSimulatorUtilsCreate(&utils, &S), 0);
        // Drops whatever the setup itself may have recorded, so that the test sees only its own
        // errors.
        qsim::clearSimulationErrors();
    }
    void TearDown() override { xilUtilsDestroy(utils); }

    // Calls a hook with the interface name, the given second input and a block path, then the
    // extra inputs; answers the utilities' result. Takes over every array.
    int callHook(XilHostFunction hook, mxArray *second, std::vector<mxArray *> extra,
                 int outputCount) {
        // The order fixes the numbering used in the error texts: interface name, second input,
        // block path, and then the first extra one as the fourth input.
        std::vector<mxArray *> inputs = {mxCreateString(XIL_INTERFACE_NAME), second,
                                         mxCreateString("qsim_root/Block")};
        inputs.insert(inputs.end(), extra.begin(), extra.end());
        // Starting from null gives the outputs a refusing hook does not fill a defined value when
        // they are destroyed below.
        std::vector<mxArray *> outputs(static_cast<std::size_t>(outputCount), nullptr);
        const int answer =
            xilUtilsCallHost(utils, outputCount, outputs.data(), static_cast<int>(inputs.size()),
                             inputs.data(), xilHostFunctionName(hook));
        // The caller's `second` and `extra` arrays end here as well, so they must be created anew
        // for each call.
        for (mxArray *a : inputs) mxDestroyArray(a);
        for (mxArray *a : outputs) mxDestroyArray(a);
        return answer;
    }
    // Joins id and message so that one string can be searched for either. The placeholder makes a
    // failed match readable when no error was recorded.
    std::string lastError() const {
        auto error = qsim::lastSimulationError();
        return error ? error->id + ": " + error->message : std::string("(no error)");
    }

    SimStruct S{};
    void *utils = nullptr;
};

TEST_F(FixedArgumentsTest, EveryHookRefusesASecondInputOtherThanOne) {
    // Each row holds the other inputs and the output count that suit its hook, so that the second
    // input is the only thing wrong with the call.
    struct Hook {
        XilHostFunction hook;
        const char *extraInput;  // the hook's fourth input, if it takes one
        int outputs;
    } hooks[] = {{XIL_HOOK_INITIALIZE, "qsim_root", 1},
                 {XIL_HOOK_START, XIL_START_HOOK_DATA_TYPE, 0},
                 {XIL_HOOK_STREAM_INFO, nullptr, 5},
                 {XIL_HOOK_STOP, nullptr, 0},
                 {XIL_HOOK_OPEN_TARGET_FILE, "out.txt", 1}};
    for (const Hook &h : hooks) {
        SCOPED_TRACE(xilHostFunctionName(h.hook));
        // One value of the right type but the wrong number, and one string that merely reads like
        // the right number. Both are built inside the loop over the hooks because callHook
        // destroys them.
        for (mxArray *second : {mxCreateDoubleScalar(2.0), mxCreateString("1.0")}) {
            std::vector<mxArray *> extra;
            if (h.extraInput != nullptr) extra.push_back(mxCreateString(h.extraInput));
            qsim::clearSimulationErrors();
            EXPECT_NE(callHook(h.hook, second, extra, h.outputs), 0);
            EXPECT_THAT(lastError(), HasSubstr("XIL:hooks:BadArguments"));
            EXPECT_THAT(lastError(), HasSubstr("the second input is not the double 1.0"));
        }
    }
}

TEST_F(FixedArgumentsTest, StartHookRefusesADataTypeOtherThanUint8) {
    // Two strings that are not "uint8", and a number where a string is expected. The second input
    // is the valid 1.0 here, so the refusal comes from the fourth.
    for (mxArray *type : {mxCreateString("int8"), mxCreateString(""), mxCreateDoubleScalar(8)}) {
        qsim::clearSimulationErrors();
        EXPECT_NE(callHook(XIL_HOOK_START, mxCreateDoubleScalar(1.0), {type}, 0), 0);
        EXPECT_THAT(lastError(), HasSubstr("the fourth input is not the data type \"uint8\""));
    }
}

TEST_F(FixedArgumentsTest, ServiceConstructorsRefuseOtherIntegerArguments) {
    RtIOStreamInfo info{};
    XilIOBufferHandle io{};
    mxArray *model = mxCreateString("Quillet");
    void *handle = nullptr;
    struct Case {
        const char *call;
        // A common signature lets one table hold constructors with different parameter lists; each
        // lambda passes on what its constructor takes and ignores the rest. The lambdas capture
        // nothing, as the conversion to a function pointer requires, so the utilities have to come
        // in as a parameter.
        int (*create)(void **handle, RtIOStreamInfo *, XilIOBufferHandle *, mxArray *, void *utils);
        const char *text;
    } cases[] = {
        {"xilCommsCreate",
         [](void **h, RtIOStreamInfo *i, XilIOBufferHandle *, mxArray *, void *u) {
             // Each case departs from the accepted values in one argument only. Here the fourth is
             // 2 while the fifth keeps its required 0, so the error can only be about the fourth.
             return xilCommsCreate(h, i, nullptr, 2, 0, u);
         },
         "the fourth argument is 2, not 1"},
        {"xilCommsCreate",
         [](void **h, RtIOStreamInfo *i, XilIOBufferHandle *, mxArray *, void *u) {
             return xilCommsCreate(h, i, nullptr, 1, -1, u);
         },
         "the fifth argument is -1, not 0"},
        {"xilHostAppSvcCreate",
         [](void **h, RtIOStreamInfo *, XilIOBufferHandle *b, mxArray *, void *u) {
             return xilHostAppSvcCreate(h, nullptr, u, b, 1, 0, 0);
         },
         "the sixth argument is 0, not 1"},
        {"xilHostAppSvcCreate",
         [](void **h, RtIOStreamInfo *, XilIOBufferHandle *b, mxArray *, void *u) {
             return xilHostAppSvcCreate(h, nullptr, u, b, 1, 1, 3);
         },
         "the seventh argument is 3, not 0"},
        {"coderAssumpHostAppSvcCreate",
         [](void **h, RtIOStreamInfo *, XilIOBufferHandle *, mxArray *m, void *u) {
             return coderAssumpHostAppSvcCreate(h, nullptr, u, 1, 1, m, 1, 0);
         },
         "the fourth argument is 1, not 0"},
        {"coderAssumpHostAppSvcCreate",
         [](void **h, RtIOStreamInfo *, XilIOBufferHandle *, mxArray *m, void *u) {
             // The fourth argument is the 0 that the case above withheld, which leaves the eighth
             // as the only wrong one.
             return coderAssumpHostAppSvcCreate(h, nullptr, u, 0, 1, m, 1, 7);
         },
         "the eighth argument is 7, not 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        qsim::clearSimulationErrors();
        const int answer = c.create(&handle, &info, &io, model, utils);
        // xilCommsCreate answers 0 on success, the two services 1.
        EXPECT_EQ(answer, std::string(c.call) == "xilCommsCreate" ? 1 : 0);
        // A refused constructor must not hand out an object, and nothing here would destroy one.
        // The handle is shared by all cases, so one that set it would also fail those after it.
        EXPECT_EQ(handle, nullptr);
        EXPECT_THAT(lastError(), HasSubstr(c.call));
        EXPECT_THAT(lastError(), HasSubstr(c.text));
    }
    mxDestroyArray(model);
}

}  // namespace
