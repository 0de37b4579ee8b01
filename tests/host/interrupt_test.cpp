// A second stop request: it ends the process at once, except while a deferral lives (then at its
// end), and it removes the files registered for an abrupt end first. Each case runs in a child
// of its own, which the signals end.
#include "host/interrupt.h"
#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Sends SIGINT to this process and waits (at most 20 s) until the watcher has taken it.
bool interruptSelf() {
    const int before = qsim::interruptsReceived();
    kill(getpid(), SIGINT);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (qsim::interruptsReceived() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    return qsim::interruptsReceived() > before;
}

// Runs body in a forked copy with the handlers installed (a copy, not a program: the signals
// must end the very process whose handlers are tested) and waits up to 30 s for its end (it
// is killed with the returned child when it has not ended by then).
std::unique_ptr<robustness::ChildProcess> inChild(const std::function<void()> &body) {
    auto child = robustness::ChildProcess::forkCopy([&] {
        qsim::installInterruptHandlers();
        body();
        return 0;
    });
    if (child) child->waitExit(std::chrono::seconds(30));
    return child;
}

// True when the child ended by SIGINT.
::testing::AssertionResult endedByInterrupt(const std::unique_ptr<robustness::ChildProcess> &c) {
    if (!c) return ::testing::AssertionFailure() << "the child did not start";
    if (c->ended() && c->termSignal() == SIGINT) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << c->howItEnded() << "; " << c->err();
}

void put(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }

TEST(Interrupt, ASecondRequestEndsTheProcessAtOnce) {
    const auto child = inChild([] {
        if (!interruptSelf()) _exit(3);
        interruptSelf();
        for (;;) pause();
    });
    EXPECT_TRUE(endedByInterrupt(child));
}

TEST(Interrupt, ADeferralHoldsTheEndUntilItIsGone) {
    qsim::testing::TempFolder dir;
    const fs::path done = dir.path() / "done";
    const auto child = inChild([&] {
        {
            qsim::InterruptDeferral deferral;
            if (!interruptSelf() || !interruptSelf()) _exit(3);
            put(done, "the step was not cut");
        }
        for (;;) pause();
    });
    EXPECT_TRUE(endedByInterrupt(child));
    EXPECT_TRUE(fs::exists(done));
}

TEST(Interrupt, AnAbruptEndRemovesTheRegisteredFilesOnly) {
    qsim::testing::TempFolder dir;
    const fs::path temporary = dir.path() / "temporary", released = dir.path() / "released";
    put(temporary, "half");
    put(released, "kept");
    const auto child = inChild([&] {
        { qsim::RemovedOnAbruptEnd gone(released.string()); }
        qsim::RemovedOnAbruptEnd removal(temporary.string());
        if (!interruptSelf()) _exit(3);
        interruptSelf();
        for (;;) pause();
    });
    EXPECT_TRUE(endedByInterrupt(child));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(released));
}

}  // namespace
