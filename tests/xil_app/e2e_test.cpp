// End to end against the real Quillet program: started as a server on port
// 0, driven by a host over TCP, UDP and UDP with loss detection.
#include "e2e_support.h"

#include <cmath>
#include <limits>
#include <random>

extern "C" {
#include "Quillet.h"
#include "xil_protocol.h"
}

namespace xiltest {
namespace {

class EndToEnd : public ::testing::TestWithParam<Protocol> {
protected:
    Protocol protocol() const { return GetParam(); }
};

Bytes stepResponse(float input) {
    return response(concat({{1}, floatBytes(custom_output_fcn(input))}));
}

TEST_P(EndToEnd, StartCommandSendsTheReportThenTheTypeSize) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(command(0, 0));
    EXPECT_EQ(session.host->receive(kReportMessages.size()), kReportMessages);
    EXPECT_EQ(session.host->receiveMessage(), response({6, 1, 4}));
    session.shutDown();
    EXPECT_TRUE(session.host->sequenceNumbersInOrder());
}

struct CodeCase {
    uint8_t code;
    Bytes hostBytes;
    Bytes items;  // the response after the flag byte
};

// Every code with first argument 0, each in a fresh program, followed by a
// terminate (answered only when the machine is back awaiting commands) and
// the shutdown.
TEST_P(EndToEnd, EveryCommandCodeAnswers) {
    const CodeCase cases[] = {
        {0, command(0, 0), {6, 1, 4}},
        {1, command(1, 0), {}},
        {2, command(2, 0), {}},
        {3, stepCommand(0.75f), concat({{1}, floatBytes(custom_output_fcn(0.75f))})},
        {4, command(4, 0), {}},
        {5, command(5, 0, 1), {0, 9}},
        {6, command(6, 0, 1), {0, 10}},
        {7, command(7, 0), {}},
        {8, command(8, 0), {}},
        {11, command(11, 0, 1), {}},
        {12, command(12, 0), {}},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        Session session(QUILLET_PROGRAM, protocol());
        ASSERT_SESSION_READY(session);
        session.host->sendMessage(c.hostBytes);
        if (c.code == 0) {
            EXPECT_EQ(session.host->receive(kReportMessages.size()), kReportMessages);
        }
        EXPECT_EQ(session.host->receiveMessage(), response(c.items));
        session.host->sendMessage(command(4, 0));
        EXPECT_EQ(session.host->receiveMessage(), response({}));
        session.shutDown();
    }
}

TEST_P(EndToEnd, ShutdownAsFirstCommandExitsZero) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    session.shutDown();
}

// A host that closes its side right after command 10, without reading the
// answer, does not change the exit status: the answer's send itself worked.
TEST_P(EndToEnd, HostClosingRightAfterShutdownStillExitsZero) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(stepCommand(1.0f));
    ASSERT_EQ(session.host->receiveMessage(), stepResponse(1.0f));
    session.host->sendMessage(Bytes{10});
    session.host->close();
    auto status = session.process.waitExit();
    ASSERT_TRUE(status) << "the program did not end\n" << session.process.diagnostics();
    EXPECT_TRUE(status->exited && status->code == 0) << *status << "\n"
                                                     << session.process.diagnostics();
}

// Codes that are not allowed end the program with status 1 and no response.
TEST_P(EndToEnd, CodeNotAllowedEndsWithoutResponse) {
    for (uint8_t code : {9, 13, 255}) {
        SCOPED_TRACE(static_cast<int>(code));
        Session session(QUILLET_PROGRAM, protocol());
        ASSERT_SESSION_READY(session);
        session.host->sendMessage(concat({command(code, 0, 1), stepCommand(1.0f)}));
        session.expectFatalEnd();
        EXPECT_TRUE(session.host->atEndOfStream()) << "a response was sent";
    }
}

std::vector<float> specialInputs() {
    const float inf = std::numeric_limits<float>::infinity();
    const float pi = 3.14159265f;
    return {0.0f,
            -0.0f,
            inf,
            -inf,
            std::numeric_limits<float>::quiet_NaN(),
            -std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::signaling_NaN(),
            std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::min() / 3,
            std::numeric_limits<float>::min(),
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            pi,
            -pi,
            std::nextafter(pi, 4.0f),
            std::nextafter(-pi, -4.0f),
            3.5f,
            -7.0f,
            1e6f,
            -1e30f};
}

