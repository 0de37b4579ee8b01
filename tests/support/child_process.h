// Processes for the fault-injection tests: a child started without waiting for it (its output
// captured in files), bounded waits for it to end, and the /proc look-ups the tests use to find
// the XIL application a qsim run started. Every wait has a deadline; nothing sleeps to
// synchronise.
#ifndef QUILLET_TESTS_SUPPORT_CHILD_PROCESS_H
#define QUILLET_TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <cstdint>

#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace robustness {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Where a child's standard error goes.
enum class ErrorStream : std::uint8_t {
    File,      // a file of the child's, read by err()
    Pipe,      // a pipe whose reading end stderrPipe() gives
    Terminal,  // a pseudo-terminal whose controller end stderrPipe() gives; the child leads a
               // session of its own with it as the controlling terminal
};

struct SpawnOptions {
    // The child leads a process group of its own, as a shell's foreground job does: a signal
    // to that group is what a terminal's Ctrl-C sends.
    bool ownProcessGroup = false;
    // Standard output goes into a pipe whose reading end stdoutPipe() gives (instead of a file).
    bool stdoutToPipe = false;
    // The child's working folder (empty: this process's); a child that cannot enter it says
    // so on its standard error and exits 127.
    std::string workingFolder = {};
    ErrorStream stderrTo = ErrorStream::File;
    // Standard input, output and error are this process's (as a wrapper passes them on to the
    // program it starts) instead of /dev/null and the output files.
    bool inheritStandardStreams = false;
    // The child is killed when this process ends (a test that dies leaves no server behind).
    bool dieWithParent = false;
    // A child that a fault test ends by a signal leaves no core file.
    bool noCoreDump = false;
    // The child runs as this user (group the same number, no supplementary groups), which
    // needs root; a child that cannot become it says so on its standard error and exits 126.
    std::optional<uid_t> user = std::nullopt;
};

class ChildProcess {
public:
    // Starts program with args (environment: this one, with the NAME=value entries of extraEnv
    // replacing or adding to it); stdin is /dev/null.
    static std::unique_ptr<ChildProcess> spawn(const std::string &program,
                                               const std::vector<std::string> &args,
                                               const std::vector<std::string> &extraEnv = {},
                                               SpawnOptions options = {});
    // A forked copy of this process (no exec) that runs body and exits with what it returns.
    // For tests of what happens inside a process (the signals that end it, the user it has
    // become), which only the process itself can show; body must not return into the test.
    static std::unique_ptr<ChildProcess> forkCopy(const std::function<int()> &body,
                                                  SpawnOptions options = {});
    // Kills a child still running (SIGKILL), reaps it and removes the output files.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }
    // A descriptor that polls readable once the child has ended (-1 where the system has none).
    int pidfd() const { return pidfd_; }
    // Waits up to timeout for the child to end; true once it has ended (and been reaped).
    bool waitExit(std::chrono::milliseconds timeout);
    bool ended() const { return reaped_; }
    // After the end: the exit status, or -1 when a signal ended it; the signal, or 0.
    int exitCode() const;
    int termSignal() const;
    // "exit status N", "signal N (name)" or "still running", for a failure message.
    std::string howItEnded() const;
    std::string out() const;
    std::string err() const;
    const std::string &errPath() const { return errPath_; }
    // The reading end of the standard output pipe (SpawnOptions::stdoutToPipe), or -1.
    int stdoutPipe() const { return stdoutPipe_; }
    void closeStdoutPipe();
    // The reading end of the standard error pipe or terminal (SpawnOptions::stderrTo), or -1.
    int stderrPipe() const { return stderrPipe_; }
    void closeStderrPipe();

private:
    ChildProcess() = default;
    // Forks with options applied in the child, which then runs inChild and exits 127.
    static std::unique_ptr<ChildProcess> start(const std::function<void()> &inChild,
                                               const SpawnOptions &options);
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdoutPipe_ = -1;
    int stderrPipe_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string outPath_, errPath_;
};

// Polls condition every few milliseconds until it holds or the deadline passes.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

// Processes whose parent is parent; with a program, only those running it. A process that
// exits while it is looked at is left out.
std::vector<pid_t> childrenOf(pid_t parent, const std::string &program = "");

// The rest of an open /proc file, or nothing when it cannot be read: the read fails (ESRCH)
// when the process exited after the open, and that must not throw out of a look-up.
std::optional<std::string> readProcText(std::istream &in);

// True while pid names a process that is neither gone nor a zombie.
bool isRunning(pid_t pid);

// Waits for a child of this process (one adopted as subreaper included) to end; its wait
// status, or nothing when it did not end in time.
std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds timeout);

// Occurrences of what in text (overlapping ones included).
size_t countOf(const std::string &text, const std::string &what);

// Occurrences of text in the file at path (0 when it cannot be read).
size_t countInFile(const std::string &path, const std::string &text);

// True when sig is in the signal set that the line field ("SigBlk", "ShdPnd", ...) of
// /proc/<pid>/status shows: blocked by its main thread, pending for the process, ...
bool signalInStatus(pid_t pid, const std::string &field, int sig);

// Makes this process the reaper of orphaned descendants, so that an application whose qsim
// died becomes this test's child and can be waited for.
void becomeSubreaper();

}  // namespace robustness

#endif  // QUILLET_TESTS_SUPPORT_CHILD_PROCESS_H
