// Start-up and shutdown of the SIL block around the scripted peer: repeated terminates, a
// recorded communication error, a start hook that never ran, the untouched sub-modes, system
// initialize before the run-time set-up, the block path, the system reset, and that every
// allocation is released exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/mex_output.h"
#include "host/mx_memory.h"
#include "sil_test_support.h"
#include "xil_protocol.h"
#include "xil_services.h"

namespace {

using siltest::XilSetup;

constexpr const char *kPathMessage =
    "ModelBlock SIL/PIL unexpected error: getSimulatorBlockPath returned NULL pointer. Check "
    "search string was found in ssGetPath.\n";

// A registered SIL block inside a simulation of a few steps, driven phase by phase.
struct SilSimulation {
    explicit SilSimulation(const std::string &blockPath = siltest::kSilBlockPath)
        : block(siltest::loadSilBlock(blockPath)) {
        EXPECT_FALSE(block->registerBlock());
        qsim::SimulationOptions options;
        options.stopTime = 0.002;
        sim = std::make_unique<qsim::Simulation>(*block, options);
    }
    std::optional<qsim::SimFailure> run() {
        qsim::OutputLog log;
        return sim->run(siltest::rampInput(3), log);
    }
    std::optional<qsim::SimFailure> call(const char *name, void (*method)(SimStruct *)) {
        SimStruct *S = block->S();
        auto f = [S, method] { method(S); };
        return block->call(name, std::string(name) + "()", f);
    }
    void *slot(int i) { return block->S()->pwork ? block->S()->pwork[i] : nullptr; }

    std::unique_ptr<qsim::Block> block;
    std::unique_ptr<qsim::Simulation> sim;
};

TEST(Lifecycle, TerminateTwiceSendsTerminateAndShutdownOnce) {
    XilSetup xil("quillet");
    siltest::TraceCapture trace;
    SilSimulation s;
    ASSERT_FALSE(s.sim->setUp());
    ASSERT_FALSE(s.run());
    EXPECT_FALSE(s.block->callFlag(SS_CALL_TERMINATE));
    EXPECT_FALSE(s.block->callFlag(SS_CALL_TERMINATE));
    for (int i = 0; i < 11; ++i) EXPECT_EQ(s.slot(i), nullptr) << "slot " << i;
    EXPECT_FALSE(s.sim->finish());  // mdlTerminate and mdlCleanupRuntimeResources once more
    EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 3, 3, 3, 4, 10}));
    EXPECT_EQ(trace.hostCalls(siltest::kStopHook), 1u);
}

// Everything the block allocates is its own to free: nothing is left for the host to free at
// the end of a call, nothing stays alive after the run, and no free is refused.
TEST(Lifecycle, ReleasesEveryAllocationExactlyOnce) {
    XilSetup xil("files");  // also opens host files
    qsim::clearMxMisuseReports();
    const qsim::MxMemoryStats before = qsim::mxMemoryStats();
    {
        SilSimulation s;
        ASSERT_FALSE(s.sim->setUp());
        ASSERT_FALSE(s.run());
        EXPECT_FALSE(s.sim->finish());
    }
    const qsim::MxMemoryStats after = qsim::mxMemoryStats();
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveArrays, before.liveArrays);
    EXPECT_EQ(after.autoFreedBlocks, before.autoFreedBlocks);
    EXPECT_EQ(after.autoFreedArrays, before.autoFreedArrays);
    EXPECT_TRUE(qsim::mxMisuseReports().empty());
}

// A step that gets no answer fails the communication run: terminate then sends neither 4 nor
// 10, but the stop hook still stops the application.
TEST(Lifecycle, CommunicationErrorSuppressesTerminateAndShutdown) {
    XilSetup xil("step-silent", "tcp", 1.0);
    siltest::TraceCapture trace;
    SilSimulation s;
    ASSERT_FALSE(s.sim->setUp());
    std::optional<qsim::SimFailure> failure = s.run();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->method, "mdlOutputs");
    EXPECT_EQ(*static_cast<int32_t *>(s.slot(4)), 1);  // pCommErrorOccurred
    EXPECT_FALSE(s.sim->finish());
    EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 3}));
    EXPECT_EQ(trace.hostCalls(siltest::kStopHook), 1u);
}

// An application that needs 1.5 s to end after the shutdown command is waited for and reaped:
// the communication service is released only after the stop hook has seen the shutdown go
// out, so the hook gives it the whole XIL timeout, not the short grace of an application that
// was never told to shut down, and no signal is sent.
TEST(Lifecycle, SlowExitAfterShutdownIsReapedWithoutSignalOrWarning) {
    XilSetup xil("slow-exit", "tcp", 5.0);
    qsim::clearWarnings();
    SilSimulation s;
    ASSERT_FALSE(s.sim->setUp());
    ASSERT_FALSE(s.run());
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.sim->finish());
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 3, 3, 3, 4, 10}));
    EXPECT_TRUE(qsim::warnings().empty()) << qsim::warnings().front();
    EXPECT_GE(elapsed, 1.4) << "the stop hook returned before the application ended";
}

TEST(Lifecycle, StartHookThatNeverRanMeansNothingToStop) {
    XilSetup xil("quillet");
    xil.useExecutable((xil.scratch.path() / "no_such_application").string());
    siltest::TraceCapture trace;
    SilSimulation s;
    std::optional<qsim::SimFailure> failure = s.sim->setUp();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->method, "mdlSetupRuntimeResources");
    EXPECT_EQ(*static_cast<int32_t *>(s.slot(5)), 0);  // pIsXILApplicationStarted
    EXPECT_FALSE(s.sim->finish());
    EXPECT_TRUE(xil.commands().empty());
    EXPECT_EQ(trace.hostCalls(siltest::kStartHook), 1u);
    EXPECT_EQ(trace.hostCalls(siltest::kStopHook), 0u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(s.slot(i), nullptr) << "slot " << i;
}

