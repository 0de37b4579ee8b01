// Quillet_msf through its MEX entry: the command-line sizes call (a SimStruct of the glue's own,
// mode 1, no generic host function) and the simulator's registration call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/slmr_recorder.h"
#include "host_harness.h"
#include "mex.h"
#include "sfun_glue.h"
#include "simstruct.h"

// Calls the plug-in's MEX entry with four arguments, the last of which is the flag that selects
// the method. With a plain zero as first argument and flag 0 the glue works on a SimStruct of its
// own, and the results are read from the returned sizes vector and the orphan recorder. With a
// SimStruct address packed into the first argument, the same flag registers that block, and later
// flags act on what registration left in its SimStruct.
extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
extern "C" void mexfilerequiredapiversion(unsigned int *buildRelease,
                                          unsigned int *targetApiVersion);

namespace {

// Owns the input arrays of one call and destroys them at scope exit, even when an ASSERT returns
// early. Output arrays are not covered, so the tests destroy those themselves.
struct Args {
    std::vector<mxArray *> arrays;
    ~Args() {
        for (mxArray *a : arrays) mxDestroyArray(a);
    }
    const mxArray **data() { return const_cast<const mxArray **>(arrays.data()); }
    int size() const { return static_cast<int>(arrays.size()); }
};

TEST(Glue, ApiVersion) {
    unsigned build = 0, api = 0;
    mexfilerequiredapiversion(&build, &api);
    EXPECT_EQ(build, 0x2016Bu);
    EXPECT_EQ(api, 0x07000000u);
}

TEST(Glue, CommandLineSizesCall) {
    qsim::SetterRecorder &orphan = qsim::orphanSetterRecorder();
    // The recorder is shared by the whole process. Without clearing it, settings from an earlier
    // call would spoil the count of 1 and the first and last names checked below.
    orphan.clear();
    Args in;
    in.arrays = {mxCreateDoubleScalar(0.0), mxCreateDoubleMatrix(0, 0), mxCreateDoubleMatrix(0, 0),
                 mxCreateDoubleScalar(0.0)};
    mxArray *out[1] = {nullptr};
    mexFunction(1, out, in.size(), in.data());
    ASSERT_NE(out[0], nullptr);
    // A fatal check, because the reads below index this vector by fixed positions.
    ASSERT_EQ(mxGetNumberOfElements(out[0]), static_cast<size_t>(SS_SIZES_VECTOR_LENGTH));
    const double *sizes = mxGetPr(out[0]);
    EXPECT_EQ(sizes[SS_SIZE_NUM_INPUT_PORTS], 1);
    EXPECT_EQ(sizes[SS_SIZE_NUM_OUTPUT_PORTS], 1);
    EXPECT_EQ(sizes[SS_SIZE_INPUT0_WIDTH], 1);
    EXPECT_EQ(sizes[SS_SIZE_OUTPUT0_WIDTH], 1);
    EXPECT_EQ(sizes[SS_SIZE_INPUT0_FEEDTHROUGH], 1);
    EXPECT_EQ(sizes[SS_SIZE_NUM_SAMPLE_TIMES], -1);
    EXPECT_EQ(sizes[SS_SIZE_NUM_CONT_STATES] + sizes[SS_SIZE_NUM_DISC_STATES], 0);
    EXPECT_EQ(sizes[SS_SIZE_NUM_RWORK] + sizes[SS_SIZE_NUM_IWORK] + sizes[SS_SIZE_NUM_PWORK] +
                  sizes[SS_SIZE_NUM_MODES],
              0);
    EXPECT_EQ(sizes[SS_SIZE_NUM_DWORK], 0) << "no DWork entry in the command-line call";
    EXPECT_EQ(sizes[SS_SIZE_NUM_SFCN_PARAMS], 0);
    EXPECT_EQ(sizes[SS_SIZE_SFCN_LEVEL], 2);
    // The glue adds its own bit to the block's options, so both parts are compared. A double holds
    // every 32-bit integer exactly, so the cast loses nothing.
    EXPECT_EQ(static_cast<uint32_t>(sizes[SS_SIZE_OPTIONS]), 0x60000022u | SS_OPTION_GLUE_BIT);
    const uint32_t flags = static_cast<uint32_t>(sizes[SS_SIZE_FLAGS]);
    // Several small fields are packed into one number: bits 19 to 22 must hold 3 (3 << 19 =
    // 0x180000), bits 11 and 12 hold 2 (0x1000), and bits 17 and 18 hold 1 (0x20000).
    EXPECT_EQ((flags >> 19) & 15u, 3u);
    EXPECT_EQ((flags >> 11) & 3u, 2u);
    EXPECT_EQ((flags >> 17) & 3u, 1u);
    // Mode 1 sets no port data types: the glue's default (double) stays.
    EXPECT_EQ(sizes[SS_SIZE_INPUT0_DTYPE], SS_DOUBLE);
    EXPECT_EQ(sizes[SS_SIZE_OUTPUT0_DTYPE], SS_DOUBLE);
    // Must be fatal: last() is dereferenced next and needs a recorded call.
    ASSERT_EQ(orphan.countOf("slmrModelRefRegisterSimStateChecksum"), 1u);
    EXPECT_EQ(orphan.last("slmrModelRefRegisterSimStateChecksum")->texts,
              std::vector<std::string>{"Quillet"});
    ASSERT_FALSE(orphan.names().empty());
    EXPECT_EQ(orphan.names().front(), "ssFxpSetU32BitRegionCompliant");
    // Names are kept in call order, so finding this setting last shows that registration ran to
    // its end.
    EXPECT_EQ(orphan.names().back(), "slmrSetRemoveResetFunc");
    mxDestroyArray(out[0]);
}

// The registration call as the simulator makes it: the SimStruct address in a double.
mxArray *simStructCarrier(SimStruct *S) {
    // The pointer's bytes are copied into the double's storage, not converted to a number. The
    // receiver has to copy them back the same way, and arithmetic on the value would destroy the
    // address. The SimStruct itself is not copied, so it must outlive the call.
    mxArray *a = mxCreateDoubleScalar(0.0);
    std::memcpy(mxGetPr(a), &S, sizeof S);
    return a;
}

TEST(Glue, RegistrationCallHandsOverTheMethods) {
    simtest::HostBlock block;
    Args in;
    in.arrays = {simStructCarrier(block.S()), mxCreateDoubleMatrix(0, 0),
                 mxCreateDoubleScalar(SS_LAYOUT_VERSION), mxCreateDoubleScalar(0.0)};
    mxArray *out[1] = {nullptr};
    mexFunction(1, out, in.size(), in.data());
    ASSERT_NE(out[0], nullptr);
    // Here the host offers its DWork entry and generic function, so the block registers one DWork
    // and single ports, where the command-line call leaves 0 and double.
    EXPECT_EQ(mxGetPr(out[0])[SS_SIZE_NUM_DWORK], 1);
    EXPECT_EQ(mxGetPr(out[0])[SS_SIZE_INPUT0_DTYPE], SS_SINGLE);
    mxDestroyArray(out[0]);
    EXPECT_EQ(block.S()->options, 0x60000022u | SS_OPTION_GLUE_BIT);

    const SsMethods &m = block.S()->methods;
    // Defined by the block.
    for (const void *p : {(const void *)m.initializeSizes, (const void *)m.initializeSampleTimes,
                          (const void *)m.setWorkWidths, (const void *)m.setupRuntimeResources,
                          (const void *)m.start, (const void *)m.outputs,
                          (const void *)m.getSimState, (const void *)m.setSimState,
                          (const void *)m.terminate, (const void *)m.cleanupRuntimeResources}) {
        EXPECT_NE(p, nullptr);
    }
    // Not defined: the glue answers these with its standard message.
    for (const void *p :
         {(const void *)m.initializeConditions, (const void *)m.update, (const void *)m.derivatives,
          (const void *)m.zeroCrossings, (const void *)m.getTimeOfNextVarHit,
          (const void *)m.checkParameters, (const void *)m.processParameters,
          (const void *)m.setInputPortDataType, (const void *)m.setOutputPortDataType,
          (const void *)m.setDefaultPortDataTypes, (const void *)m.setInputPortFrameData,
          (const void *)m.setInputPortSampleTime, (const void *)m.setOutputPortSampleTime,
          (const void *)m.enable, (const void *)m.disable}) {
        EXPECT_EQ(p, nullptr);
    }
}

TEST(Glue, UpdateCallGetsTheStandardMessage) {
    simtest::HostBlock block;
    {
        // Register first, as the simulator does.
        Args in;
        in.arrays = {simStructCarrier(block.S()), mxCreateDoubleMatrix(0, 0),
                     mxCreateDoubleScalar(SS_LAYOUT_VERSION), mxCreateDoubleScalar(0.0)};
        // Asks for no output. What matters is the method table left in the block's SimStruct,
        // which outlives these arguments and serves the next call.
        mexFunction(0, nullptr, in.size(), in.data());
    }
    Args in;
    in.arrays = {simStructCarrier(block.S()), mxCreateDoubleMatrix(0, 0),
                 mxCreateDoubleScalar(SS_LAYOUT_VERSION), mxCreateDoubleScalar(SS_CALL_UPDATE)};
    mexFunction(0, nullptr, in.size(), in.data());
    // The message arrives through the SimStruct's error status and not as an exception. The check
    // is fatal because a std::string cannot be built from null.
    ASSERT_NE(ssGetErrorStatus(block.S()), nullptr);
    EXPECT_NE(std::string(ssGetErrorStatus(block.S())).find("mdlUpdate"), std::string::npos);
}

}  // namespace
