#include "host/interrupt.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qsim {
namespace {

constexpr int kRequestSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXFSZ};

volatile std::sig_atomic_t requestedBy = 0;
volatile std::sig_atomic_t requested = 0;
volatile std::sig_atomic_t quiet = 0;
std::atomic<int> received{0};

std::mutex deferralLock;
std::condition_variable deferralsEnded;
int deferrals = 0;
std::vector<std::string> removedOnAbruptEnd;  // guarded by deferralLock

// The request signals are blocked in every thread and taken by one watcher thread, so that no
// system call of a run (a transport wait, a child's reaping) is cut short by them: the run ends
// at the next step boundary instead, in order. A second request ends the process at once, or
// once the deferrals in force have ended, after removing the temporary files registered.
void watch(sigset_t set) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) return;
    requestedBy = sig;
    requested = 1;
    received = 1;
    if (sigwait(&set, &sig) != 0) return;
    received = 2;
    // Held to the end: no deferral begins and no file is registered while the process ends.
    std::unique_lock<std::mutex> lock(deferralLock);
    deferralsEnded.wait(lock, [] { return deferrals == 0; });
    for (const std::string &path : removedOnAbruptEnd) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::signal(sig, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
}

// A pipe whose reader has gone polls as an error on its writing end.
bool leadsIntoClosedPipe(int fd) {
    pollfd p{fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

// SIGPIPE goes to the thread whose write failed; the write itself then fails with EPIPE. Only a
// broken standard output or error asks for the stop: a socket's SIGPIPE is its peer gone, which
// the transport reports.
void onBrokenPipe(int) {
    const int saved = errno;
    if (leadsIntoClosedPipe(STDOUT_FILENO) || leadsIntoClosedPipe(STDERR_FILENO)) {
        if (!requested) {
            requestedBy = SIGPIPE;
            quiet = 1;
        }
        requested = 1;
    }
    errno = saved;
}

}  // namespace

void installInterruptHandlers() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kRequestSignals) sigaddset(&set, sig);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    try {
        std::thread(watch, set).detach();
    } catch (const std::system_error &) {
        // No watcher: the signals keep their default action.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

InterruptDeferral::InterruptDeferral() {
    std::lock_guard<std::mutex> lock(deferralLock);
    ++deferrals;
}

InterruptDeferral::~InterruptDeferral() {
    std::lock_guard<std::mutex> lock(deferralLock);
    if (--deferrals == 0) deferralsEnded.notify_all();
}

RemovedOnAbruptEnd::RemovedOnAbruptEnd(std::string path) : path_(std::move(path)) {
    std::lock_guard<std::mutex> lock(deferralLock);
    removedOnAbruptEnd.push_back(path_);
}

RemovedOnAbruptEnd::~RemovedOnAbruptEnd() {
    std::lock_guard<std::mutex> lock(deferralLock);
    for (auto it = removedOnAbruptEnd.begin(); it != removedOnAbruptEnd.end(); ++it) {
        if (*it == path_) {
            removedOnAbruptEnd.erase(it);
            break;
        }
    }
}

bool interruptRequested() noexcept { return requested != 0; }
int interruptSignal() noexcept { return requestedBy; }
int interruptsReceived() noexcept { return received.load(); }
bool interruptIsQuiet() noexcept { return quiet != 0; }

int interruptExitStatus() noexcept { return 128 + (requestedBy ? requestedBy : SIGINT); }

void endQuietly() noexcept {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

}  // namespace qsim
