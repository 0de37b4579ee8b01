// The real Quillet application driven through the hooks and services, as the SIL block drives
// it, over TCP and UDP: start-up exchange, parameters, initialize, steps bit for bit against
// the model, terminate, shutdown and the stop hook; then the failures.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "Quillet.h"
#include "child_process.h"
#include "float_bits.h"
#include "host/mex_output.h"
#include "host/sim_errors.h"
#include "host/xil/step_batch.h"
#include "host/xil/xil_host.h"
#include "host/xil/xil_service_objects.h"
#include "sil_session.h"

using namespace xiltest;
using ::testing::HasSubstr;

namespace {

// The children of this process that run the given program.
std::vector<pid_t> childrenRunning(const std::string &program) {
    return robustness::childrenOf(getpid(), program);
}

// Signal 0 delivers nothing and just tests whether the pid exists. An exited child that was not
// waited for still exists as a zombie, so true means the application has ended and has been
// reaped.
bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

using qsim::testing::bitsOf;

// Inputs over the model's range and its edges.
std::vector<float> stepInputs() {
    // Both zeros are here because their bits differ. 1e-38f is below the smallest normal float and
    // -1e-45f rounds to the smallest subnormal, so a side that flushes such values to zero could
    // show.
    std::vector<float> u = {0.0f,   -0.0f,   1.0f, -1.0f, 3.14159265f, -3.14159265f,
                            1e-38f, -1e-45f, 0.5f, 2.0f,  1e-7f};
    // An even sweep from -3.2 to -3.2 + 0.032 * 199, about 3.17; with the 11 values above it makes
    // 211 inputs.
    for (int i = 0; i < 200; ++i) u.push_back(-3.2f + 0.032f * static_cast<float>(i));
    return u;
}

const char *kQuillet = XIL_QUILLET_EXECUTABLE;

// Runs each test once per protocol name, with freshly registered host functions and no errors or
// warnings left from an earlier test.
class QuilletSessionTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        qsim::xil::XilConfig config;
        config.protocol = qsim::xil::protocolFromName(GetParam()).value();
        config.executable = kQuillet;
        config.transportLibrary = XIL_TRANSPORT_LIBRARY;
        config.timeoutSeconds = 5;
        ASSERT_FALSE(qsim::registerXilHostFunctions(config));
        // The error and the warnings outlive a session, and tests count the warnings, so leftovers
        // would spoil them.
        qsim::clearSimulationErrors();
        qsim::clearWarnings();
    }
    // Runs after the test body's session is destroyed, so it catches an application that outlived
    // its test, also when an assertion ended the body early.
    void TearDown() override { EXPECT_THAT(childrenRunning(kQuillet), ::testing::IsEmpty()); }

    static std::string errorText() {
        auto e = qsim::lastSimulationError();
        return e ? e->id + ": " + e->message : "(no error)";
    }
};

}  // namespace

