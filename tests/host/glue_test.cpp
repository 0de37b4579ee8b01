/* The S-function glue, through a real plug-in: registration, flag dispatch, the name check,
 * the missing-method error status and the command-line call. */
#include <gtest/gtest.h>

#include <cstring>

#include "host/mex_call.h"
#include "host_test_support.h"

namespace qsim::testing {
namespace {

// The plug-in compares the configured name with its own before it registers anything. On a
// mismatch the message quotes both names, and the SimStruct keeps no ports and no methods.
TEST(Glue, RefusesAForeignSFunctionName) {
    BlockConfig c = orreryConfig();
    c.sfcnName = "Quillet_msf";
    auto block = loadBlock(c);
    ASSERT_TRUE(block);
    std::optional<SimFailure> r = block->registerBlock();
    ASSERT_TRUE(r);
    EXPECT_NE(r->message.find("'Quillet_msf'"), std::string::npos) << r->message;
    EXPECT_NE(r->message.find("'Orrery'"), std::string::npos) << r->message;
    EXPECT_EQ(block->S()->numInputPorts, 0) << "nothing registered";
    EXPECT_EQ(block->S()->methods.initializeSizes, nullptr) << "no methods handed over";
}

TEST(Glue, MissingMethodGetsAnErrorStatus) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    struct Case {
        int flag;
        const char *method;
    } cases[] = {{SS_CALL_ZERO_CROSSINGS, "mdlZeroCrossings"},
                 {SS_CALL_GET_TIME_OF_NEXT_VAR_HIT, "mdlGetTimeOfNextVarHit"},
                 {SS_CALL_START, "mdlStart"},
                 {SS_CALL_UPDATE, "mdlUpdate"}};
    for (const Case &c : cases) {
        // Cleared for each case so that the status left by the previous flag cannot be taken for
        // this one's.
        block->S()->errorStatus = nullptr;
        std::optional<SimFailure> r = block->callFlag(c.flag, {0});
        ASSERT_TRUE(r) << c.method;
        EXPECT_EQ(r->message, "S-function 'Orrery' does not implement " + std::string(c.method) +
                                  " (flag " + std::to_string(c.flag) + ").");
    }
}

// Arguments travel as a list beside the flag, the port index first and the new value second. Each
// call is checked by its effect on the SimStruct, since a method that was never reached could also
// report no failure.
TEST(Glue, DispatchesMethodsWithArgumentsByFlag) {
    auto block = loadBlock(orreryConfig());
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    // Orrery takes single only: the id reaches the method when the port starts without one.
    block->S()->inputs[0].dataTypeId = SS_DYNAMICALLY_TYPED;
    // Port 0 is offered SS_SINGLE. The port was made dynamically typed above, so the id found
    // there afterwards comes from this call.
    ASSERT_FALSE(block->callFlag(SS_CALL_SET_INPUT_PORT_DATA_TYPE, {0, SS_SINGLE}));
    EXPECT_EQ(block->S()->inputs[0].dataTypeId, SS_SINGLE);
    ASSERT_FALSE(block->callFlag(SS_CALL_SET_INPUT_PORT_FRAME_DATA, {0, SS_FRAME_INHERITED}));
    EXPECT_EQ(ssGetInputPortFrameData(block->S(), 0), SS_FRAME_INHERITED);
    ASSERT_FALSE(block->callFlag(SS_CALL_INITIALIZE_SAMPLE_TIMES));
    EXPECT_EQ(ssGetSizeFlagsField(block->S(), 11, 2), 1u);
}

// The command-line call: (t, x, u, flag, parameters...) straight into mexFunction.
struct CommandLine {
    // Owns the input arrays, while the plug-in gets bare pointers to them. Use one object for one
    // call: call() appends to args without clearing it, and the destructor frees a single result.
    std::vector<ArrayPtr> args;
    mxArray *plhs[1] = {nullptr};
    std::optional<std::string> error;

