// Command machine: the path each code takes through its states, every command's
// response, step outputs against the model, failure statuses and fatal conditions.
#include "xil_test_support.h"

#include <cmath>
#include <limits>
#include <random>

extern "C" {
#include "Quillet.h"
}

namespace xiltest {
namespace {

using CommandMachine = AppFixture;

constexpr int32_t AWAIT = TGT_STATE_AWAIT_COMMAND;
constexpr int32_t FIRST = TGT_STATE_FIRST_ARGUMENT;
constexpr int32_t SECOND = TGT_STATE_SECOND_ARGUMENT;
constexpr int32_t INPUT = TGT_STATE_INPUT_DATA;
constexpr int32_t EXECUTE = TGT_STATE_EXECUTE;
constexpr int32_t OUTPUT = TGT_STATE_OUTPUT_DATA;
constexpr int32_t FINISH = TGT_STATE_FINISH;
constexpr int32_t REFUSED = TGT_STATE_PROTOCOL_ERROR;

// The states a command passes through from its code byte to the end of its response, as the
// transition function leads it: which arguments it reads, whether it moves data, whether it
// runs a handler.
std::vector<int32_t> pathOf(int32_t code) {
    std::vector<int32_t> path = {AWAIT};
    while (path.back() != FINISH && path.back() != REFUSED && path.size() <= 8)
        path.push_back(tgtNextState(path.back(), code));
    return path;
}

TEST(CommandPaths, EachCodeTakesItsPathToTheResponse) {
    const struct {
        int32_t code;
        std::vector<int32_t> path;
    } cases[] = {
        // Start: one argument, the report and type size in the handler, no data.
        {CMD_START, {AWAIT, FIRST, EXECUTE, FINISH}},
        // One argument, an (empty) input list, the handler, an (empty) output list.
        {CMD_INITIALIZE, {AWAIT, FIRST, INPUT, EXECUTE, OUTPUT, FINISH}},
        {CMD_SYSTEM_INITIALIZE, {AWAIT, FIRST, INPUT, EXECUTE, OUTPUT, FINISH}},
        {CMD_TERMINATE, {AWAIT, FIRST, INPUT, EXECUTE, OUTPUT, FINISH}},
        {12, {AWAIT, FIRST, INPUT, EXECUTE, OUTPUT, FINISH}},
        // Two arguments, then data both ways around the handler.
        {CMD_STEP, {AWAIT, FIRST, SECOND, INPUT, EXECUTE, OUTPUT, FINISH}},
        {5, {AWAIT, FIRST, SECOND, INPUT, EXECUTE, OUTPUT, FINISH}},
        {6, {AWAIT, FIRST, SECOND, INPUT, EXECUTE, OUTPUT, FINISH}},
        // No handler: one argument, straight to the output list.
        {CMD_READ_OUTPUTS, {AWAIT, FIRST, OUTPUT, FINISH}},
        // Parameters: one argument and input data, no output list.
        {CMD_PARAMETERS, {AWAIT, FIRST, INPUT, EXECUTE, FINISH}},
        // Acknowledge: two arguments and input data, no handler (refused at the top level
        // before it starts, see CodesNotAllowedAreFatalWithoutResponse).
        {CMD_ACKNOWLEDGE, {AWAIT, FIRST, SECOND, INPUT, FINISH}},
        // Shutdown is one byte, answered before the machine moves on: it has no argument.
        {CMD_SHUTDOWN, {AWAIT, FIRST, REFUSED}},
        {11, {AWAIT, FIRST, SECOND, INPUT, EXECUTE, FINISH}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pathOf(c.code), c.path) << "code " << c.code;
    }
}

// Codes outside the table are refused in every state but the output data state, whose only
// way on is to the response; states outside the machine refuse every code.
TEST(CommandPaths, OutsideTheMachine) {
    for (int32_t code : {-1, 13, 14, 255, 1000}) {
        EXPECT_EQ(pathOf(code), (std::vector<int32_t>{AWAIT, REFUSED})) << "code " << code;
        EXPECT_EQ(tgtNextState(OUTPUT, code), FINISH) << "code " << code;
    }
    for (int32_t state : {-1, FINISH, 7, 100}) {
        for (int32_t code = 0; code <= 12; ++code) {
            EXPECT_EQ(tgtNextState(state, code), REFUSED) << "code " << code << ", state " << state;
        }
    }
}

const Bytes kReport = {3, 1, 0, 0, 0, 1, 3, 8, 0, 0, 0, 4, 0, 1, 1, 2, 0, 1, 1};

Bytes response(const Bytes &items) {
    return message(concat({{RESP_COMPLETE}, items}), MSG_TYPE_APP);
}

struct CommandCase {
    uint8_t code;
    Bytes hostBytes;
    Bytes expectedItems;  // the response after the flag byte
    int32_t runResult;
};

// Every code with first argument 0 (second argument 1 where there is one).
TEST_F(CommandMachine, EveryCodeAnswersAsItShould) {
    const float input = 0.5f;
    const float output = custom_output_fcn(input);
    const CommandCase cases[] = {
        {0, command(0, 0), {RESP_TYPE_SIZE, TYPE_ID_SINGLE, 4}, TGT_RUN_GO_ON},
        {1, command(1, 0), {}, TGT_RUN_GO_ON},
        {2, command(2, 0), {}, TGT_RUN_GO_ON},
        {3, stepCommand(input), concat({{RESP_OUTPUT_DATA}, floatBytes(output)}), TGT_RUN_GO_ON},
        {4, command(4, 0), {}, TGT_RUN_GO_ON},
        {5, command(5, 0, 1), {RESP_STATUS, 9}, TGT_RUN_GO_ON},
        {6, command(6, 0, 1), {RESP_STATUS, 10}, TGT_RUN_GO_ON},
        {7, command(7, 0), {}, TGT_RUN_GO_ON},
        {8, command(8, 0), {}, TGT_RUN_GO_ON},
        {10, Bytes{10}, {RESP_STATUS, 8}, TGT_RUN_SHUTDOWN},
        {11, command(11, 0, 1), {}, TGT_RUN_GO_ON},
        {12, command(12, 0), {}, TGT_RUN_GO_ON},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
        // The command, then a terminate that shows the machine reads afresh.
        pushMessage(c.hostBytes);
        pushMessage(command(CMD_TERMINATE, 0));
        EXPECT_EQ(tgtRunOnce(), c.runResult);
        Bytes expected =
            concat({c.code == CMD_START ? kReport : Bytes{}, response(c.expectedItems)});
        EXPECT_EQ(sentBytes(), expected);
        if (c.runResult == TGT_RUN_GO_ON) {
            EXPECT_EQ(tgtCommandState(), TGT_STATE_AWAIT_COMMAND);
            fakeStreamClearSent();
            EXPECT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
            EXPECT_EQ(sentBytes(), response({}));
        }
    }
}

// First argument 1: the handlers that look at it fail with their status;
// no input data is read for it, so a step is nine bytes.
TEST_F(CommandMachine, NonZeroFirstArgumentFailsWithTheCommandsStatus) {
    const CommandCase cases[] = {
        {0, command(0, 1), {RESP_TYPE_SIZE, TYPE_ID_SINGLE, 4}, TGT_RUN_GO_ON},
        {1, command(1, 1), {RESP_STATUS, 4}, TGT_RUN_GO_ON},
        {2, command(2, 1), {RESP_STATUS, 5}, TGT_RUN_GO_ON},
        {3, command(3, 1, 1), {RESP_STATUS, 6}, TGT_RUN_GO_ON},
        {4, command(4, 1), {RESP_STATUS, 8}, TGT_RUN_GO_ON},
        {5, command(5, 1, 7), {RESP_STATUS, 9}, TGT_RUN_GO_ON},
        {6, command(6, 1, 7), {RESP_STATUS, 10}, TGT_RUN_GO_ON},
        {7, command(7, 1), {}, TGT_RUN_GO_ON},
        {8, command(8, 1), {RESP_STATUS, 3}, TGT_RUN_GO_ON},
        {11, command(11, 1, 7), {RESP_STATUS, 7}, TGT_RUN_GO_ON},
        {12, command(12, 1), {RESP_STATUS, 11}, TGT_RUN_GO_ON},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
        pushMessage(c.hostBytes);
        pushMessage(command(CMD_TERMINATE, 0));
        EXPECT_EQ(tgtRunOnce(), c.runResult);
        Bytes expected =
            concat({c.code == CMD_START ? kReport : Bytes{}, response(c.expectedItems)});
        EXPECT_EQ(sentBytes(), expected);
        // After a failure status the machine awaits the next command: the
        // failed step is not run again, the terminate is read and answered.
        EXPECT_EQ(tgtCommandState(), TGT_STATE_AWAIT_COMMAND);
        fakeStreamClearSent();
        EXPECT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
        EXPECT_EQ(sentBytes(), response({}));
    }
}

TEST_F(CommandMachine, StepWithSecondArgumentTwoFailsAndLeavesYAlone) {
    pushMessage(stepCommand(1.0f));
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    const float before = y;
    fakeStreamClearSent();
    pushMessage(stepCommand(2.0f, 0, 2));
    pushMessage(stepCommand(3.0f));
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    EXPECT_EQ(sentBytes(), response({RESP_STATUS, 6}));
    EXPECT_EQ(std::memcmp(&y, &before, 4), 0);
    fakeStreamClearSent();
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    EXPECT_EQ(sentBytes(),
              response(concat({{RESP_OUTPUT_DATA}, floatBytes(custom_output_fcn(3.0f))})));
}

TEST_F(CommandMachine, InitializeWithFirstArgumentOneStillClearsY) {
    pushMessage(stepCommand(0.25f));
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    ASSERT_NE(y, 0.0f);
    fakeStreamClearSent();
    pushMessage(command(CMD_INITIALIZE, 1));
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    EXPECT_EQ(sentBytes(), response({RESP_STATUS, 4}));
    EXPECT_EQ(y, 0.0f);
    EXPECT_FALSE(std::signbit(y));
}

std::vector<float> specialInputs() {
    const float inf = std::numeric_limits<float>::infinity();
    const float pi = 3.14159265358979f;
    return {0.0f,
            -0.0f,
            inf,
            -inf,
            std::numeric_limits<float>::quiet_NaN(),
            -std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::min() / 2,
            std::numeric_limits<float>::min(),
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            pi,
            -pi,
            std::nextafter(pi, 4.0f),
            std::nextafter(-pi, -4.0f),
            4.0f,
            -100.0f,
            1e10f,
            0.5f,
            1.0f};
}

void expectStepOutput(float input) {
    const float expected = custom_output_fcn(input);
    fakeStreamClearSent();
    pushMessage(stepCommand(input));
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    auto messages = sentMessages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].payload.size(), 6u);
    EXPECT_EQ(messages[0].payload[0], RESP_COMPLETE);
    EXPECT_EQ(messages[0].payload[1], RESP_OUTPUT_DATA);
    EXPECT_EQ(Bytes(messages[0].payload.begin() + 2, messages[0].payload.end()),
              floatBytes(expected))
        << "u = " << input;
}

