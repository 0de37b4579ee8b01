/* runProcess on top of ChildProcess: start, bounded wait, kill past the deadline, output. */
#include "process_runner.h"

#include <signal.h>

#include <chrono>

#include "child_process.h"

namespace qsim::testing {

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extraEnv, int timeoutSeconds,
                         const std::string &workingFolder) {
    ProcessResult result;
    auto child =
        robustness::ChildProcess::spawn(program, args, extraEnv, {.workingFolder = workingFolder});
    // No process exists here, so exitCode keeps its -1. A missing working folder is a different
    // case: the child does start, and exits 127.
    if (!child) {
        result.err = "could not start " + program + "\n";
        return result;
    }
    const bool inTime = child->waitExit(std::chrono::seconds(timeoutSeconds));
    if (!inTime) {
        // The child has not been reaped yet, so its pid cannot have passed to another process.
        kill(child->pid(), SIGKILL);
        // SIGKILL takes effect asynchronously; this second wait reaps the child, so that ended()
        // can hold below.
        child->waitExit(std::chrono::seconds(10));
    }
    if (child->ended()) result.exitCode = child->exitCode();
    result.out = child->out();
    result.err = child->err();
    // Appended after err() is stored, since that assignment would overwrite it.
    if (!inTime)
        result.err += "\n" + program + " was killed: it did not end within " +
                      std::to_string(timeoutSeconds) + " s\n";
    return result;
}

}  // namespace qsim::testing
