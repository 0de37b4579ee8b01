/*
 * Exercises CommsEngine over an in-memory transport instead of a real connection. Each test shapes
 * the fixture's FakeStream, opens an engine on four plain functions that reach that stream through
 * the global `fake`, and then sends, or runs until a sink has collected enough payloads. Results
 * are judged from the payloads in the sinks, the bytes and call counts the stream recorded, and
 * the id of the returned error. Operations answer an empty optional on success, which is why
 * success is asserted with ASSERT_FALSE.
 */
#include "host/xil/comms_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>

#include "host/xil/message_catalog.h"
#include "host/xil/wire_format.h"

using namespace qsim::xil;
using Bytes = std::vector<std::uint8_t>;

namespace {

// An in-memory transport: receives are served from a script of chunks (an empty chunk is a
// receive that brings nothing), sends are recorded.
struct FakeStream {
    std::vector<std::string> openArgs;
    // Serves both as the result of open and as the connection id that send must be called with and
    // close records. A negative value makes the open fail.
    int openResult = 7;
    std::deque<Bytes> recvScript;
    bool recvFails = false;
    bool sendFails = false;
    std::size_t sendLimit = SIZE_MAX;  // bytes accepted per send call
    std::vector<Bytes> sends;
    int recvCalls = 0;
    // Stays -1 until close is called, so a test can tell "never closed" from a close of id 7.
    int closedId = -1;
};
// The transport functions take no context argument, so they find the running test's stream here.
// The fixture sets it before an engine exists and clears it after the test body.
FakeStream *fake = nullptr;
// Set from a test's own thread to free an engine that is stuck: every transport call fails.
std::atomic<bool> transportBroken = false;

int fakeOpen(int argc, void *argv[]) {
    for (int i = 0; i < argc; ++i) fake->openArgs.emplace_back(static_cast<char *>(argv[i]));
    return fake->openResult;
}
int fakeSend(int id, const void *src, std::size_t size, std::size_t *sent) {
    EXPECT_EQ(id, fake->openResult);
    *sent = 0;
    if (fake->sendFails || transportBroken) return -1;
    // A limit of 0 gives a call that succeeds and moves nothing, which is the sending counterpart
    // of silence.
    const std::size_t n = std::min(size, fake->sendLimit);
    const auto *p = static_cast<const std::uint8_t *>(src);
    fake->sends.emplace_back(p, p + n);
    *sent = n;
    return 0;
}
int fakeRecv(int, void *dst, std::size_t size, std::size_t *got) {
    ++fake->recvCalls;
    *got = 0;
    if (fake->recvFails || transportBroken) return -1;
    // Running out of script is silence, not an error: the call succeeds with zero bytes, so an
    // engine that still waits for more ends in its timeout.
    if (fake->recvScript.empty()) return 0;
    Bytes chunk = std::move(fake->recvScript.front());
    fake->recvScript.pop_front();
    const std::size_t n = std::min(size, chunk.size());
    if (n > 0) std::memcpy(dst, chunk.data(), n);
    // Puts the part that did not fit back at the front, so a receive with a small buffer neither
    // loses bytes nor changes their order.
    if (n < chunk.size()) fake->recvScript.emplace_front(chunk.begin() + n, chunk.end());
    *got = n;
    return 0;
}
int fakeClose(int id) {
    fake->closedId = id;
    return 0;
}

struct RecordingSink : MessageSink {
    std::vector<Bytes> payloads;
    std::optional<XilError> deliver(std::span<const std::uint8_t> p) override {
        // Copies the bytes, so the record does not depend on what the engine does with its buffer
        // after the call.
        payloads.emplace_back(p.begin(), p.end());
        return std::nullopt;
    }
};

// Frames a payload with the same appendMessage the library offers: one type byte, the payload
// length in four bytes with the low byte first, then the payload. message(1, {2}) gives 1, 1, 0,
// 0, 0, 2.
Bytes message(std::uint8_t type, const Bytes &payload) {
    Bytes out;
    appendMessage(out, type, payload);
    return out;
}
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The start command's traffic: two report messages, then the response 6, 1, 4.
const Bytes kStartTraffic =
    concat({message(3, {1}), message(3, {4, 0, 1, 1, 2, 0, 1, 1}), message(1, {2, 6, 1, 4})});

class CommsEngineTest : public ::testing::Test {
protected:
    // Tests that reset the stream assign a new value to this member, which keeps its address, so
    // the pointer stays good.
    CommsEngineTest() { fake = &stream; }
    ~CommsEngineTest() override { fake = nullptr; }