TEST(Lifecycle, TerminateLeavesEverythingInSubModesOneThreeAndFour) {
    for (int subMode : {1, 2, 3, 4}) {
        SCOPED_TRACE("sub-mode " + std::to_string(subMode));
        XilSetup xil("quillet");
        siltest::TraceCapture trace;
        SilSimulation s;
        ASSERT_FALSE(s.sim->setUp());
        s.block->modelInfo().mode = SS_MODE_SUBMODES;
        s.block->modelInfo().subMode = subMode;
        EXPECT_FALSE(s.block->callFlag(SS_CALL_TERMINATE));
        const bool untouched = subMode != 2;
        EXPECT_EQ(s.slot(5) != nullptr, untouched);
        EXPECT_EQ(trace.hostCalls(siltest::kStopHook), untouched ? 0u : 1u);
        EXPECT_EQ(xil.commands().size(), untouched ? 4u : 6u);
        // Back in normal mode the release happens.
        s.block->modelInfo().mode = SS_MODE_NORMAL;
        EXPECT_FALSE(s.sim->finish());
        EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 4, 10}));
        EXPECT_EQ(trace.hostCalls(siltest::kStopHook), 1u);
    }
}

// Called before mdlSetupRuntimeResources, the system initialize method starts the application
// itself; the later mdlSetupRuntimeResources does not start it again.
TEST(Lifecycle, SystemInitializeBeforeSetUpStartsTheApplication) {
    XilSetup xil("quillet");
    siltest::TraceCapture trace;
    SilSimulation s;
    s.block->allocateSampleTimes(1);
    ASSERT_FALSE(s.block->allocateRunTimeStorage());
    EXPECT_FALSE(s.block->callFlag(SS_CALL_PROCESS_PARAMETERS));  // not started: nothing sent
    ASSERT_FALSE(s.call("systemInitialize", s.block->S()->methods.systemInitialize));
    EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2}));
    ASSERT_FALSE(s.call("mdlSetupRuntimeResources", s.block->S()->methods.setupRuntimeResources));
    EXPECT_FALSE(s.block->callFlag(SS_CALL_PROCESS_PARAMETERS));
    EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 8}));
    EXPECT_EQ(trace.hostCalls(siltest::kStartHook), 1u);
    EXPECT_FALSE(s.block->callFlag(SS_CALL_TERMINATE));
    EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 8, 4, 10}));
    EXPECT_EQ(trace.hostCalls(siltest::kStopHook), 1u);
}

TEST(Lifecycle, PathWithoutTheMarkerStopsBeforeAnyHook) {
    XilSetup xil("quillet");
    siltest::TraceCapture trace;
    SilSimulation s("qsim_root/Quillet");
    std::optional<qsim::SimFailure> failure = s.sim->setUp();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->method, "mdlSetupRuntimeResources");
    EXPECT_EQ(failure->message, kPathMessage);
    EXPECT_EQ(trace.hostCallsWithPrefix(siltest::kHookPrefix), 0u);
    EXPECT_FALSE(s.sim->finish());
    EXPECT_EQ(s.slot(6), nullptr);  // the utilities, created first, are released
    EXPECT_TRUE(xil.commands().empty());
}

TEST(Lifecycle, SystemResetIsRefused) {
    XilSetup xil("quillet");
    SilSimulation s;
    ASSERT_FALSE(s.sim->setUp());
    std::optional<qsim::SimFailure> failure =
        s.call("systemReset", s.block->S()->methods.systemReset);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->id, "PIL:pil:InitCondOptimCallbackError");
    EXPECT_FALSE(s.sim->finish());
    EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 4, 10}));
}

// The records the block hands to the transport loader and the communication service.
TEST(Lifecycle, StartUpRecordsAreFilledAsLaidOut) {
    XilSetup xil("quillet");
    SilSimulation s;
    ASSERT_FALSE(s.sim->setUp());
    const auto *info = static_cast<const RtIOStreamInfo *>(s.slot(0));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->libraryName, SIL_TEST_TRANSPORT);
    EXPECT_TRUE(mxIsCell(info->arguments));
    EXPECT_EQ(info->protocol, 0.0);        // the protocol, TCP
    EXPECT_GT(info->port, 0.0);            // the port
    EXPECT_EQ(info->timeoutSeconds, 5.0);  // the timeout
    EXPECT_EQ(info->reservedFlag, 1);
    EXPECT_EQ(info->reservedValue, 9);
    EXPECT_EQ(info->reservedFlag2, 1);
    EXPECT_EQ(info->sendBufferSize, XIL_BUFFER_SIZE);
    EXPECT_EQ(info->recvBufferSize, XIL_BUFFER_SIZE);
    const auto *debugging = static_cast<const SIL_DEBUGGING_DATA_T *>(s.slot(2));
    ASSERT_NE(debugging, nullptr);
    EXPECT_STREQ(debugging->blockPath, "qsim_root/Quillet");
    EXPECT_STREQ(debugging->interfaceName,
                 "@xil.connectivity.SimulatorInterface.getSILPILInterface");
    EXPECT_EQ(debugging->one, 1);
    for (int i : {1, 3, 4, 5, 6, 7, 9, 10}) EXPECT_NE(s.slot(i), nullptr) << "slot " << i;
    EXPECT_EQ(s.slot(8), nullptr);
    EXPECT_EQ(*static_cast<int32_t *>(s.slot(5)), 1);
    EXPECT_EQ(*static_cast<int32_t *>(s.slot(4)), 0);
    EXPECT_FALSE(s.sim->finish());
}

}  // namespace
