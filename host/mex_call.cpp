/* setjmp/longjmp trap for mexErrMsgTxt. */
#include "host/mex_call.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "host/trace.h"
#include "mex.h"

namespace qsim {
namespace {

// Turns an error raised by mexErrMsgTxt() into a returned message: runTrapped() sets a jump point,
// and mexErrMsgTxt() stores the text and jumps to the innermost one of its thread. The frames live
// on the stack, linked through prev, so trapped calls can nest.
struct TrapFrame {
    std::jmp_buf buf;
    TrapFrame *prev;
};

thread_local TrapFrame *topFrame = nullptr;
thread_local char trappedMessage[4096];

}  // namespace

std::optional<std::string> runTrapped(void (*fn)(void *), void *ctx) {
    TrapFrame frame;
    frame.prev = topFrame;
    topFrame = &frame;
    if (setjmp(frame.buf) == 0) {
        fn(ctx);
        topFrame = frame.prev;
        return std::nullopt;
    }
    // Unlinked on this path too, or topFrame would point into a stack frame that has ended.
    topFrame = frame.prev;
    return std::string(trappedMessage);
}

}  // namespace qsim

extern "C" void mexErrMsgTxt(const char *message) {
    // Copied before the jump, which abandons the caller's stack; text beyond 4095 characters is
    // cut.
    std::snprintf(qsim::trappedMessage, sizeof qsim::trappedMessage, "%s", message ? message : "");
    if (qsim::trace::enabled()) {
        qsim::trace::line("mexErrMsgTxt(" + qsim::trace::quoted(message) + ")");
    }
    qsim::TrapFrame *frame = qsim::topFrame;
    if (!frame) {
        std::fprintf(stderr, "qsim: fatal: mexErrMsgTxt outside a call into a plug-in: %s\n",
                     qsim::trappedMessage);
        std::abort();
    }
    std::longjmp(frame->buf, 1);
}
