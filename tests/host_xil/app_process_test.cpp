#include "host/xil/app_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "host/xil/child_environment.h"
#include "host/xil/message_catalog.h"

using namespace qsim::xil;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<ApplicationProcess> startFake(const std::string &mode,
                                              std::chrono::milliseconds wait = 5000ms) {
    auto started = ApplicationProcess::start(XIL_FAKE_APP, {mode}, wait);
    if (!started.ok()) {
        ADD_FAILURE() << renderMessage(started.error());
        return nullptr;
    }
    return std::move(started).value();
}

XilError startFailure(const std::string &executable, const std::string &mode,
                      std::chrono::milliseconds wait = 5000ms) {
    auto started = ApplicationProcess::start(executable, {mode}, wait);
    if (!started.ok()) return started.error();
    ADD_FAILURE() << "started although it should not";
    return {};
}

}  // namespace

TEST(ApplicationProcess, ReportsPortAndIsReapedWithItsStatus) {
    auto app = startFake("report-exit0");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->port(), 4242u);
    const std::string folder = app->folder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    const auto report = app->stop(5000ms);
    EXPECT_TRUE(report.exitedNormally);
    EXPECT_EQ(report.description, "exited with status 0");
    EXPECT_EQ(report.lastResort, "");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ApplicationProcess, InheritsNoDescriptors) {
    int extra[2];
    ASSERT_EQ(pipe(extra), 0);  // an inheritable descriptor in the parent
    auto app = startFake("count-fds");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->stop(5000ms).description, "exited with status 0");
    close(extra[0]);
    close(extra[1]);
}

// The application gets the variables it needs of the host's environment and none of the rest.
TEST(ApplicationProcess, PassesOnlyTheVariablesTheApplicationNeeds) {
    const std::vector<std::pair<std::string, std::string>> set = {
        {"QUILLET_TEST_UNRELATED_TOKEN", "secret"}, {"LC_NUMERIC", "C"}, {"LANG", "C"}};
    for (const auto &[name, value] : set) ASSERT_EQ(setenv(name.c_str(), value.c_str(), 1), 0);
    auto started = ApplicationProcess::start(
        XIL_FAKE_APP, {"env-check", "PATH,LANG,LC_NUMERIC", "QUILLET_TEST_UNRELATED_TOKEN"},
        5000ms);
    unsetenv("QUILLET_TEST_UNRELATED_TOKEN");
    ASSERT_TRUE(started.ok()) << renderMessage(started.error());
    EXPECT_EQ(started.value()->stop(5000ms).description, "exited with status 0")
        << "status 1: a needed variable is missing; 2: the unrelated one reached the child";
}

TEST(ChildEnvironment, WhatPassesAndWhatDoesNot) {
    const std::vector<std::string> emulator = {emulatorVariablePrefix("/usr/bin/emu-arm")};
    EXPECT_EQ(emulator[0], "EMU_");
    EXPECT_EQ(emulatorVariablePrefix("/opt/Fake_App"), "");
    const char *const environment[] = {"PATH=/bin",    "TMPDIR=/t",       "LANG=C",
                                       "LC_ALL=C",     "ASAN_OPTIONS=x",  "EMU_CPU=max",
                                       "HOME=/home/u", "SSH_AUTH_SOCK=s", "LD_PRELOAD=evil",
                                       "XPATH=no",     "no-equals",       nullptr};
    EXPECT_EQ(childEnvironment(environment, emulator),
              (std::vector<std::string>{"PATH=/bin", "TMPDIR=/t", "LANG=C", "LC_ALL=C",
                                        "ASAN_OPTIONS=x", "EMU_CPU=max"}));
    EXPECT_EQ(childEnvironment(environment, {}).size(), 5u);

    const char *const named[] = {"WRAPPER_MODE=a", "QSIM_XIL_PASS_ENV=WRAPPER_MODE::OTHER",
                                 "OTHER=b", "WRAPPER=no", nullptr};
    EXPECT_EQ(childEnvironment(named, {}), (std::vector<std::string>{"WRAPPER_MODE=a", "OTHER=b"}));
}

