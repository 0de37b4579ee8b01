/* A program qsim runs and reads: started without a shell in its own process group (the
 * terminal's signals reach qsim, which ends it), standard input /dev/null, standard output and
 * error into pipes; it gets SIGKILL when the thread that started it ends, so it never outlives
 * its reader. */
#ifndef QSIM_TOOL_PIPED_PROGRAM_H
#define QSIM_TOOL_PIPED_PROGRAM_H

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/expected.h"

namespace qsim::tool {

class PipedProgram {
public:
    // Starts argv[0] (a path) with the rest as its arguments: the running program, or why it
    // cannot be started (the program's path and the failing call in the message).
    static Expected<std::unique_ptr<PipedProgram>, std::string> start(
        const std::vector<std::string> &argv);
    // Kills a program still running (SIGKILL) and reaps it.
    ~PipedProgram();
    PipedProgram(const PipedProgram &) = delete;
    PipedProgram &operator=(const PipedProgram &) = delete;

    enum class Read { Line, End, Timeout };
    // The next line of standard output without its newline (Line); End once the output has
    // ended (a last line without newline is given as a Line first); Timeout when no whole line
    // came within timeout. Lines longer than 4096 bytes are cut there.
    Read readLine(std::string &line, std::chrono::milliseconds timeout);
    // Waits for the end (after End; at most 10 s, then kills it) and answers how it ended: ""
    // for exit status 0, else "exited with status N" or "was killed by signal N (name)".
    std::string wait();
    // Asks a program still running to stop (SIGTERM to it alone: it ends what it started in
    // order); wait() then reaps it as usual.
    void requestStop();
    // The first 4 KiB the program wrote on standard error.
    const std::string &errorOutput() const { return errors_; }

private:
    PipedProgram() = default;
    bool pump(std::chrono::milliseconds timeout);  // false when nothing more can come

    pid_t pid_ = -1;
    bool reaped_ = false;
    int out_ = -1;
    int err_ = -1;
    std::string buffer_;
    std::string errors_;
};

}  // namespace qsim::tool

#endif
