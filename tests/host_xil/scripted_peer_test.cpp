// The services against a scripted peer that speaks the wire protocol: joining of partial
// responses, the coder-assumption check, and a peer that stops answering.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/sim_errors.h"
#include "host/xil/step_batch.h"
#include "host/xil/xil_host.h"
#include "scripted_peer.h"
#include "sil_session.h"

using namespace xiltest;
using ::testing::HasSubstr;

namespace {

const Bytes kReportLead = message(3, {1});
const Bytes kReportSection = message(3, {4, 0, 1, 1, 2, 0, 1, 1});

class ScriptedPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qsim::registerXilHostFunctions();
        qsim::clearSimulationErrors();
    }
    // Services connected to the peer through the real transport library; the stream record's
    // third number is the bound on every wait.
    bool connectTo(const ScriptedPeer &peer, SilSession &session, double timeoutSeconds = 2.0) {
        StreamInfoOutputs hook;
        hook.library = XIL_TRANSPORT_LIBRARY;
        hook.arguments = peer.clientArguments();
        hook.values[2] = timeoutSeconds;
        return session.loadTransport(hook) == 0 && session.createServices();
    }
};

}  // namespace

TEST_F(ScriptedPeerTest, ResponseSplitOverPartialAndCompleteMessagesIsJoined) {
    ScriptedPeer peer({{PeerStep::ReceiveMessage, {}},
                       {PeerStep::SendBytes, kReportLead},
                       {PeerStep::SendBytes, kReportSection},
                       {PeerStep::SendBytes, message(1, {0, 6, 1})},
                       {PeerStep::SendBytes, message(1, {2, 4})},
                       {PeerStep::ReceiveMessage, {}},
                       {PeerStep::SendBytes, message(1, {1, 0, 0})},  // flag 1: goes on
                       {PeerStep::SendBytes, message(1, {0})},        // empty partial
                       {PeerStep::SendBytes, message(1, {2})}});
    {
        SilSession session;
        ASSERT_TRUE(connectTo(peer, session));
        auto start = session.exchange(shortCommand(0));
        ASSERT_TRUE(start);
        EXPECT_EQ(start->payload, (Bytes{6, 1, 4}));
        EXPECT_EQ(start->flags, (std::vector<int>{2}));

        auto params = session.exchange(shortCommand(8));
        ASSERT_TRUE(params);
        EXPECT_EQ(params->flags, (std::vector<int>{1, 2}));
        EXPECT_EQ(params->payload, (Bytes{0, 0}));
        EXPECT_FALSE(qsim::lastSimulationError());
    }
    EXPECT_THAT(peer.finish(), ::testing::IsEmpty());
    // Each command went out as one message of type 1.
    EXPECT_EQ(peer.received(), (std::vector<Bytes>{shortCommand(0), shortCommand(8)}));
}

TEST_F(ScriptedPeerTest, AssumptionMismatchRaisesItsError) {
    ScriptedPeer peer({{PeerStep::ReceiveMessage, {}},
                       {PeerStep::SendBytes, kReportLead},
                       {PeerStep::SendBytes, message(3, {4, 0, 1, 1, 1, 3, 1, 0})},
                       {PeerStep::SendBytes, message(1, {2, 6, 1, 4})}});
    SilSession session;
    ASSERT_TRUE(connectTo(peer, session));
    EXPECT_FALSE(session.exchange(shortCommand(0)));
    auto error = qsim::lastSimulationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, "XIL:assumptions:Mismatch");
    EXPECT_THAT(error->message, HasSubstr("'Quillet'"));
    EXPECT_THAT(error->message,
                HasSubstr("configuration flag is 1 where the model was generated for 0"));
}

TEST_F(ScriptedPeerTest, MalformedReportRaisesItsError) {
    ScriptedPeer peer({{PeerStep::ReceiveMessage, {}}, {PeerStep::SendBytes, kReportSection}});
    SilSession session;
    ASSERT_TRUE(connectTo(peer, session));
    EXPECT_FALSE(session.exchange(shortCommand(0)));
    auto error = qsim::lastSimulationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, "XIL:assumptions:MalformedReport");
}