    // Opens an engine with both sinks registered, or records a test failure and returns null. The
    // sinks are registered by address; they are fixture members and so outlive an engine held by
    // the test body.
    std::unique_ptr<CommsEngine> open(CommsOptions options = {}) {
        // Options that still carry the default timeout get 300 ms, so that tests of silence end
        // quickly. Any other value a test has set is kept.
        if (options.inactivityTimeout == CommsOptions{}.inactivityTimeout)
            options.inactivityTimeout = std::chrono::milliseconds(300);
        auto opened = CommsEngine::open({fakeOpen, fakeSend, fakeRecv, fakeClose},
                                        {"-client", "1", "-port", "1234"}, std::move(options));
        if (!opened.ok()) {
            ADD_FAILURE() << renderMessage(opened.error());
            return nullptr;
        }
        auto engine = std::move(opened).value();
        engine->registerSink(MSG_TYPE_APP, &app);
        engine->registerSink(MSG_TYPE_ASSUMPTIONS, &assumptions);
        return engine;
    }
    // Runs until the application sink has received `count` messages in all.
    std::optional<XilError> runFor(CommsEngine &engine, std::size_t count) {
        // The count is a total since the sink was last cleared, not a number of new messages: to
        // wait for one more message after the first, a test passes 2.
        return engine.runUntil([&] { return app.payloads.size() >= count; });
    }

    FakeStream stream;
    RecordingSink app, assumptions;
};

}  // namespace

TEST_F(CommsEngineTest, OpenPassesTheArgumentsAndCloseUsesTheId) {
    {
        // The inner scope destroys the engine, and with it the connection, before the closed id is
        // looked at.
        auto engine = open();
        ASSERT_TRUE(engine);
        EXPECT_EQ(stream.openArgs, (std::vector<std::string>{"-client", "1", "-port", "1234"}));
    }
    EXPECT_EQ(stream.closedId, 7);
}

TEST_F(CommsEngineTest, OpenFailureNamesTheArguments) {
    stream.openResult = -1;
    auto opened = CommsEngine::open({fakeOpen, fakeSend, fakeRecv, fakeClose}, {"-port", "9"}, {});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().id, ids::kCommsOpenFailed);
    EXPECT_NE(renderMessage(opened.error()).find("\"-port\" \"9\""), std::string::npos);
    EXPECT_EQ(stream.closedId, -1);  // nothing was opened, nothing closed
}

