/* Trapping mexErrMsgTxt: a plug-in call runs under runTrapped, and mexErrMsgTxt longjmps back
 * to it with the message. The frames between (the trampoline, the plug-in's C frames and
 * mexErrMsgTxt) hold no C++ objects with destructors, so nothing is skipped that needs
 * cleaning up. Host services called by plug-ins must not call mexErrMsgTxt themselves: they
 * answer a HostError or use raiseSimulationError. */
#ifndef QUILLET_HOST_MEX_CALL_H
#define QUILLET_HOST_MEX_CALL_H

#include <optional>
#include <string>

#include "host/api.h"

namespace qsim {

// Runs fn(ctx); answers the message of mexErrMsgTxt if the call ended through it.
QSIM_API std::optional<std::string> runTrapped(void (*fn)(void *), void *ctx);

// runTrapped for a callable (a lambda calling the plug-in; it must hold no objects with
// destructors of its own beyond its captures).
template <class F>
std::optional<std::string> callTrapped(F &f) {
    return runTrapped([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

}  // namespace qsim

#endif
