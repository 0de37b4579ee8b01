#include "interrupt.h"

#include <pthread.h>

#include <csignal>
#include <thread>

namespace qsim {
namespace {

volatile std::sig_atomic_t requestedBy = 0;
volatile std::sig_atomic_t requested = 0;

// SIGINT and SIGTERM are blocked in every thread and taken by one watcher thread, so that no
// system call of a run (a transport wait, a child's reaping) is cut short by the signal: the run
// ends at the next step boundary instead, in order. A second signal ends the process at once.
void watch(sigset_t set) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    requestedBy = sig;
    requested = 1;
    if (sigwait(&set, &sig) != 0) return;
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

void requestInterrupt() noexcept { requested = 1; }
bool interruptRequested() noexcept { return requested != 0; }
int interruptSignal() noexcept { return requestedBy; }

}  // namespace qsim