TEST_F(CommsEngineTest, SendIsOneContiguousCallWithHeaderAndPayload) {
    auto engine = open();
    const Bytes step = {3, 0, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_FALSE(engine->send(MSG_TYPE_APP, step));
    ASSERT_EQ(stream.sends.size(), 1u);
    // Header and payload must leave in the same call: 5 + 13 = 18 bytes in a single recorded send.
    EXPECT_EQ(stream.sends[0], message(MSG_TYPE_APP, step));
}

TEST_F(CommsEngineTest, ShortSendsAreContinuedInOrder) {
    auto engine = open();
    // The command message has 10 bytes and the shutdown message 6, so they leave as pieces of 3,
    // 3, 3, 1 and then 3, 3. Joined, the pieces must equal the two messages with nothing repeated
    // or skipped.
    stream.sendLimit = 3;
    const Bytes shutdown = {10};
    const Bytes command = {8, 0, 0, 0, 0};
    ASSERT_FALSE(engine->send(MSG_TYPE_APP, command));
    ASSERT_FALSE(engine->send(MSG_TYPE_APP, shutdown));
    Bytes all;
    for (const Bytes &s : stream.sends) all.insert(all.end(), s.begin(), s.end());
    EXPECT_EQ(all, concat({message(1, command), message(1, shutdown)}));
}

// However the transport cuts the bytes, the same messages reach the same services.
TEST_F(CommsEngineTest, DeliveryIsIndependentOfHowBytesArrive) {
    // The traffic is 6 + 13 + 9 = 28 bytes. Sizes 1 to 4 cut the first header, 5 ends exactly
    // behind it, 6 ends exactly behind the first message, 7 and 13 run into the next one, and the
    // last size brings everything at once.
    const std::vector<std::size_t> chunkSizes = {1, 2, 4, 5, 6, 7, 13, kStartTraffic.size()};
    for (std::size_t chunk : chunkSizes) {
        // The engine of the previous round is already gone here. The sinks must be emptied too,
        // because runFor counts all payloads they hold and would otherwise be satisfied by the old
        // ones.
        stream = FakeStream{};
        app.payloads.clear();
        assumptions.payloads.clear();
        for (std::size_t at = 0; at < kStartTraffic.size(); at += chunk)
            stream.recvScript.emplace_back(
                kStartTraffic.begin() + at,
                kStartTraffic.begin() + std::min(at + chunk, kStartTraffic.size()));
        auto engine = open();
        // Waiting for the one application message is enough, since both report messages come
        // before it in the stream.
        ASSERT_FALSE(runFor(*engine, 1)) << "chunk " << chunk;
        EXPECT_EQ(assumptions.payloads, (std::vector<Bytes>{{1}, {4, 0, 1, 1, 2, 0, 1, 1}}));
        EXPECT_EQ(app.payloads, (std::vector<Bytes>{{2, 6, 1, 4}}));
    }
}

TEST_F(CommsEngineTest, ManyMessagesInOneDeliveryNeedOneReceive) {
    stream.recvScript.push_back(kStartTraffic);
    auto engine = open();
    ASSERT_FALSE(runFor(*engine, 1));
    // All three messages have to be taken out of the buffer before the transport is asked again.
    EXPECT_EQ(stream.recvCalls, 1);
}

TEST_F(CommsEngineTest, RunStopsAtTheCompletingMessageAndKeepsTheRest) {
    const Bytes y1 = {2, 1, 0, 0, 0x80, 0x3f}, y2 = {2, 1, 0, 0, 0, 0x40};
    stream.recvScript.push_back(concat({message(1, y1), message(1, y2)}));
    auto engine = open();
    ASSERT_FALSE(runFor(*engine, 1));
    EXPECT_EQ(app.payloads, (std::vector<Bytes>{y1}));
    // The first message meets the condition, so the second stays buffered whole: 5 header bytes
    // and 6 payload bytes. The next run must deliver it from there, which the unchanged receive
    // count shows.
    EXPECT_EQ(engine->bufferedBytes(), 5 + y2.size());
    ASSERT_FALSE(runFor(*engine, 2));
    EXPECT_EQ(app.payloads.back(), y2);
    EXPECT_EQ(stream.recvCalls, 1);
}

TEST_F(CommsEngineTest, SilenceTimesOutWithoutHanging) {
    stream.recvScript = {{}, {}, {}};
    auto engine = open();
    const auto started = std::chrono::steady_clock::now();
    auto error = runFor(*engine, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kCommsTimeout);
    // Far above the 300 ms timeout, so a slow machine does not fail the test while a hang still
    // would.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The connection stays failed.
    auto again = runFor(*engine, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, ids::kCommsFailedBefore);
    auto send = engine->send(MSG_TYPE_APP, Bytes{10});
    ASSERT_TRUE(send);
    EXPECT_EQ(send->id, ids::kCommsFailedBefore);
}

// Silence in either direction ends with the timeout error well within a bounded wait. An engine
// whose deadline never ran out would spin for ever; the test then frees it by failing the
// transport and fails in seconds instead of holding the suite until its own time limit.
TEST_F(CommsEngineTest, InactivityDeadlineRunsOutWithinABoundedWait) {
    for (bool sending : {false, true}) {
        SCOPED_TRACE(sending ? "a send that moves nothing" : "a receive that brings nothing");
        transportBroken = false;
        stream.sendLimit = sending ? 0 : SIZE_MAX;
        auto engine = open();  // 300 ms inactivity timeout
        ASSERT_TRUE(engine);
        // The engine runs on another thread because this one must stay free to watch the clock and
        // break the transport. The flag is atomic since both threads use it.
        auto run = std::async(std::launch::async, [&]() -> std::optional<XilError> {
            if (sending) return engine->send(MSG_TYPE_APP, Bytes{3, 0, 0, 0, 0});
            return runFor(*engine, 1);
        });
        if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            transportBroken = true;
            ADD_FAILURE() << "no timeout within 5 s of a 300 ms inactivity timeout";
        }
        // Waits until the engine's call has returned. Only then may the flag be cleared and the
        // engine go out of scope; clearing it earlier could leave a stuck engine spinning.
        auto error = run.get();
        transportBroken = false;
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, ids::kCommsTimeout) << renderMessage(*error);
    }
}

