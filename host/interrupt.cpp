#include "interrupt.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace qsim {
namespace {

volatile std::sig_atomic_t requestedBy = 0;
volatile std::sig_atomic_t requested = 0;
std::atomic<int> received{0};

std::mutex deferralLock;
std::condition_variable deferralsEnded;
int deferrals = 0;

// SIGINT and SIGTERM are blocked in every thread and taken by one watcher thread, so that no
// system call of a run (a transport wait, a child's reaping) is cut short by the signal: the run
// ends at the next step boundary instead, in order. A second signal ends the process at once,
// or once the deferrals in force have ended.
void watch(sigset_t set) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    requestedBy = sig;
    requested = 1;
    received = 1;
    if (sigwait(&set, &sig) != 0) return;
    received = 2;
    {
        std::unique_lock<std::mutex> lock(deferralLock);
        deferralsEnded.wait(lock, [] { return deferrals == 0; });
    }
    std::signal(sig, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
}

}  // namespace

void installInterruptHandlers() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    std::thread(watch, set).detach();
}

InterruptDeferral::InterruptDeferral() {
    std::lock_guard<std::mutex> lock(deferralLock);
    ++deferrals;
}

InterruptDeferral::~InterruptDeferral() {
    std::lock_guard<std::mutex> lock(deferralLock);
    if (--deferrals == 0) deferralsEnded.notify_all();
}

void requestInterrupt() noexcept { requested = 1; }
bool interruptRequested() noexcept { return requested != 0; }
int interruptSignal() noexcept { return requestedBy; }
int interruptsReceived() noexcept { return received.load(); }

}  // namespace qsim