// Order of the commands: 0 starts, 8, 1 and 2 prepare, the steps follow, 4 terminates and 10 shuts
// down. The stop hook comes last, when the application has been told to end.
TEST_P(QuilletSessionTest, WholeSessionRunsBitForBitAndEndsWithStatusZero) {
    SilSession session;
    StreamInfoOutputs hook;
    ASSERT_TRUE(session.connect(&hook)) << errorText();

    // The stream-info hook's answer.
    const std::string protocol = GetParam();
    const char *option = protocol == "tcp"   ? "TCP"
                         : protocol == "udp" ? "UDP"
                                             : "UDP_PACKET_LOSS_DETECTION";
    const std::vector<pid_t> apps = childrenRunning(kQuillet);
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(hook.library, XIL_TRANSPORT_LIBRARY);
    ASSERT_EQ(hook.arguments.size(), 14u);
    // Port and descriptor differ from run to run. Each is checked or kept on its own and then
    // replaced by a placeholder, so the whole argument list can be compared at once.
    EXPECT_EQ(hook.arguments[5], std::to_string(static_cast<unsigned>(hook.values[1])));
    hook.arguments[5] = "<port>";
    // The host's end of the connection, bound before the launch: the application was told to
    // take it as its only peer.
    const int clientFd = std::atoi(hook.arguments[7].c_str());
    hook.arguments[7] = "<fd>";
    EXPECT_EQ(hook.arguments,
              (std::vector<std::string>{"-client", "1", "-hostname", "127.0.0.1", "-port", "<port>",
                                        "-client_socket_fd", "<fd>", "-blocking", "1",
                                        "-recv_timeout_secs", "1", "-protocol", option}));
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    ASSERT_EQ(getsockname(clientFd, reinterpret_cast<sockaddr *>(&bound), &boundLength), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    std::ifstream cmdline("/proc/" + std::to_string(apps[0]) + "/cmdline");
    std::vector<std::string> appArgs;
    // /proc ends each argument with a NUL byte, so getline splits on those and not on newlines.
    for (std::string arg; std::getline(cmdline, arg, '\0');) appArgs.push_back(arg);
    auto valueOf = [&](const std::string &option) {
        for (std::size_t i = 0; i + 1 < appArgs.size(); ++i)
            if (appArgs[i] == option) return appArgs[i + 1];
        return std::string("(missing)");
    };
    EXPECT_EQ(valueOf("-hostname"), "127.0.0.1");
    EXPECT_EQ(valueOf("-peer_hostname"), "127.0.0.1");
    EXPECT_EQ(valueOf("-peer_port"), std::to_string(ntohs(bound.sin_port)));
    EXPECT_GT(hook.values[1], 0.0);
    EXPECT_EQ(hook.values[2], 5.0);

    // Start: the report goes to the assumption service, the type sizes to the block.
    auto start = session.exchange(shortCommand(0));
    ASSERT_TRUE(start) << errorText();
    EXPECT_EQ(start->payload, (Bytes{6, 1, 4}));
    auto *assumptions = static_cast<qsim::xil::AssumptionService *>(session.assumptionService());
    // The assumptions report has been taken out on the way: it raises this count and is not part
    // of the payload above.
    EXPECT_EQ(assumptions->checker.reportsChecked(), 1);

    for (std::uint8_t code : {8, 1, 2}) {  // parameters, initialize, system initialize
        auto r = session.exchange(shortCommand(code));
        ASSERT_TRUE(r) << errorText();
        EXPECT_EQ(r->payload, Bytes{}) << int(code);
    }
    for (float u : stepInputs()) {
        auto r = session.exchange(stepCommand(u));
        ASSERT_TRUE(r) << errorText();
        // A step response is one byte of value 1 and the four bytes of the float; memcpy is used
        // because the float starts at offset 1, which is not aligned.
        ASSERT_EQ(r->payload.size(), 5u);
        ASSERT_EQ(r->payload[0], 1);
        float y;
        std::memcpy(&y, r->payload.data() + 1, sizeof y);
        // Comparing bits tells 0.0f from -0.0f, which == does not, and lets equal NaNs match.
        ASSERT_EQ(bitsOf(y), bitsOf(custom_output_fcn(u))) << "u = " << u;
    }
    auto terminate = session.exchange(shortCommand(4));
    ASSERT_TRUE(terminate) << errorText();
    EXPECT_EQ(terminate->payload, Bytes{});
    // Shutdown is sent with no wait for an answer; it adds one to the messages out below and none
    // to those in.
    ASSERT_TRUE(session.send({10}));

    // One send per command (header and payload together), and no receive per header and per
    // payload: at most one receive per message that arrived.
    const auto &engine = *static_cast<qsim::xil::CommsService *>(session.comms())->engine;
    // With 211 inputs, start, three set-up commands, the steps, terminate and shutdown give 1 + 3
    // + 211 + 1 + 1 = 217 sends. The bound on receives is 218; it is not an exact count, since
    // over TCP one receive can pick up several messages.
    const std::size_t commands = 1 + 3 + stepInputs().size() + 1 + 1;
    const std::size_t messagesIn = 2 + 1 + 3 + stepInputs().size() + 1;
    EXPECT_EQ(engine.sendCalls(), commands);
    EXPECT_LE(engine.recvCalls(), messagesIn);

    EXPECT_EQ(session.stopHook(), 0) << errorText();
    EXPECT_THAT(qsim::warnings(), ::testing::IsEmpty());  // exit status 0: nothing to warn about
    EXPECT_TRUE(processGone(apps[0]));
    EXPECT_FALSE(qsim::lastSimulationError()) << errorText();
}

TEST_P(QuilletSessionTest, BatchedStepsEqualSingleStepsAndTheModel) {
    SilSession session;
    ASSERT_TRUE(session.connect()) << errorText();
    ASSERT_TRUE(session.exchange(shortCommand(0)));
    ASSERT_TRUE(session.exchange(shortCommand(1)));

    std::vector<float> inputs;
    for (int i = 0; i < 3000; ++i) inputs.push_back(-3.3f + 0.0022f * static_cast<float>(i));
    // NaN marks outputs not yet written, so one that the first batch skips is not taken for a
    // result.
    std::vector<float> outputs(inputs.size(), std::numeric_limits<float>::quiet_NaN());
    // One step per message, a size that does not divide 3000 (428 messages of 7, then one of 4)
    // and the default, so a short last message is covered too.
    for (std::size_t perMessage :
         {std::size_t{1}, std::size_t{7}, qsim::xil::kDefaultStepsPerMessage}) {
        auto error = qsim::xil::runStepBatch(session.comms(), session.appService(), inputs, outputs,
                                             perMessage);
        ASSERT_FALSE(error) << error->id;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            ASSERT_EQ(bitsOf(outputs[i]), bitsOf(custom_output_fcn(inputs[i]))) << i;
    }
    // The single-step path goes on where the batch left off.
    auto r = session.exchange(stepCommand(0.25f));
    ASSERT_TRUE(r) << errorText();
    ASSERT_EQ(r->payload.size(), 5u);
    float y;
    std::memcpy(&y, r->payload.data() + 1, sizeof y);
    EXPECT_EQ(bitsOf(y), bitsOf(custom_output_fcn(0.25f)));
    ASSERT_TRUE(session.exchange(shortCommand(4)));
    ASSERT_TRUE(session.send({10}));
    EXPECT_EQ(session.stopHook(), 0);
    EXPECT_THAT(qsim::warnings(), ::testing::IsEmpty());
}

// SIGKILL cannot be caught, so the application goes without a word to its host, after one step has
// shown that the session works.
TEST_P(QuilletSessionTest, ApplicationKilledMidRunFailsTheRunWithoutHanging) {
    SilSession session;
    ASSERT_TRUE(session.connect()) << errorText();
    ASSERT_TRUE(session.exchange(shortCommand(0)));
    ASSERT_TRUE(session.exchange(stepCommand(0.5f)));
    const std::vector<pid_t> apps = childrenRunning(kQuillet);
    ASSERT_EQ(apps.size(), 1u);
    ASSERT_EQ(kill(apps[0], SIGKILL), 0);

    const auto started = std::chrono::steady_clock::now();
    const bool sent = session.send(stepCommand(0.5f));
    // The send may still succeed, since the socket can take the bytes before the death is noticed;
    // then the receive has to fail. With a failed send there is nothing to receive.
    EXPECT_FALSE(sent && session.receive());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5 + 3));
    auto error = qsim::lastSimulationError();
    ASSERT_TRUE(error);
    // Which is noticed first, the exit or the broken connection, depends on timing, so both ids
    // are right.
    EXPECT_THAT(error->id,
                ::testing::AnyOf("XIL:comms:ApplicationExited", "XIL:comms:TransportError"));

    EXPECT_EQ(session.stopHook(), 0);
    EXPECT_TRUE(processGone(apps[0]));
    ASSERT_EQ(qsim::warnings().size(), 1u);
    EXPECT_THAT(qsim::warnings()[0], HasSubstr("killed by signal 9"));
}