TEST_F(CommsEngineTest, ArrivingBytesRestartTheInactivityTimer) {
    // Two messages with a silence shorter than the timeout between each byte.
    const Bytes m = message(1, {2});
    for (std::uint8_t b : m) {
        stream.recvScript.push_back({});
        stream.recvScript.push_back({b});
    }
    auto engine = open();
    EXPECT_FALSE(runFor(*engine, 1));
}

TEST_F(CommsEngineTest, ApplicationExitIsReportedAtOnce) {
    CommsOptions options;
    options.inactivityTimeout = std::chrono::hours(1);
    int probes = 0;
    // An empty answer means the application still runs. The first two calls say so and the third
    // gives the reason, which has to reach the rendered message.
    options.peerExitProbe = [&]() -> std::optional<std::string> {
        if (++probes < 3) return std::nullopt;
        return std::string("was killed by signal 9 (Killed)");
    };
    auto engine = open(options);
    auto error = runFor(*engine, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kCommsApplicationExited);
    EXPECT_NE(renderMessage(*error).find("killed by signal 9"), std::string::npos);
}

TEST_F(CommsEngineTest, TransportFailuresAreErrors) {
    {
        stream.recvFails = true;
        auto engine = open();
        auto error = runFor(*engine, 1);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, ids::kCommsTransportError);
        // The error's first value names the transport function that failed, which tells a receive
        // failure from a send failure.
        EXPECT_EQ(std::get<std::string>(error->values[0]), "rtIOStreamRecv");
    }
    {
        stream = FakeStream{};
        stream.sendFails = true;
        auto engine = open();
        auto error = engine->send(MSG_TYPE_APP, Bytes{1, 0, 0, 0, 0});
        ASSERT_TRUE(error);
        EXPECT_EQ(std::get<std::string>(error->values[0]), "rtIOStreamSend");
    }
}

TEST_F(CommsEngineTest, TransportFailureOfAnEndedApplicationNamesItsEnd) {
    stream.recvFails = true;
    CommsOptions options;
    // The receive fails just as in the test above, but here the probe knows that the application
    // has ended, so the error gives that cause instead of the transport call.
    options.peerExitProbe = []() -> std::optional<std::string> { return "exited with status 1"; };
    auto engine = open(options);
    auto error = runFor(*engine, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kCommsApplicationExited);
    EXPECT_NE(renderMessage(*error).find("exited with status 1"), std::string::npos);
}