TEST_F(ScriptedPeerTest, SilentPeerTimesOutInsteadOfHanging) {
    ScriptedPeer peer({{PeerStep::ReceiveMessage, {}}, {PeerStep::SendBytes, message(1, {0, 6})}});
    SilSession session;
    ASSERT_TRUE(connectTo(peer, session, 1.0));
    EXPECT_FALSE(session.exchange(shortCommand(0)));
    auto error = qsim::lastSimulationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, "XIL:comms:Timeout");
    // A failed connection refuses further use with a clear error.
    EXPECT_FALSE(session.send(shortCommand(4)));
    EXPECT_EQ(qsim::lastSimulationError()->id, "XIL:comms:FailedBefore");
}

// Calls with handles that are null, released or of another service, or with an unloaded
// record, are refused with an error instead of crashing.
TEST_F(ScriptedPeerTest, BadHandlesAndRecordsAreRefused) {
    int notAHandle = 0;
    EXPECT_NE(xilCommsRun(nullptr, nullptr), 0);
    EXPECT_EQ(qsim::lastSimulationError()->id, "XIL:comms:BadArgument");
    EXPECT_NE(xilCommsRun(&notAHandle, nullptr), 0);
    EXPECT_EQ(xilHostAppSvcSend(&notAHandle, nullptr, 0, nullptr), 0);
    EXPECT_EQ(xilHostAppSvcGetIsResponseComplete(&notAHandle), 0);
    EXPECT_NE(xilCommsRegisterApplication(&notAHandle, &notAHandle), 0);
    xilCommsDestroy(&notAHandle);  // ignored
    xilHostAppSvcDestroy(&notAHandle);

    RtIOStreamInfo unloaded{};
    void *comms = nullptr;
    qsim::clearSimulationErrors();
    EXPECT_NE(xilCommsCreate(&comms, &unloaded, nullptr, 1, 0, nullptr), 0);
    EXPECT_EQ(comms, nullptr);
    EXPECT_THAT(qsim::lastSimulationError()->message, HasSubstr("no loaded transport"));

    // Arguments that are not a cell array of strings.
    RtIOStreamInfo info{};
    ASSERT_EQ(rtIOStreamLoadLib(&info, XIL_TRANSPORT_LIBRARY), 0);
    EXPECT_NE(rtIOStreamLoadLib(&info, XIL_TRANSPORT_LIBRARY), 0);  // already loaded
    info.arguments = mxCreateDoubleScalar(3);
    EXPECT_NE(xilCommsCreate(&comms, &info, nullptr, 1, 0, nullptr), 0);
    EXPECT_THAT(qsim::lastSimulationError()->message, HasSubstr("not a cell array of strings"));
    mxDestroyArray(info.arguments);
    // Arguments the transport refuses (port 80 is below its range): the open fails and the
    // error names them.
    info.arguments = mxCreateCellMatrix(1, 4);
    const char *args[] = {"-client", "1", "-port", "80"};
    for (int i = 0; i < 4; ++i) mxSetCell(info.arguments, i, mxCreateString(args[i]));
    // A timeout (the record's third number) outside its range is refused before any open.
    for (double timeout : {0.0, -1.0, 1e9, std::nan("")}) {
        info.timeoutSeconds = timeout;
        EXPECT_NE(xilCommsCreate(&comms, &info, nullptr, 1, 0, nullptr), 0);
        EXPECT_THAT(qsim::lastSimulationError()->message, HasSubstr("from 0.001 to 86400"))
            << timeout;
    }
    info.timeoutSeconds = 2.0;
    EXPECT_NE(xilCommsCreate(&comms, &info, nullptr, 1, 0, nullptr), 0);
    EXPECT_EQ(qsim::lastSimulationError()->id, "XIL:comms:OpenFailed");
    EXPECT_THAT(qsim::lastSimulationError()->message, HasSubstr("\"-port\" \"80\""));
    EXPECT_EQ(rtIOStreamUnloadLib(&info), 0);
    EXPECT_EQ(rtIOStreamUnloadLib(&info), 0);  // nothing left to unload
    mxDestroyArray(info.arguments);
}

