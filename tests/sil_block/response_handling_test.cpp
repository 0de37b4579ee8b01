// The SIL block's handling of the application's responses, against the scripted peer launched
// by the host's start hook: type sizes, status, flags, text, host files, signals, and items that
// run past the end of their payload.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "sil_test_support.h"

namespace {

using siltest::RunResult;
using siltest::XilSetup;

constexpr int kSteps = 4;
// What the peer receives from a whole run of kSteps steps.
const std::vector<int> kWholeRun = {0, 8, 1, 2, 3, 3, 3, 3, 4, 10};

// The output log equals the inputs the peer echoed, bit for bit.
void expectEchoedOutputs(const RunResult &r) {
    qsim::InputSignal in = siltest::rampInput(kSteps);
    ASSERT_EQ(r.log.value.size(), size_t(kSteps));
    for (int i = 0; i < kSteps; ++i) {
        float y = float(r.log.value[i]);
        EXPECT_EQ(std::memcmp(&y, &in.single[i], 4), 0) << "step " << i;
    }
}

struct Failing {
    const char *scenario;
    const char *phase;  // where the run stops
    const char *id;
    std::vector<std::string> parts;  // texts the rendered message contains (the values)
    std::vector<int> commands;       // what the peer received
};

// Every case raises one error by id; the run then ends through mdlTerminate, which still
// terminates and shuts the application down unless the connection failed.
TEST(ResponseHandling, RaisedErrors) {
    const Failing cases[] = {
        {"double-size-4",
         "setUp",
         "PIL:pilverification:DoubleUnsupported",
         {"double is 4", "needs 8"},
         {0, 4, 10}},
        {"single-size-8",
         "setUp",
         "PIL:pilverification:SingleUnsupported",
         {"single is 8", "needs 4"},
         {0, 4, 10}},
        {"unknown-type-id",
         "setUp",
         "PIL:pilverification:UnknownTypeId",
         {"type id 7"},
         {0, 4, 10}},
        {"start-status-3", "setUp", "PIL:pilverification:PILError", {"status 3"}, {0, 4, 10}},
        {"start-output-item",
         "setUp",
         "PIL:pilverification:UnknownResponseId",
         {"type 1"},
         {0, 4, 10}},
        {"start-short-type-size",
         "setUp",
         "PIL:pilverification:MalformedResponse",
         {"6"},
         {0, 4, 10}},
        {"start-without-report",
         "setUp",
         "XIL:assumptions:ReportMissing",
         {"without its data-type report", "'Quillet'"},
         {0}},
        // Found at the step it happens (after its response, or before the next command is
        // sent), not where the shifted answers stop fitting.
        {"step-answered-twice",
         "run",
         "XIL:comms:UnexpectedBytes",
         {"after the response to command 3",
          "a message of type 1 with 6 payload bytes, response flag 2"},
         {0, 8, 1, 2, 3}},
        {"step-status-6",
         "run",
         "PIL:pilverification:PILError",
         {"status 6"},
         {0, 8, 1, 2, 3, 4, 10}},
        {"step-unknown-item",
         "run",
         "PIL:pilverification:UnknownResponseId",
         {"type 7"},
         {0, 8, 1, 2, 3, 4, 10}},
        {"step-type-size-item",
         "run",
         "PIL:pilverification:UnknownResponseId",
         {"type 6"},
         {0, 8, 1, 2, 3, 4, 10}},
        {"step-text-error", "run", "PIL:pil:TargetIOError", {"error 9"}, {0, 8, 1, 2, 3, 4, 10}},
        {"fprintf-error", "setUp", "PIL:pil:TargetIOError", {"error 3"}, {0, 8, 1, 4, 10}},
        {"file-id-gap", "setUp", "PIL:pil:TargetIOFopenFidError", {"file id 2"}, {0, 8, 1, 4, 10}},
        {"file-id-reused",
         "setUp",
         "PIL:pil:TargetIOFopenFidError",
         {"file id 0"},
         {0, 8, 1, 4, 10}},
        {"file-id-back-to-0",
         "setUp",
         "PIL:pil:TargetIOFopenFidError",
         {"file id 0"},
         {0, 8, 1, 4, 10}},
        {"file-absolute",
         "setUp",
         "PIL:pil:TargetIOFopenError",
         {"/tmp/sil_block_absolute.txt"},
         {0, 8, 1, 4, 10}},
        {"file-dotdot",
         "setUp",
         "PIL:pil:TargetIOFopenError",
         {"sub/../../sil_escape.txt"},
         {0, 8, 1, 4, 10}},
    };
    for (const Failing &c : cases) {
        SCOPED_TRACE(c.scenario);
        XilSetup xil(c.scenario);
        auto block = siltest::loadSilBlock();
        RunResult r = siltest::runSil(*block, kSteps);
        ASSERT_TRUE(r.failure);
        EXPECT_EQ(r.phase, c.phase);
        EXPECT_EQ(r.failure->id, c.id) << r.failure->text();
        for (const std::string &part : c.parts) {
            EXPECT_NE(r.failure->message.find(part), std::string::npos) << r.failure->message;
        }
        EXPECT_EQ(xil.commands(), c.commands);
    }
}

// An item whose fixed fields or text would run past the payload's end is not read: the
// exchange stops with the malformed-response error naming the item type.
TEST(ResponseHandling, ItemsCutShortByThePayloadEnd) {
    const std::pair<const char *, int> cases[] = {
        {"step-short-status", 0}, {"step-short-output", 1},  {"step-short-text", 2},
        {"step-text-over-1", 2},  {"step-text-over-2", 2},   {"step-text-over-3", 2},
        {"step-short-fopen", 3},  {"step-short-fprintf", 4}, {"step-short-signal", 5}};
    for (auto [scenario, itemType] : cases) {
        SCOPED_TRACE(scenario);
        XilSetup xil(scenario);
        auto block = siltest::loadSilBlock();
        RunResult r = siltest::runSil(*block, kSteps);
        ASSERT_TRUE(r.failure);
        EXPECT_EQ(r.phase, "run");
        EXPECT_EQ(r.failure->id, "PIL:pilverification:MalformedResponse") << r.failure->text();
        EXPECT_NE(r.failure->message.find(std::to_string(itemType)), std::string::npos)
            << r.failure->message;
        EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 3, 4, 10}));
    }
}

