/* An orderly stop on request (SIGINT, SIGTERM): the engine ends the run before its next step with
 * a failure, so that terminate and cleanup still run — the SIL block then shuts the XIL
 * application down and the stop hook reaps it and removes its temporary folder. */
#pragma once

#include "api.h"

namespace qsim {

// Takes SIGINT and SIGTERM on a watcher thread that requests the stop; a second signal ends the
// process. Call it from the main thread before any other thread starts (they inherit the
// blocked signals; children the host starts reset their signal mask).
QSIM_API void installInterruptHandlers();
// Async-signal-safe.
QSIM_API void requestInterrupt() noexcept;
QSIM_API bool interruptRequested() noexcept;
// The number of the signal that requested the stop, or 0.
QSIM_API int interruptSignal() noexcept;
// How many stop signals the watcher has taken (a second one ends the process).
QSIM_API int interruptsReceived() noexcept;

// While one lives, a further signal does not end the process at once: it ends it when the last
// one is gone. It spans a step that must not be cut in two (a result file's write and rename).
class QSIM_API InterruptDeferral {
public:
    InterruptDeferral();
    ~InterruptDeferral();
    InterruptDeferral(const InterruptDeferral &) = delete;
    InterruptDeferral &operator=(const InterruptDeferral &) = delete;
};

}  // namespace qsim
