/* An orderly stop on request: the engine ends the run before its next step with a failure, so
 * that terminate and cleanup still run — the SIL block then shuts the XIL application down and
 * the stop hook reaps it and removes its temporary folder. Requests are the signals that end a
 * process by default and that a user, a terminal or a shell sends: SIGINT, SIGTERM, SIGHUP,
 * SIGUSR1, SIGALRM, SIGXFSZ; and SIGPIPE when standard output or error leads into a pipe that
 * nobody reads any more (a run piped into `head`), which ends the run quietly. */
#ifndef QUILLET_HOST_INTERRUPT_H
#define QUILLET_HOST_INTERRUPT_H

#include <string>

#include "host/api.h"

namespace qsim {

// Takes the requests on a watcher thread; a second request ends the process at once. Call it
// from the main thread before any other thread starts (they inherit the blocked signals;
// children the host starts reset their signal mask). A SIGPIPE from a socket (a peer that has
// gone) or from any other descriptor is left to the failing write.
QSIM_API void installInterruptHandlers();
QSIM_API bool interruptRequested() noexcept;
// The number of the signal that requested the stop, or 0.
QSIM_API int interruptSignal() noexcept;
// True when the request was a broken standard output or error: nothing more is said.
QSIM_API bool interruptIsQuiet() noexcept;
// The exit status of an interrupted command: 128 + the signal (130 for SIGINT), as shells
// report a process that the signal ended.
QSIM_API int interruptExitStatus() noexcept;
// Ends the process after a quiet request, once everything is stopped in order: it dies of
// SIGPIPE, as tools in a pipe do.
[[noreturn]] QSIM_API void endQuietly() noexcept;
// How many stop signals the watcher has taken (a second one ends the process).
QSIM_API int interruptsReceived() noexcept;

// While one lives, a further signal does not end the process at once: it ends it when the last
// one is gone. It spans a short step that must not be cut in two (a finished result file taking
// its name), never a long one: a second request is how a user ends a run that hangs.
class QSIM_API InterruptDeferral {
public:
    InterruptDeferral();
    ~InterruptDeferral();
    InterruptDeferral(const InterruptDeferral &) = delete;
    InterruptDeferral &operator=(const InterruptDeferral &) = delete;
};

// While one lives, a second request that ends the process at once removes the file or folder
// (with all it holds) at path first: a temporary file that was being filled, or a scratch
// folder, is not left behind. The removal waits on no child process.
class QSIM_API RemovedOnAbruptEnd {
public:
    explicit RemovedOnAbruptEnd(std::string path);
    ~RemovedOnAbruptEnd();
    RemovedOnAbruptEnd(const RemovedOnAbruptEnd &) = delete;
    RemovedOnAbruptEnd &operator=(const RemovedOnAbruptEnd &) = delete;

private:
    std::string path_;
};

}  // namespace qsim

#endif  // QUILLET_HOST_INTERRUPT_H
