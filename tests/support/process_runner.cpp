/* runProcess on top of ChildProcess: start, bounded wait, kill past the deadline, output. */
#include "process_runner.h"

#include <signal.h>

#include <chrono>

#include "child_process.h"

namespace qsim::testing {

// Turns one child run into a ProcessResult; when spawn gives no child, the defaults come back,
// exitCode -1 with empty texts.
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extraEnv, int timeoutSeconds) {
    ProcessResult result;
    auto child = robustness::ChildProcess::spawn(program, args, extraEnv);
    if (!child) return result;
    if (!child->waitExit(std::chrono::seconds(timeoutSeconds))) {
        kill(child->pid(), SIGKILL);
        // SIGKILL does not wait for the end, so this second wait reaps the child; only then does
        // ended() let exitCode() be read.
        child->waitExit(std::chrono::seconds(10));
    }
    if (child->ended()) result.exitCode = child->exitCode();
    result.out = child->out();
    result.err = child->err();
    return result;
}

}  // namespace qsim::testing