INSTANTIATE_TEST_SUITE_P(Protocols, QuilletSessionTest,
                         ::testing::Values("tcp", "udp", "udp-loss-detection"));

// Keeps the config as a member, so a test can alter it and register again; the sessions it starts
// afterwards use the new values.
class QuilletFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.executable = kQuillet;
        config.transportLibrary = XIL_TRANSPORT_LIBRARY;
        config.timeoutSeconds = 2;
        ASSERT_FALSE(qsim::registerXilHostFunctions(config));
        qsim::clearSimulationErrors();
        qsim::clearWarnings();
    }
    qsim::xil::XilConfig config;
};

TEST_F(QuilletFailureTest, MissingExecutableIsAClearError) {
    config.executable = "/nonexistent/bin/Quillet";
    // Registering does not fail over the missing executable; the start hook is where the launch
    // fails.
    ASSERT_FALSE(qsim::registerXilHostFunctions(config));
    SilSession session;
    EXPECT_NE(session.startHook(), 0);
    auto error = qsim::lastSimulationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, "XIL:hooks:ApplicationStartFailed");
    EXPECT_THAT(error->message, HasSubstr("'/nonexistent/bin/Quillet'"));
    EXPECT_THAT(error->message, HasSubstr("No such file or directory"));
    // The stream-info hook then has nothing to describe.
    EXPECT_NE(session.streamInfoHook(nullptr), 0);
    EXPECT_EQ(qsim::lastSimulationError()->id, "XIL:hooks:NotStarted");
}

