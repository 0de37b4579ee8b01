// A second stop request: it ends the process at once, except while a deferral lives (then at its
// end), and it removes the files registered for an abrupt end first. Each case runs in a child
// of its own, which the signals end.
#include "child_process.h"
#include "host/interrupt.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

// Runs body in a child with the handlers installed; the child's wait status (-1 when it did not
// end within 30 s: it is killed then).
int inChild(const std::function<void()> &body) {
    const pid_t child = fork();
    if (child == 0) {
        qsim::installInterruptHandlers();
        body();
        _exit(0);
    }
    if (child < 0) return -1;
    const std::optional<int> status = robustness::waitForChild(child, std::chrono::seconds(30));
    if (status) return *status;
    kill(child, SIGKILL);
    robustness::waitForChild(child, std::chrono::seconds(30));
    return -1;
}

void put(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }

TEST(Interrupt, ASecondRequestEndsTheProcessAtOnce) {
    const int status = inChild([] {
        if (!interruptSelf()) _exit(3);
        interruptSelf();
        for (;;) pause();
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
}

TEST(Interrupt, ADeferralHoldsTheEndUntilItIsGone) {
    qsim::testing::TempFolder dir;
    const fs::path done = dir.path() / "done";
    const int status = inChild([&] {
        {
            qsim::InterruptDeferral deferral;
            if (!interruptSelf() || !interruptSelf()) _exit(3);
            put(done, "the step was not cut");
        }
        for (;;) pause();
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    EXPECT_TRUE(fs::exists(done));
}

TEST(Interrupt, AnAbruptEndRemovesTheRegisteredFilesOnly) {
    qsim::testing::TempFolder dir;
    const fs::path temporary = dir.path() / "temporary", released = dir.path() / "released";
    put(temporary, "half");
    put(released, "kept");
    const int status = inChild([&] {
        { qsim::RemovedOnAbruptEnd gone(released.string()); }
        qsim::RemovedOnAbruptEnd removal(temporary.string());
        if (!interruptSelf()) _exit(3);
        interruptSelf();
        for (;;) pause();
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(released));
}

}  // namespace