TEST(ApplicationProcess, StartFailuresAreClearErrors) {
    const XilError missing = startFailure("/no/such/Quillet", "report-exit0");
    EXPECT_EQ(missing.id, ids::kHookStartFailed);
    EXPECT_NE(renderMessage(missing).find("/no/such/Quillet"), std::string::npos);
    EXPECT_NE(renderMessage(missing).find("No such file"), std::string::npos);

    const XilError early = startFailure(XIL_FAKE_APP, "exit3");
    EXPECT_EQ(early.id, ids::kHookExitedEarly);
    EXPECT_NE(renderMessage(early).find("exited with status 3"), std::string::npos);

    for (const char *mode : {"silent", "partial-line"}) {
        const XilError silent = startFailure(XIL_FAKE_APP, mode, 300ms);
        EXPECT_EQ(silent.id, ids::kHookPortTimeout) << mode;
    }
}

// A program started under another name (a target's program under its emulator) is called by
// that name in every failure, not by the emulator's path.
TEST(ApplicationProcess, StartFailuresNameTheProgramByItsDisplayName) {
    LaunchOptions launch;
    launch.displayName = "Quillet (target t under its emulator)";
    for (const auto &[mode, id] :
         {std::pair{"exit3", ids::kHookExitedEarly}, std::pair{"silent", ids::kHookPortTimeout}}) {
        auto started = ApplicationProcess::start(XIL_FAKE_APP, {mode}, 300ms, launch);
        ASSERT_FALSE(started.ok()) << mode;
        EXPECT_EQ(started.error().id, id) << mode;
        const std::string text = renderMessage(started.error());
        EXPECT_NE(text.find("'" + launch.displayName + "'"), std::string::npos) << text;
        EXPECT_EQ(text.find(XIL_FAKE_APP), std::string::npos) << text;
    }
}

// The port line counts once it is whole, however it is written, and other lines before it are
// passed over.
TEST(ApplicationProcess, TakesThePortLineHoweverItArrives) {
    for (const char *mode : {"split-line", "noise-then-report"}) {
        auto app = startFake(mode);
        ASSERT_TRUE(app) << mode;
        EXPECT_EQ(app->port(), 4242u) << mode;
        app->stop(100ms);
    }
}

// A report line written after the port was taken (a UDP server that binds again appends one)
// neither blocks nor fails: the program goes on and ends by itself.
TEST(ApplicationProcess, LaterReportLinesDoNotHoldTheProgramUp) {
    auto app = startFake("report-twice");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->port(), 4242u);
    const auto report = app->stop(5000ms);
    EXPECT_EQ(report.lastResort, "");
    EXPECT_EQ(report.description, "exited with status 0");
}

TEST(ApplicationProcess, StopEscalatesOnlyAsALastResort) {
    auto hanging = startFake("report-hang");
    ASSERT_TRUE(hanging);
    EXPECT_FALSE(hanging->exitDescription());
    auto report = hanging->stop(200ms);
    EXPECT_EQ(report.lastResort, "SIGTERM");
    EXPECT_FALSE(report.exitedNormally);
    EXPECT_NE(report.description.find("signal 15"), std::string::npos);

    auto stubborn = startFake("report-ignore-term");
    ASSERT_TRUE(stubborn);
    report = stubborn->stop(200ms);
    EXPECT_EQ(report.lastResort, "SIGKILL");
    EXPECT_NE(report.description.find("signal 9"), std::string::npos);
}

TEST(ApplicationProcess, ExitIsNoticedWithoutBlocking) {
    auto app = startFake("report-exit0");
    ASSERT_TRUE(app);
    // The fake exits right after reporting; exitDescription never blocks.
    std::optional<std::string> ended;
    for (int i = 0; i < 5000 && !ended; ++i) {
        ended = app->exitDescription();
        if (!ended) usleep(1000);
    }
    EXPECT_EQ(ended, "exited with status 0");
}