TEST(ResponseHandling, AcceptedStartAnswers) {
    // A status 0 before the type size; the answer in two payloads (flag 0, then flag 2) split
    // inside the type-size item, joined into one response.
    for (const char *scenario : {"start-status-0", "start-partial"}) {
        SCOPED_TRACE(scenario);
        XilSetup xil(scenario);
        auto block = siltest::loadSilBlock();
        RunResult r = siltest::runSil(*block, kSteps);
        EXPECT_FALSE(r.failure) << r.failure->text();
        expectEchoedOutputs(r);
        EXPECT_EQ(xil.commands(), kWholeRun);
    }
}

TEST(ResponseHandling, TextBesideTheOutputIsPrinted) {
    XilSetup xil("step-text");
    siltest::PrintCapture printed;
    auto block = siltest::loadSilBlock();
    RunResult r = siltest::runSil(*block, kSteps);
    ASSERT_FALSE(r.failure) << r.failure->text();
    expectEchoedOutputs(r);
    EXPECT_EQ(printed.text(), "hellohellohellohello");
}

TEST(ResponseHandling, PayloadWithFlagOneIsProcessedAndReadingGoesOn) {
    XilSetup xil("step-flag-1");
    siltest::PrintCapture printed;
    auto block = siltest::loadSilBlock();
    RunResult r = siltest::runSil(*block, kSteps);
    ASSERT_FALSE(r.failure) << r.failure->text();
    expectEchoedOutputs(r);
    EXPECT_EQ(printed.text(), "firstfirstfirstfirst");
    EXPECT_EQ(xil.commands(), kWholeRun);
}

// Text without a NUL at its end and empty text are consumed without printing; the items after
// them are still read.
TEST(ResponseHandling, UnterminatedAndEmptyTextsAreSkipped) {
    XilSetup xil("step-text-unprinted");
    siltest::PrintCapture printed;
    auto block = siltest::loadSilBlock();
    RunResult r = siltest::runSil(*block, kSteps);
    ASSERT_FALSE(r.failure) << r.failure->text();
    expectEchoedOutputs(r);
    EXPECT_EQ(printed.text(), "afterafterafterafter");
}

TEST(ResponseHandling, HostFilesAreWrittenInTheWorkingDirectory) {
    XilSetup xil("files");
    auto block = siltest::loadSilBlock();
    RunResult r = siltest::runSil(*block, kSteps);
    ASSERT_FALSE(r.failure) << r.failure->text();
    expectEchoedOutputs(r);
    // Text without NUL (to file 0) and text for the never-opened id 5 are dropped.
    EXPECT_EQ(xil.scratch.read("sil_out0.txt"), "init\n");
    EXPECT_EQ(xil.scratch.read("sil_out1.txt"), std::string(kSteps, 's'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(xil.scratch.path()),
                            std::filesystem::directory_iterator()),
              3);  // the two files and the peer's log
}

