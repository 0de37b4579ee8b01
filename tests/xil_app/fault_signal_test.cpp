// The fault-signal report, end to end: a test build of the program whose
// model faults on chosen inputs answers the step with the signal item, ends
// the response and then ends, even when the fault strikes again each time the
// handler returns.
#include "e2e_support.h"

#include <string.h>

#include <tuple>

extern "C" {
#include "fault_model.h"
}

namespace xiltest {
namespace {

struct FaultCase {
    const char *what;
    float input;
    uint8_t code;  // RESP_SIGNAL code
    // How the process ends: by the signal, or with status 1 when the model
    // carries on after the handler and the next send finds the stream closed.
    int endSignal;
};

void PrintTo(const FaultCase &c, std::ostream *out) { *out << c.what; }

class FaultSignal : public ::testing::TestWithParam<std::tuple<FaultCase, Protocol>> {};

TEST_P(FaultSignal, StepResponseEndsWithTheSignalItem) {
    const FaultCase &c = std::get<0>(GetParam());
    Session session(QUILLET_FAULT_PROGRAM, std::get<1>(GetParam()));
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(command(0, 0));
    ASSERT_EQ(session.host->receive(kReportMessages.size()), kReportMessages);
    ASSERT_EQ(session.host->receiveMessage(), response({6, 1, 4}));
    // An ordinary step first: the model works until the chosen input.
    session.host->sendMessage(stepCommand(0.5f));
    ASSERT_TRUE(session.host->receiveMessage());

    session.host->sendMessage(stepCommand(c.input));
    EXPECT_EQ(session.host->receiveMessage(), response({5, c.code}))
        << session.process.diagnostics();
    // The handler closes the stream, which first waits for the host to close
    // its side.
    session.host->close();

    auto status = session.process.waitExit();
    ASSERT_TRUE(status) << "the program did not end\n" << session.process.diagnostics();
    if (c.endSignal != 0) {
        EXPECT_TRUE(status->signaled && status->signal == c.endSignal) << *status;
    } else {
        EXPECT_TRUE(status->exited && status->code == 1) << *status;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSignal,
    ::testing::Combine(::testing::Values(FaultCase{"RaisedSegv", FAULT_INPUT_RAISE_SEGV, 3, 0},
                                         FaultCase{"AccessViolation", FAULT_INPUT_ACCESS_VIOLATION,
                                                   3, SIGSEGV},
                                         FaultCase{"Abort", FAULT_INPUT_ABORT, 2, SIGABRT},
                                         FaultCase{"RaisedFpe", FAULT_INPUT_RAISE_FPE, 0, 0},
                                         FaultCase{"RaisedIll", FAULT_INPUT_RAISE_ILL, 1, 0}),
                       ::testing::Values(Protocol::TCP, Protocol::UDP, Protocol::UDPLossDetection)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).what) + "_" +
               protocolName(std::get<1>(info.param));
    });

struct WaitingCase {
    int signal;
    uint8_t code;  // RESP_SIGNAL code
};

class FaultSignalWhileWaiting : public ::testing::TestWithParam<std::tuple<WaitingCase, Protocol>> {
};

// A fault signal that comes while the program sleeps in its receive, waiting
// for the next command: the host gets the signal item, and the program ends
// with exit status 1 (the handler closed the stream under the receive, which
// then fails) instead of a crash.
TEST_P(FaultSignalWhileWaiting, SendsTheSignalItemAndEndsWithStatusOne) {
    const WaitingCase &c = std::get<0>(GetParam());
    Session session(QUILLET_PROGRAM, std::get<1>(GetParam()));
    ASSERT_SESSION_READY(session);
    session.host->sendMessage(stepCommand(0.5f));
    ASSERT_TRUE(session.host->receiveMessage());
    ASSERT_TRUE(session.process.waitUntilSleeping()) << session.process.diagnostics();
    kill(session.process.pid(), c.signal);
    EXPECT_EQ(session.host->receiveMessage(), response({5, c.code}))
        << session.process.diagnostics();
    // A TCP server's close waits for the host to close its side.
    session.host->close();
    session.expectFatalEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSignalWhileWaiting,
    ::testing::Combine(::testing::Values(WaitingCase{SIGSEGV, 3}, WaitingCase{SIGFPE, 0}),
                       ::testing::Values(Protocol::TCP, Protocol::UDP, Protocol::UDPLossDetection)),
    [](const auto &info) {
        return std::string(sigabbrev_np(std::get<0>(info.param).signal)) + "_" +
               protocolName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace xiltest