// The program's outputs against the model code linked into this test, bit
// for bit, with the raw bytes compared (NaN payloads included).
TEST_P(EndToEnd, StepOutputsMatchTheModelBitForBit) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(command(0, 0));
    ASSERT_TRUE(session.host->receive(kReportMessages.size()));
    ASSERT_TRUE(session.host->receiveMessage());
    session.host->sendMessage(command(1, 0));
    ASSERT_EQ(session.host->receiveMessage(), response({}));

    std::vector<float> inputs = specialInputs();
    std::mt19937 random(7177);
    for (int i = 0; i < 500; ++i) {
        uint32_t bits = random();
        float input;
        std::memcpy(&input, &bits, 4);
        inputs.push_back(input);
    }
    std::uniform_real_distribution<float> inRange(-3.5f, 3.5f);
    for (int i = 0; i < 500; ++i) {
        inputs.push_back(inRange(random));
    }
    for (float input : inputs) {
        session.host->sendMessage(stepCommand(input));
        ASSERT_EQ(session.host->receiveMessage(), stepResponse(input)) << "u = " << input;
    }
    session.shutDown();
}

TEST_P(EndToEnd, StepSplitOverHostMessages) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    const Bytes step = stepCommand(-1.5f);
    for (uint8_t byte : step) {
        session.host->sendMessage(Bytes{byte});
    }
    EXPECT_EQ(session.host->receiveMessage(), stepResponse(-1.5f));
    session.host->sendMessage(Bytes(step.begin(), step.begin() + 7));
    session.host->sendMessage(Bytes(step.begin() + 7, step.end()));
    EXPECT_EQ(session.host->receiveMessage(), stepResponse(-1.5f));
    session.shutDown();
}

TEST_P(EndToEnd, TwoCommandsInOneMessage) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(concat({stepCommand(0.1f), stepCommand(0.2f)}));
    EXPECT_EQ(session.host->receiveMessage(), stepResponse(0.1f));
    EXPECT_EQ(session.host->receiveMessage(), stepResponse(0.2f));
    session.shutDown();
}

TEST_P(EndToEnd, BackToBackStepsAnswerInOrder) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    const int count = 64;
    for (int i = 0; i < count; ++i) {
        session.host->sendMessage(stepCommand(0.01f * static_cast<float>(i)));
    }
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(session.host->receiveMessage(), stepResponse(0.01f * static_cast<float>(i))) << i;
    }
    session.shutDown();
    EXPECT_TRUE(session.host->sequenceNumbersInOrder());
}

TEST_P(EndToEnd, EmptyHostMessageIsConsumed) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    session.host->sendMessage({});
    session.host->sendMessage(stepCommand(2.0f));
    EXPECT_EQ(session.host->receiveMessage(), stepResponse(2.0f));
    session.shutDown();
}

TEST_P(EndToEnd, StepWithSecondArgumentTwoAnswersStatusSix) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(stepCommand(2.0f, 0, 2));
    EXPECT_EQ(session.host->receiveMessage(), response({0, 6}));
    // The failed step is not run again: the next command is read afresh.
    session.host->sendMessage(stepCommand(1.0f));
    EXPECT_EQ(session.host->receiveMessage(), stepResponse(1.0f));
    session.shutDown();
}

// The host goes away after an exchange. Over TCP the program sees the
// connection close; over UDP it learns of the lost host from the error its
// next receive reports once its response could not be delivered (the host's
// socket is closed while the program is held stopped, so the order is exact).
TEST_P(EndToEnd, HostDisappearingEndsTheProgram) {
    Session session(QUILLET_PROGRAM, protocol());
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(stepCommand(1.0f));
    ASSERT_EQ(session.host->receiveMessage(), stepResponse(1.0f));
    if (protocol() == Protocol::TCP) {
        session.host->close();
    } else {
        session.process.stop();
        session.host->sendMessage(stepCommand(2.0f));
        session.host->close();
        session.process.resume();
    }
    session.expectFatalEnd(milliseconds(10000));
}

INSTANTIATE_TEST_SUITE_P(Protocols, EndToEnd,
                         ::testing::Values(Protocol::TCP, Protocol::UDP,
                                           Protocol::UDPLossDetection),
                         [](const ::testing::TestParamInfo<Protocol> &info) {
                             return std::string(protocolName(info.param));
                         });