TEST(ResponseHandling, FileItemsThatOpenNothing) {
    {
        // A path without NUL opens nothing; text for its id is dropped.
        XilSetup xil("file-no-nul");
        auto block = siltest::loadSilBlock();
        RunResult r = siltest::runSil(*block, kSteps);
        EXPECT_FALSE(r.failure) << r.failure->text();
        EXPECT_FALSE(xil.scratch.read("sil_nonul.txt"));
    }
    {
        // Out of order: the first file was opened, the second is refused and not created.
        XilSetup xil("file-id-gap");
        auto block = siltest::loadSilBlock();
        siltest::runSil(*block, kSteps);
        EXPECT_EQ(xil.scratch.read("sil_gap0.txt"), "");
        EXPECT_FALSE(xil.scratch.read("sil_gap2.txt"));
    }
    {
        // A reused id opens nothing: the file open under that id stays, the new path is not
        // created.
        for (auto [scenario, kept, refused] :
             {std::tuple{"file-id-reused", "sil_reuse0.txt", "sil_reuse0b.txt"},
              std::tuple{"file-id-back-to-0", "sil_back0.txt", "sil_back0b.txt"}}) {
            SCOPED_TRACE(scenario);
            XilSetup xil(scenario);
            auto block = siltest::loadSilBlock();
            siltest::runSil(*block, kSteps);
            EXPECT_EQ(xil.scratch.read(kept), "");
            EXPECT_FALSE(xil.scratch.read(refused));
        }
    }
    {
        XilSetup xil("file-absolute");
        auto block = siltest::loadSilBlock();
        siltest::runSil(*block, kSteps);
        EXPECT_FALSE(std::filesystem::exists("/tmp/sil_block_absolute.txt"));
    }
    {
        XilSetup xil("file-dotdot");
        auto block = siltest::loadSilBlock();
        siltest::runSil(*block, kSteps);
        EXPECT_FALSE(std::filesystem::exists(xil.scratch.path().parent_path() / "sil_escape.txt"));
    }
}

// A fault signal in the application stops the run with the signal's name and the time; the
// application has closed its stream (its close waits for the host's), so neither the terminate
// command nor command 10 is sent, but the stop hook still runs.
TEST(ResponseHandling, SignalItemNamesTheSignal) {
    const std::pair<const char *, const char *> cases[] = {
        {"step-signal", "SIGSEGV"},
        {"step-signal-unknown", "Unknown Signal"},
        {"step-signal-code-4", "Unknown Signal"}};
    for (auto [scenario, name] : cases) {
        SCOPED_TRACE(scenario);
        XilSetup xil(scenario, "tcp", 2.0);
        siltest::TraceCapture trace;
        auto block = siltest::loadSilBlock();
        RunResult r = siltest::runSil(*block, kSteps);
        ASSERT_TRUE(r.failure);
        EXPECT_EQ(r.phase, "run");
        EXPECT_EQ(r.failure->id, "Connectivity:target:CaughtTargetSignalWithStderr");
        EXPECT_NE(r.failure->message.find(name), std::string::npos) << r.failure->message;
        EXPECT_NE(r.failure->message.find("time 0"), std::string::npos) << r.failure->message;
        EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 3}));
        EXPECT_EQ(trace.hostCalls(siltest::kStopHook), 1u);
    }
}

// A failing terminate exchange skips the shutdown command; the release still happens.
TEST(ResponseHandling, FailedTerminateSkipsShutdown) {
    XilSetup xil("terminate-status-8", "tcp", 2.0);
    siltest::TraceCapture trace;
    auto block = siltest::loadSilBlock();
    RunResult r = siltest::runSil(*block, kSteps);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.phase, "finish");
    EXPECT_EQ(r.failure->id, "PIL:pilverification:PILError");
    EXPECT_EQ(xil.commands(), (std::vector<int>{0, 8, 1, 2, 3, 3, 3, 3, 4}));
    EXPECT_EQ(trace.hostCalls(siltest::kStopHook), 1u);
}

// A file text of 256 bytes or more is written whole, and the item after it is still read.
TEST(ResponseHandling, LongFileTextIsWrittenWhole) {
    XilSetup xil("file-long-text");
    auto block = siltest::loadSilBlock();
    RunResult r = siltest::runSil(*block, kSteps);
    ASSERT_FALSE(r.failure) << r.failure->text();
    expectEchoedOutputs(r);
    EXPECT_EQ(xil.scratch.read("sil_long.txt"), std::string(299, 'L') + "\nend\n");
}

}  // namespace