TEST_F(CommandMachine, StepOutputsMatchTheModelBitForBit) {
    for (float input : specialInputs()) {
        SCOPED_TRACE(input);
        expectStepOutput(input);
    }
    std::mt19937 random(20240611);
    for (int i = 0; i < 2000; ++i) {
        uint32_t bits = random();
        float input;
        std::memcpy(&input, &bits, 4);
        expectStepOutput(input);
    }
}

TEST_F(CommandMachine, BackToBackStepsAnswerInOrder) {
    pushChunk(concat(
        {message(stepCommand(1.0f)), message(stepCommand(2.0f)), message(stepCommand(3.0f))}));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    }
    Bytes expected;
    for (float input : {1.0f, 2.0f, 3.0f}) {
        expected =
            concat({expected,
                    response(concat({{RESP_OUTPUT_DATA}, floatBytes(custom_output_fcn(input))}))});
    }
    EXPECT_EQ(sentBytes(), expected);
}

// Each step costs the application three receives (type, length, payload)
// and one send.
TEST_F(CommandMachine, OneStepIsThreeReceivesAndOneSend) {
    for (int i = 0; i < 10; ++i) {
        pushMessage(stepCommand(static_cast<float>(i)));
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    }
    EXPECT_EQ(fakeStreamRecvCalls(), 30);
    EXPECT_EQ(fakeStreamSendCalls(), 10);
}