TEST_F(QuilletFailureTest, MissingTransportLibraryOrSymbolIsAClearError) {
    struct Case {
        const char *library;
        const char *id;
        const char *mention;
    };
    // The first library cannot be loaded at all. The second one loads, being the C maths library,
    // but has no rtIOStreamOpen, so it gets as far as the symbol lookup.
    for (const Case &c : {Case{"/nonexistent/librtiostream_tcpip.so", "XIL:rtiostream:LoadFailed",
                               "/nonexistent/librtiostream_tcpip.so"},
                          Case{"libm.so.6", "XIL:rtiostream:MissingSymbol", "rtIOStreamOpen"}}) {
        SilSession session;
        StreamInfoOutputs hook;
        hook.library = c.library;
        EXPECT_NE(session.loadTransport(hook), 0) << c.library;
        auto error = qsim::lastSimulationError();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, c.id);
        EXPECT_THAT(error->message, HasSubstr(c.mention));
    }
}

// An application that was never told to shut down may wait for its host for ever (it was never
// connected to): the stop hook gives it a short grace, then stops it, and says so. One whose
// session broke off ends when the host closes the connection; its abnormal end is reported.
TEST_F(QuilletFailureTest, StopHookStopsAnApplicationThatWasNeverToldToShutDown) {
    for (bool connect : {false, true}) {
        qsim::clearWarnings();
        SilSession session;
        if (connect) {
            ASSERT_TRUE(session.connect()) << qsim::lastSimulationError()->message;
            ASSERT_TRUE(session.exchange(shortCommand(0)));
        } else {
            ASSERT_EQ(session.startHook(), 0) << qsim::lastSimulationError()->message;
        }
        const std::vector<pid_t> apps = childrenRunning(kQuillet);
        ASSERT_EQ(apps.size(), 1u);
        EXPECT_EQ(session.stopHook(), 0);
        EXPECT_TRUE(processGone(apps[0]));
        ASSERT_EQ(qsim::warnings().size(), 1u) << connect;
        // Closing the connection lets the application end by itself with status 1, but it may
        // still be running when the grace is over; either warning is right.
        if (connect) {
            EXPECT_THAT(qsim::warnings()[0],
                        ::testing::AnyOf(HasSubstr("exited with status 1"),
                                         HasSubstr("never told to shut down (the start-up "
                                                   "succeeded, then the run ended")));
        } else {
            // With no connection there is nothing whose closing could wake the application, so it
            // takes the signal to end it.
            EXPECT_THAT(qsim::warnings()[0], HasSubstr("never told to shut down"));
            EXPECT_THAT(qsim::warnings()[0], HasSubstr("it was sent SIGTERM"));
        }
    }
}