// Over TCP the loss of the host ends the program under every blocking
// option, whether it goes between commands or in the middle of one.
// The first datagrams of a loss-detection session, in both directions, with a short bound: a
// wrong first number makes one side drop the other's datagrams, and the exchange would then only
// end through the generous waits of the other tests, minutes later.
TEST(EndToEndUdp, FirstDatagramsAreNumberedFromZeroAndAnsweredWithinSeconds) {
    constexpr std::chrono::seconds kBound{3};
    Session session(QUILLET_PROGRAM, Protocol::UDPLossDetection);
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(command(0, 0));  // the host's datagram 0
    ASSERT_EQ(session.host->receive(kReportMessages.size(), kBound), kReportMessages)
        << "no answer within 3 s to the host's first datagram\n"
        << session.process.diagnostics();
    ASSERT_EQ(session.host->receiveMessage(kBound), response({6, 1, 4}));
    ASSERT_TRUE(session.host->sequenceNumbersInOrder())
        << "the application's first datagrams are not numbered from 0";
    session.host->sendMessage(command(4, 0));  // datagram 1: the expectation moved on by one
    ASSERT_EQ(session.host->receiveMessage(kBound), response({}))
        << "the host's second datagram was not taken\n"
        << session.process.diagnostics();
    EXPECT_TRUE(session.host->sequenceNumbersInOrder());
    session.shutDown();
}

TEST(EndToEndTcp, HostDisappearingUnderEveryBlockingOption) {
    const std::vector<std::vector<std::string>> options = {
        {"-blocking", "1"},
        {"-blocking", "0"},
        {"-blocking", "1", "-recv_timeout_secs", "1"},
        {"-blocking", "1", "-recv_timeout_secs", "0"},
        {"-blocking", "1", "-recv_timeout_secs", "-3"},
    };
    for (const auto &option : options) {
        for (size_t cut : {0u, 7u}) {
            SCOPED_TRACE(::testing::Message() << option.size() << " option words, " << option.back()
                                              << ", cut after " << cut);
            Session session(QUILLET_PROGRAM, Protocol::TCP, option);
            ASSERT_SESSION_READY(session);
            session.host->sendMessage(command(0, 0));
            ASSERT_TRUE(session.host->receive(kReportMessages.size()));
            ASSERT_EQ(session.host->receiveMessage(), response({6, 1, 4}));
            if (cut > 0) {
                const Bytes step = stepCommand(1.0f);
                session.host->sendMessage(
                    Bytes(step.begin(), step.begin() + static_cast<long>(cut)));
            }
            session.host->close();
            session.expectFatalEnd(milliseconds(10000));
        }
    }
}

// A peer that connects and leaves without a byte (a port probe, a health
// check) is not the host: the program drops it and serves the host that
// comes next, under every blocking option. Once a byte has come, the host
// leaving is final (the tests above).
TEST(EndToEndTcp, PeerLeavingBeforeTheFirstByteIsDroppedAndTheHostServed) {
    const std::vector<std::vector<std::string>> options = {
        {"-blocking", "1"}, {"-blocking", "0"}, {}, {"-blocking", "1", "-recv_timeout_secs", "1"}};
    for (const auto &option : options) {
        SCOPED_TRACE(::testing::Message() << option.size() << " option words");
        QuilletProcess process(QUILLET_PROGRAM, serverArguments(Protocol::TCP, option));
        auto port = process.waitForPort();
        ASSERT_TRUE(port) << process.diagnostics();
        for (int probe = 0; probe < 3; ++probe) {
            HostLink(Protocol::TCP, *port).close();
        }
        HostLink host(Protocol::TCP, *port);
        host.sendMessage(stepCommand(1.0f));
        EXPECT_EQ(host.receiveMessage(), stepResponse(1.0f)) << process.diagnostics();
        expectOrderlyShutdown(process, host);
    }
}

// A host message announcing more than the receive buffer holds ends the
// program without a response; a payload of the buffer's size is accepted.
TEST(EndToEndTcp, OversizedHostMessageEndsTheProgram) {
    Session session(QUILLET_PROGRAM, Protocol::TCP);
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(stepCommand(0.5f));
    ASSERT_EQ(session.host->receiveMessage(), stepResponse(0.5f));
    Bytes header{1};
    appendU32(header, XIL_BUFFER_SIZE + 1);
    session.host->sendRaw(concat({header, stepCommand(0.5f)}));
    session.expectFatalEnd();
    EXPECT_TRUE(session.host->atEndOfStream()) << "a response was sent";
}

TEST(EndToEndTcp, FullSizeHostMessageIsAccepted) {
    Session session(QUILLET_PROGRAM, Protocol::TCP);
    ASSERT_SESSION_READY(session);
    Bytes payload;
    while (payload.size() + 5 <= XIL_BUFFER_SIZE) {
        payload = concat({payload, command(4, 0)});
    }
    ASSERT_EQ(payload.size(), size_t{XIL_BUFFER_SIZE});
    session.host->sendMessage(payload);
    for (size_t i = 0; i < payload.size() / 5; ++i) {
        ASSERT_EQ(session.host->receiveMessage(), response({})) << i;
    }
    session.shutDown();
}

}  // namespace
}  // namespace xiltest