Bytes stepResponse(float input) {
    return response(concat({{RESP_OUTPUT_DATA}, floatBytes(custom_output_fcn(input))}));
}

// The responses to the commands of one host message leave in one send.
TEST_F(CommandMachine, StepsOfOneHostMessageAreAnsweredInOneSend) {
    Bytes commands;
    Bytes expected;
    for (int i = 0; i < 1024; ++i) {
        const float input = 0.003f * static_cast<float>(i);
        commands = concat({commands, stepCommand(input)});
        expected = concat({expected, stepResponse(input)});
    }
    pushMessage(commands);
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON) << i;
    }
    EXPECT_EQ(fakeStreamSendCalls(), 1);
    EXPECT_EQ(sentBytes(), expected);
}

// More responses than the transmit buffer holds beside a message in progress
// leave in several sends, all of them, in order.
TEST_F(CommandMachine, ResponsesBeyondTheBufferLeaveInSeveralSends) {
    Bytes commands;
    Bytes expected;
    while (commands.size() + 5 <= XIL_BUFFER_SIZE) {
        commands = concat({commands, command(CMD_TERMINATE, 0)});
        expected = concat({expected, response({})});
    }
    pushMessage(commands);
    for (size_t i = 0; i < commands.size() / 5; ++i) {
        ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON) << i;
    }
    EXPECT_EQ(sentBytes(), expected);
    EXPECT_GT(fakeStreamSendCalls(), 1);
    EXPECT_LT(fakeStreamSendCalls(), 10);
}