TEST_F(CommsEngineTest, BadMessagesAreErrors) {
    struct Case {
        Bytes bytes;
        const char *id;
    };
    // Type 2 has no sink, since open registers only the application and assumptions types. The
    // other two cases are bare headers with no payload behind them: the announced length must be
    // refused from the header alone, as waiting for the payload would end in a timeout instead.
    // 0x51, 0xc3 is 0xc351 = 50001, and four 0xff bytes are the largest length the field can hold.
    const std::vector<Case> cases = {
        {message(2, {1}), ids::kCommsUnexpectedMessageType},
        {{1, 0x51, 0xc3, 0, 0}, ids::kCommsMalformedMessage},  // 50001 bytes announced
        {{1, 0xff, 0xff, 0xff, 0xff}, ids::kCommsMalformedMessage},
    };
    for (const Case &c : cases) {
        stream = FakeStream{};
        stream.recvScript.push_back(c.bytes);
        auto engine = open();
        auto error = runFor(*engine, 1);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, c.id);
    }
}

TEST_F(CommsEngineTest, ASinkErrorStopsTheRun) {
    struct Refusing : MessageSink {
        std::optional<XilError> deliver(std::span<const std::uint8_t>) override {
            return XilError{ids::kAssumptionMismatch, {}};
        }
    } refusing;
    stream.recvScript.push_back(kStartTraffic);
    auto engine = open();
    // Type already has the recording sink from open, so this also relies on the later registration
    // being the one that gets the messages.
    engine->registerSink(MSG_TYPE_ASSUMPTIONS, &refusing);
    auto error = runFor(*engine, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kAssumptionMismatch);
    // The application message lies behind the refused one in the same chunk, so an empty sink
    // shows that the run stopped at the error.
    EXPECT_TRUE(app.payloads.empty());
}

TEST_F(CommsEngineTest, LargestMessageFitsAndIsDeliveredWhole) {
    // The limit counts the payload only. With its header the message is five bytes longer than
    // XIL_BUFFER_SIZE, and the engine must still be able to take it.
    Bytes big(XIL_BUFFER_SIZE, 0x5a);
    big[0] = 2;
    const Bytes m = message(1, big);
    // Delivered in three pieces, the first cutting the header.
    stream.recvScript = {Bytes(m.begin(), m.begin() + 3), Bytes(m.begin() + 3, m.begin() + 30000),
                         Bytes(m.begin() + 30000, m.end())};
    auto engine = open();
    ASSERT_FALSE(runFor(*engine, 1));
    EXPECT_EQ(app.payloads[0], big);
}

// An answer sent twice whose copy arrives only after the first was read, so that no receive
// of that command's exchange sees it: the check before the next command still finds it there,
// at the step it shifts, and names what came.
TEST_F(CommsEngineTest, ADuplicateArrivingAfterTheAnswerWasReadIsRefusedBeforeTheNextCommand) {
    const Bytes answer = message(1, {2, 1, 0, 0, 0x80, 0x3f});
    bool arrived = false;
    CommsOptions options;
    // Tells the engine whether input is waiting without reading any. It captures the flag by
    // reference, so the test can change the answer after the engine is open.
    options.inputPending = [&] { return arrived; };
    stream.recvScript.push_back(answer);
    auto engine = open(std::move(options));
    ASSERT_FALSE(runFor(*engine, 1));
    EXPECT_FALSE(engine->expectNothingBuffered([] { return std::string("after the response"); }))
        << "nothing more had come when the answer was read";

    stream.recvScript.push_back(answer);
    // Flag and script change together: the check relies on the flag to learn that bytes are
    // waiting, and on the script to read them.
    arrived = true;
    const int recvCallsBefore = stream.recvCalls;
    auto error = engine->expectNothingPending([] { return std::string("before command 3"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kCommsUnexpectedBytes);
    const std::string text = renderMessage(*error);
    EXPECT_NE(text.find("before command 3"), std::string::npos) << text;
    // Type and length come from the header of the late copy, whose payload is the same 6 bytes as
    // the answer's.
    EXPECT_NE(text.find("a message of type 1 with 6 payload bytes"), std::string::npos) << text;
    EXPECT_EQ(stream.recvCalls, recvCallsBefore + 1) << "the waiting bytes were read to be named";
}