// The grace for an application that was never told to shut down is one second, whatever the XIL
// timeout: a stop hook that waited the whole timeout would hold every failed run that long.
TEST_F(QuilletFailureTest, NeverToldToShutDownIsStoppedAfterTheGraceNotTheTimeout) {
    // Large against the grace of 1 s: the upper bound of 30 / 3 = 10 s then clearly tells a stop
    // after the grace from a wait for the timeout.
    constexpr double kTimeoutSeconds = 30.0;
    config.timeoutSeconds = kTimeoutSeconds;
    ASSERT_FALSE(qsim::registerXilHostFunctions(config));
    SilSession session;
    ASSERT_EQ(session.startHook(), 0) << qsim::lastSimulationError()->message;
    const std::vector<pid_t> apps = childrenRunning(kQuillet);
    ASSERT_EQ(apps.size(), 1u);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(session.stopHook(), 0);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_TRUE(processGone(apps[0]));
    // At least the grace (the application never exits by itself), and far below the timeout:
    // a bound on behaviour, with room for a loaded machine.
    EXPECT_GE(elapsed, 0.9);
    EXPECT_LT(elapsed, kTimeoutSeconds / 3) << "the stop hook waited for the XIL timeout";
    ASSERT_EQ(qsim::warnings().size(), 1u);
    // The words in parentheses depend on how far the session came; here the start hook ran but
    // nothing connected. A connected session gets the other wording accepted in the test above.
    EXPECT_EQ(qsim::warnings()[0],
              "The XIL application '" + std::string(kQuillet) +
                  "' was never told to shut down (the start-up or the connection failed) and "
                  "would wait for its host for ever; after 1 s it was sent SIGTERM. "
                  "[XIL:hooks:ApplicationNotShutDown]");
}

TEST_F(QuilletFailureTest, VersionAndErrorFunctions) {
    mxArray *out[1] = {};
    ASSERT_FALSE(qsim::callHostFunction("xil.pil.getPILVersion", 1, out, 0, nullptr));
    char *text = mxArrayToString(out[0]);
    EXPECT_STREQ(text, "6.11 (R2016b)_12");
    mxFree(text);
    mxDestroyArray(out[0]);

    config.pilVersion = "6.12 (R2017a)_1";
    ASSERT_FALSE(qsim::registerXilHostFunctions(config));
    ASSERT_FALSE(qsim::callHostFunction("xil.pil.getPILVersion", 1, out, 0, nullptr));
    text = mxArrayToString(out[0]);
    EXPECT_STREQ(text, "6.12 (R2017a)_1");
    mxFree(text);
    mxDestroyArray(out[0]);

    // The host.error call takes an error id, records it as the simulation error and returns
    // non-zero. The message is looked up from the id, as it is not passed in.
    mxArray *in[1] = {mxCreateString("PIL:pil:InitCondOptimCallbackError")};
    SilSession session;
    EXPECT_NE(xilUtilsCallHost(session.utils(), 0, nullptr, 1, in, "host.error"), 0);
    mxDestroyArray(in[0]);
    auto error = qsim::lastSimulationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, "PIL:pil:InitCondOptimCallbackError");
    EXPECT_THAT(error->message, HasSubstr("cannot be reset"));
}

// The first array is the id and the others fill its message. The last value, 4, appears in the
// text as the size of double. The arrays are destroyed before the error is read, so the error may
// not refer to them.
TEST_F(QuilletFailureTest, HandleErrorRendersTheIdWithItsValues) {
    SilSession session;
    mxArray *values[3] = {mxCreateString("PIL:pilverification:DoubleUnsupported"),
                          mxCreateDoubleScalar(8), mxCreateDoubleScalar(4)};
    xilUtilsHandleError(session.utils(), 3, values);
    for (mxArray *v : values) mxDestroyArray(v);
    auto error = qsim::lastSimulationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, "PIL:pilverification:DoubleUnsupported");
    EXPECT_THAT(error->message, HasSubstr("double is 4 bytes"));
}
