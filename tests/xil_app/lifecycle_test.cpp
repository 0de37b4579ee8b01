// Start-up, shutdown and the fault-signal report, on the in-memory transport.
#include "xil_test_support.h"

namespace xiltest {
namespace {

using Lifecycle = AppFixture;

TEST_F(Lifecycle, StartupHandsTheWholeArgumentVectorToTheTransport) {
    EXPECT_EQ(fakeStreamOpenArgc(), argc);
    EXPECT_EQ(fakeStreamOpenArgv(), reinterpret_cast<void **>(argv));
    EXPECT_EQ(fakeStreamSendCalls(), 0) << "nothing is sent during start-up";
    EXPECT_EQ(fakeStreamRecvCalls(), 0);
}

TEST_F(Lifecycle, StartupFailsWhenTheStreamCannotBeOpened) {
    fakeStreamReset();
    fakeStreamSetOpenResult(-1);
    EXPECT_EQ(tgtStartup(argc, argv), 1);
    EXPECT_EQ(fakeStreamSendCalls(), 0);
}

TEST_F(Lifecycle, FaultHandlersAreInstalledOneShot) {
    for (int sig : {SIGFPE, SIGILL, SIGABRT, SIGSEGV}) {
        struct sigaction action;
        ASSERT_EQ(sigaction(sig, nullptr, &action), 0);
        EXPECT_NE(action.sa_handler, SIG_DFL) << sig;
        EXPECT_NE(action.sa_handler, SIG_IGN) << sig;
        EXPECT_TRUE(action.sa_flags & SA_RESETHAND) << sig;
    }
}

TEST_F(Lifecycle, ShutdownClosesTheStream) {
    EXPECT_EQ(tgtShutdown(), 0);
    EXPECT_EQ(fakeStreamCloseCalls(), 1);
    EXPECT_FALSE(fakeStreamIsOpen());
    // A close that fails changes nothing.
    EXPECT_EQ(tgtShutdown(), 0);
    EXPECT_EQ(fakeStreamCloseCalls(), 2);
}

TEST_F(Lifecycle, RunLoopEndsOnShutdownRequest) {
    pushMessage(concat({command(CMD_TERMINATE, 0), Bytes{CMD_SHUTDOWN}}));
    EXPECT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    EXPECT_EQ(tgtRunOnce(), TGT_RUN_SHUTDOWN);
}

// The signal item goes after whatever the response in progress holds, ends
// it, and the stream is closed.
TEST_F(Lifecycle, FaultSignalEndsTheResponseInProgress) {
    struct Case {
        int sig;
        uint8_t code;
    };
    for (const Case &c :
         {Case{SIGFPE, 0}, Case{SIGILL, 1}, Case{SIGABRT, 2}, Case{SIGSEGV, 3}, Case{SIGTERM, 4}}) {
        SCOPED_TRACE(c.sig);
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
        const Bytes partial{RESP_OUTPUT_DATA, 0xAA};
        ASSERT_EQ(tgtTxAppend(partial.data(), 2), 0);
        tgtOnFaultSignal(c.sig);
        EXPECT_EQ(sentBytes(),
                  message(concat({{RESP_COMPLETE}, partial, {RESP_SIGNAL, c.code}}), MSG_TYPE_APP));
        EXPECT_EQ(fakeStreamCloseCalls(), 1);
        EXPECT_FALSE(fakeStreamIsOpen());
        // After the report nothing can be sent any more: the next response fails.
        EXPECT_NE(tgtEndResponse(), 0);
    }
}

}  // namespace
}  // namespace xiltest