// The batched step path reads each response with the block's item reader: an item that fails a
// step fails the batch with the id (and the text) the block raises for it, and the outputs of
// the steps before it are written.
TEST_F(ScriptedPeerTest, BatchedStepFailuresAreTheBlocksMessages) {
    const float y0 = 1.5f;
    Bytes firstAnswer = {2, 1, 0, 0, 0, 0};
    std::memcpy(firstAnswer.data() + 2, &y0, sizeof y0);
    struct Case {
        Bytes secondAnswer;  // the response to the second step: flag, then items
        const char *id;
        qsim::xil::MessageValue firstValue;  // the signal's name, the status, the item type
    } cases[] = {
        {{2, 5, 3}, "Connectivity:target:CaughtTargetSignalWithStderr", std::string("SIGSEGV")},
        {{2, 5, 0}, "Connectivity:target:CaughtTargetSignalWithStderr", std::string("SIGFPE")},
        {{2, 5, 4},
         "Connectivity:target:CaughtTargetSignalWithStderr",
         std::string("Unknown Signal")},
        {{2, 0, 6}, "PIL:pilverification:PILError", 6.0},
        {{2, 2, 0, 9, 0, 'h', 'i'}, "PIL:pilverification:MalformedResponse", 2.0},
        {{2, 5}, "PIL:pilverification:MalformedResponse", 5.0},
        {{2, 6, 1, 4}, "PIL:pilverification:UnknownResponseId", 6.0},
        {{2, 9, 1}, "PIL:pilverification:UnknownResponseId", 9.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ScriptedPeer peer({{PeerStep::ReceiveMessage, {}},
                           {PeerStep::SendBytes, message(1, firstAnswer)},
                           {PeerStep::SendBytes, message(1, c.secondAnswer)}});
        {
            SilSession session;
            ASSERT_TRUE(connectTo(peer, session));
            const std::vector<float> inputs = {0.25f, 0.5f};
            std::vector<float> outputs = {0.0f, 0.0f};
            auto error =
                qsim::xil::runStepBatch(session.comms(), session.appService(), inputs, outputs);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->id, c.id);
            ASSERT_FALSE(error->values.empty());
            EXPECT_EQ(error->values[0], c.firstValue);
            EXPECT_EQ(outputs[0], y0);
        }
        EXPECT_THAT(peer.finish(), ::testing::IsEmpty());
    }
}

// The host checks a send against the IO buffer the block grew, as a real host does: a step
// command's 13 bytes sent after growing the buffer to 5 are refused (and not sent), naming both
// sizes; the 5 bytes it grew for go out.
TEST_F(ScriptedPeerTest, SendPastTheGrownIOBufferIsRefused) {
    ScriptedPeer peer(std::vector<PeerStep>{{PeerStep::ReceiveMessage, {}}});
    {
        SilSession session;
        ASSERT_TRUE(connectTo(peer, session));
        XilIOBufferHandle *io = session.ioBuffer();
        ASSERT_EQ(xilHostAppSvcGrowIOBuffer(session.appService(), io, CMD_SHORT_SIZE, 0), 1);
        xilEncodeCommand(io->buffer, CMD_TERMINATE);
        EXPECT_EQ(xilHostAppSvcSend(session.appService(), io->buffer, CMD_STEP_SIZE, nullptr), 0);
        auto error = qsim::lastSimulationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, "XIL:comms:BadArgument");
        EXPECT_THAT(error->message, HasSubstr("13 bytes from offset 0 of the IO buffer, which was "
                                              "grown to 5 bytes"));
        EXPECT_EQ(xilHostAppSvcSend(session.appService(), io->buffer, CMD_SHORT_SIZE, nullptr), 1);
    }
    EXPECT_THAT(peer.finish(), ::testing::IsEmpty());
    EXPECT_EQ(peer.received(), (std::vector<Bytes>{shortCommand(CMD_TERMINATE)}));
}