// The application dies with the process that started it, however that process ends.
TEST(ApplicationProcess, ApplicationDoesNotOutliveItsParent) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // orphans come back to this test
    auto middle = robustness::ChildProcess::spawn(XIL_APP_STARTER, {XIL_FAKE_APP, "report-hang"});
    // Its two lines: the application's pid and its private folder.
    std::istringstream started;
    ASSERT_TRUE(robustness::waitUntil(
        [&] {
            return !robustness::isRunning(middle->pid()) ||
                   robustness::countOf(middle->out(), "\n") >= 2;
        },
        10s))
        << middle->err();
    started.str(middle->out());
    pid_t app = -1;
    std::string folder;
    started >> app;
    started.ignore();
    std::getline(started, folder);
    ASSERT_GT(app, 0) << middle->out() << middle->err();
    kill(middle->pid(), SIGKILL);
    ASSERT_TRUE(middle->waitExit(5s));
    // The orphaned application is re-parented to this process: wait for it, bounded.
    const std::optional<int> status = robustness::waitForChild(app, 5s);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    // A parent killed outright cannot remove the private folder: the test does.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ASSERT_TRUE(status) << "the application outlived its parent";
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGKILL);
}

// The thread that starts an application may end long before it (a sweep's workers do): the
// application lives on until it is stopped.
TEST(ApplicationProcess, OutlivesTheThreadThatStartedIt) {
    std::unique_ptr<ApplicationProcess> app;
    std::thread([&] { app = startFake("report-hang"); }).join();
    ASSERT_TRUE(app);
    const auto report = app->stop(300ms);
    EXPECT_EQ(report.lastResort, "SIGTERM") << report.description;
    EXPECT_NE(report.description.find("signal 15"), std::string::npos) << report.description;
}

// The terminal's signals go to the foreground process group: the application is not in it, so
// a Ctrl-C reaches only the host, which stops the application in order. Writing to the
// terminal from the background group must not stop it either.
TEST(ApplicationProcess, RunsInItsOwnProcessGroup) {
    auto app = startFake("report-hang");
    ASSERT_TRUE(app);
    EXPECT_EQ(getpgid(app->pid()), app->pid());
    EXPECT_NE(getpgid(app->pid()), getpgrp());
    app->stop(100ms);

    auto ttou = startFake("ttou-ignored");
    ASSERT_TRUE(ttou);
    EXPECT_EQ(ttou->stop(5000ms).description, "exited with status 0");
}

TEST(ApplicationProcess, DescribeWaitStatus) {
    EXPECT_EQ(describeWaitStatus(0), "exited with status 0");
    EXPECT_EQ(describeWaitStatus(1 << 8), "exited with status 1");
    EXPECT_EQ(describeWaitStatus(SIGSEGV), "was killed by signal 11 (Segmentation fault)");
}

// The application shares the host's standard output; when that leads into a pipe whose reader
// has gone, its write fails and it goes on to be stopped in order, instead of dying of SIGPIPE
// with the session still open. The host catches SIGPIPE (as qsim does), and a caught signal is
// reset to its default, which kills, in the program it starts.
TEST(ApplicationProcess, WritingToAClosedPipeDoesNotKillIt) {
    struct sigaction caught {
    }, saved{};
    caught.sa_handler = [](int) {};
    sigemptyset(&caught.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &caught, &saved), 0);
    auto app = startFake("write-closed-pipe");
    sigaction(SIGPIPE, &saved, nullptr);
    ASSERT_TRUE(app);
    const auto report = app->stop(5000ms);
    EXPECT_EQ(report.description, "exited with status 0");
    EXPECT_TRUE(report.exitedNormally);
    EXPECT_EQ(report.lastResort, "");
}