    void call(Plugin &plugin, double flag, int parameters) {
        // The inputs are made before the call scope opens. Made inside it, they would be freed
        // when the scope ends and then again by their ArrayPtr.
        args.emplace_back(mxCreateDoubleScalar(0.0));
        args.emplace_back(mxCreateDoubleMatrix(0, 0));
        args.emplace_back(mxCreateDoubleMatrix(0, 0));
        args.emplace_back(mxCreateDoubleScalar(flag));
        for (int i = 0; i < parameters; ++i) args.emplace_back(mxCreateDoubleScalar(i));
        std::vector<const mxArray *> prhs;
        for (auto &a : args) prhs.push_back(a.get());
        MexFunctionEntry entry = plugin.mexFunction();
        MexCallScope scope;
        auto f = [&] { entry(1, plhs, static_cast<int>(prhs.size()), prhs.data()); };
        // An error raised by the plug-in ends the call and comes back here as text; error stays
        // empty when the call succeeds.
        error = callTrapped(f);
        // Takes the result out of the scope, which would otherwise free it on return, before the
        // test has read it.
        scope.adopt(plhs[0]);
    }
    // The adopted result belongs to this object, so it is freed here.
    ~CommandLine() { mxDestroyArray(plhs[0]); }
};

// Flag 0 without parameters returns a vector of 40 doubles indexed by the SS_SIZE_ constants.
// Entries 20 to 39 stay zero.
TEST(Glue, CommandLineCallAnswersTheSizesInSizesOnlyMode) {
    auto loaded = Plugin::load(QSIM_TEST_ORRERY_PLUGIN);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto plugin = loaded.value();
    CommandLine cl;
    cl.call(*plugin, 0, 0);
    ASSERT_FALSE(cl.error) << *cl.error;
    ASSERT_TRUE(cl.plhs[0]);
    ASSERT_EQ(mxGetNumberOfElements(cl.plhs[0]), 40u);
    const double *d = mxGetPr(cl.plhs[0]);
    EXPECT_EQ(d[SS_SIZE_NUM_INPUT_PORTS], 1.0);
    EXPECT_EQ(d[SS_SIZE_NUM_OUTPUT_PORTS], 1.0);
    EXPECT_EQ(d[SS_SIZE_NUM_SAMPLE_TIMES], 1.0);
    EXPECT_EQ(d[SS_SIZE_INPUT0_DTYPE], SS_SINGLE);
    // The 32-bit option word comes back as a double, which holds such integers exactly, so plain
    // equality is enough.
    EXPECT_EQ(d[SS_SIZE_OPTIONS], double(0x20082002u));
    for (int i = 20; i < 40; ++i) EXPECT_EQ(d[i], 0.0);
}

// One extra argument arrives as one dialog parameter, while Orrery declares 0. It returns early,
// so the call still succeeds and answers with the sizes set so far.
TEST(Glue, CommandLineArgumentsAfterTheFourthAreDialogParameters) {
    auto loaded = Plugin::load(QSIM_TEST_ORRERY_PLUGIN);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto plugin = loaded.value();
    CommandLine cl;
    cl.call(*plugin, 0, 1);
    ASSERT_FALSE(cl.error) << *cl.error;
    const double *d = mxGetPr(cl.plhs[0]);
    EXPECT_EQ(d[SS_SIZE_NUM_SFCN_PARAMS], 0.0);
    EXPECT_EQ(d[SS_SIZE_NUM_INPUT_PORTS], 0.0) << "Orrery stops at its parameter check";
    // One bit of the 0x20082002 that a full registration gives; the other option bits are absent
    // after the early return.
    EXPECT_EQ(d[SS_SIZE_OPTIONS], double(0x2000u));
}

// The command line answers flag 0 alone of the two flags tried here; SS_CALL_OUTPUTS raises an
// error whose text names the flag that is accepted.
TEST(Glue, CommandLineCallOfAnotherFlagIsAnError) {
    auto loaded = Plugin::load(QSIM_TEST_ORRERY_PLUGIN);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto plugin = loaded.value();
    CommandLine cl;
    cl.call(*plugin, SS_CALL_OUTPUTS, 0);
    ASSERT_TRUE(cl.error);
    EXPECT_NE(cl.error->find("flag 0"), std::string::npos) << *cl.error;
}

// Loading can fail at two stages with different messages: the file cannot be opened, or it opens
// but lacks the two exported symbols. The last part loads a real plug-in and reads the build
// details it reports.
TEST(PluginLoader, NamesWhatIsWrongWithTheFile) {
    auto missing = Plugin::load("/nonexistent/Orrery.so");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("cannot load plug-in '/nonexistent/Orrery.so'"),
              std::string::npos)
        << missing.error();
    // A shared library that is no plug-in: the host library itself.
    auto foreign = Plugin::load(QSIM_TEST_HOST_LIBRARY);
    ASSERT_FALSE(foreign.ok());
    EXPECT_NE(foreign.error().find("does not export mexfilerequiredapiversion and mexFunction"),
              std::string::npos)
        << foreign.error();
    auto loaded = Plugin::load(QSIM_TEST_ORRERY_PLUGIN);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    auto p = loaded.value();
    EXPECT_EQ(p->buildRelease(), 0x2016Bu);
    EXPECT_EQ(p->targetApiVersion(), 0x07000000u);
}

}  // namespace
}  // namespace qsim::testing