// A response waiting for the rest of the host's message goes out before the
// program waits for the host's next message, which may depend on it.
TEST_F(CommandMachine, WaitingResponseLeavesBeforeTheNextMessageIsAwaited) {
    const Bytes second = stepCommand(2.0f);
    pushMessage(concat({stepCommand(1.0f), Bytes(second.begin(), second.begin() + 7)}));
    pushMessage(Bytes(second.begin() + 7, second.end()));
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    EXPECT_EQ(fakeStreamSendCalls(), 0) << "the first response waits while the message holds more";
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    EXPECT_EQ(fakeStreamSendCalls(), 2);
    EXPECT_EQ(sentBytes(), concat({stepResponse(1.0f), stepResponse(2.0f)}));
}

// What follows a waiting response in the same host message: the report of a
// start command goes behind it, so does the shutdown answer, and a fatal code
// still lets it out.
TEST_F(CommandMachine, WaitingResponseKeepsItsPlaceInTheStream) {
    struct Case {
        const char *what;
        Bytes next;
        Bytes expected;
        int32_t end;
    };
    const Case cases[] = {
        {"start", command(CMD_START, 0),
         concat({stepResponse(1.0f), kReport, response({RESP_TYPE_SIZE, TYPE_ID_SINGLE, 4})}),
         TGT_RUN_GO_ON},
        {"shutdown", Bytes{CMD_SHUTDOWN}, concat({stepResponse(1.0f), response({RESP_STATUS, 8})}),
         TGT_RUN_SHUTDOWN},
        {"code not allowed", command(13, 0, 1), stepResponse(1.0f), TGT_RUN_FATAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
        pushMessage(concat({stepCommand(1.0f), c.next}));
        ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
        EXPECT_EQ(tgtRunOnce(), c.end);
        EXPECT_EQ(sentBytes(), c.expected);
    }
}

TEST_F(CommandMachine, StepSplitOneBytePerMessage) {
    const Bytes step = stepCommand(-2.5f);
    for (uint8_t byte : step) {
        pushMessage(Bytes{byte});
    }
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    EXPECT_EQ(sentBytes(),
              response(concat({{RESP_OUTPUT_DATA}, floatBytes(custom_output_fcn(-2.5f))})));
}

// Codes the machine does not allow end the program with nothing sent; 9
// only belongs inside a nested exchange, which this application never opens.
TEST_F(CommandMachine, CodesNotAllowedAreFatalWithoutResponse) {
    for (uint8_t code : {9, 13, 14, 200, 255}) {
        SCOPED_TRACE(static_cast<int>(code));
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
        pushMessage(concat({command(code, 0, 1), stepCommand(1.0f)}));
        EXPECT_EQ(runUntilStopped(), TGT_RUN_FATAL);
        EXPECT_EQ(sentBytes(), Bytes{});
    }
}

TEST_F(CommandMachine, ShutdownAsFirstCommand) {
    pushMessage(Bytes{CMD_SHUTDOWN});
    EXPECT_EQ(runUntilStopped(), TGT_RUN_SHUTDOWN);
    EXPECT_EQ(sentBytes(), response({RESP_STATUS, 8}));
    EXPECT_EQ(fakeStreamSendCalls(), 1);
}

TEST_F(CommandMachine, ShutdownWhoseAnswerCannotBeSentIsFatal) {
    fakeStreamFailSendsFrom(0);
    pushMessage(Bytes{CMD_SHUTDOWN});
    EXPECT_EQ(runUntilStopped(), TGT_RUN_FATAL);
}

TEST_F(CommandMachine, FailedSendsAreFatal) {
    struct Case {
        const char *what;
        Bytes hostBytes;
        int failingSend;
    };
    const Case cases[] = {
        {"step response", stepCommand(1.0f), 0},
        {"failure status", stepCommand(1.0f, 0, 2), 0},
        {"first report message", command(CMD_START, 0), 0},
        {"second report message", command(CMD_START, 0), 1},
        {"start response", command(CMD_START, 0), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
        fakeStreamFailSendsFrom(c.failingSend);
        pushMessage(c.hostBytes);
        pushMessage(command(CMD_TERMINATE, 0));
        EXPECT_EQ(tgtRunOnce(), TGT_RUN_FATAL);
        EXPECT_EQ(fakeStreamSendCalls(), c.failingSend + 1) << "nothing more is tried";
    }
}

// The host goes away or the transport fails in the middle of a command.
TEST_F(CommandMachine, LostHostInsideACommandIsFatal) {
    for (FakeEndOfInput end : {FAKE_END_PEER_LOST, FAKE_END_FAIL}) {
        for (size_t cut : {1u, 3u, 5u, 9u, 12u}) {
            SCOPED_TRACE(::testing::Message() << "end " << end << ", cut after " << cut);
            fakeStreamReset();
            ASSERT_EQ(tgtStartup(argc, argv), 0);
            fakeStreamSetEndOfInput(end);
            const Bytes step = stepCommand(1.0f);
            pushMessage(Bytes(step.begin(), step.begin() + cut));
            EXPECT_EQ(runUntilStopped(), TGT_RUN_FATAL);
            EXPECT_EQ(sentBytes(), Bytes{});
        }
    }
}

TEST_F(CommandMachine, LostHostBetweenCommandsIsFatal) {
    pushMessage(stepCommand(1.0f));
    EXPECT_EQ(runUntilStopped(), TGT_RUN_FATAL);
    EXPECT_EQ(sentMessages().size(), 1u);
}

TEST_F(CommandMachine, SecondStartSendsTheReportAgain) {
    pushMessage(concat({command(CMD_START, 0), command(CMD_START, 0)}));
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    ASSERT_EQ(tgtRunOnce(), TGT_RUN_GO_ON);
    Bytes once = concat({kReport, response({RESP_TYPE_SIZE, TYPE_ID_SINGLE, 4})});
    EXPECT_EQ(sentBytes(), concat({once, once}));
}

TEST(DataAddressLists, OnlyTheStepWithFirstArgumentZeroMovesData) {
    for (int code = -1; code <= 13; ++code) {
        for (uint32_t first : {0u, 1u, 0xFFFFFFFFu}) {
            for (uint32_t second : {0u, 1u, 2u}) {
                DataAddressList in = tgtInputDataList(first, code, second);
                DataAddressList out = tgtOutputDataList(first, code, second);
                if (first == 0 && code == CMD_STEP) {
                    ASSERT_NE(in, nullptr);
                    ASSERT_NE(out, nullptr);
                    EXPECT_EQ(in[0].count, 4u);
                    EXPECT_EQ(in[0].address, static_cast<void *>(&u));
                    EXPECT_EQ(in[1].count, 0u);
                    EXPECT_EQ(out[0].count, 4u);
                    EXPECT_EQ(out[0].address, static_cast<void *>(&y));
                    EXPECT_EQ(out[1].count, 0u);
                } else {
                    EXPECT_EQ(in, nullptr) << code << " " << first;
                    EXPECT_EQ(out, nullptr) << code << " " << first;
                }
            }
        }
    }
}

}  // namespace
}  // namespace xiltest
