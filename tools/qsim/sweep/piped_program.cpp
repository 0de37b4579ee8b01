/*
 * Runs a child program and hands over its standard output line by line. start() forks and learns
 * through a third pipe whether execv worked before it returns. readLine() serves lines from
 * buffer_ and calls pump() when it needs more; pump() empties both pipes, so that a full error
 * pipe cannot stall the child, and sets out_ to -1 when the output ends. Callers read until End
 * and then call wait(), which collects the remaining error text and the exit status. Once reaped_
 * is set the pid may belong to another process, so no signal is sent to it any more.
 */
#include "piped_program.h"

#include "host/xil/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qsim::tool {

namespace {

constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kMaxErrors = 4096;
constexpr std::chrono::seconds kExitWait{10};

// Empty for a clean exit, else what became of the program.
std::string describe(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : xil::describeWaitStatus(status);
}

}  // namespace

Expected<std::unique_ptr<PipedProgram>, std::string> PipedProgram::start(
    const std::vector<std::string> &argv) {
    if (argv.empty() || argv[0].empty()) return std::string("no program named");
    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // Standard output, standard error, and the channel on which a failed execv reports.
    int pipes[3][2];
    for (int i = 0; i < 3; ++i) {
        if (pipe2(pipes[i], O_CLOEXEC) != 0) {
            std::string why = std::string("pipe2(): ") + std::strerror(errno);
            // Pipe i was not made, so just the pairs before it are closed.
            for (int j = 0; j < i; ++j) {
                close(pipes[j][0]);
                close(pipes[j][1]);
            }
            return why;
        }
    }
    int *out = pipes[0], *err = pipes[1], *exec = pipes[2];
    // Taken before fork, since in the child getpid() gives the child's own number.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        xil::prepareChildAfterFork(parent);
        signal(SIGPIPE, SIG_DFL);
        dup2(out[1], 1);
        dup2(err[1], 2);
        dup2(exec[1], 3);  // dup2 clears close-on-exec: set it again
        fcntl(3, F_SETFD, FD_CLOEXEC);
        xil::closeDescriptorsFrom(4);
        execv(args[0], args.data());
        const int e = errno;
        [[maybe_unused]] ssize_t n = write(3, &e, sizeof e);
        _exit(127);
    }
    // Saved at once, because the close calls below may overwrite errno.
    const int forkErrno = errno;
    close(out[1]);
    close(err[1]);
    close(exec[1]);
    auto program = std::unique_ptr<PipedProgram>(new PipedProgram);
    program->out_ = out[0];
    program->err_ = err[0];
    if (pid < 0) {
        close(exec[0]);
        return std::string("fork(): ") + std::strerror(forkErrno);
    }
    // The result is not checked: the call fails when the child has already passed execv.
    setpgid(pid, pid);
    program->pid_ = pid;
    int execErrno = 0;
    ssize_t n;
    // A successful execv closes the child's end and the read gives 0 bytes. This needs the
    // parent's copy of the write end closed above, or the read would never end.
    do n = read(exec[0], &execErrno, sizeof execErrno);
    while (n < 0 && errno == EINTR);
    close(exec[0]);
    // A whole int means that execv failed. Returning drops program, whose destructor reaps the
    // child and closes both pipes.
    if (n == static_cast<ssize_t>(sizeof execErrno))
        return argv[0] + ": execv(): " + std::strerror(execErrno);
    return program;
}

PipedProgram::~PipedProgram() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
}

void PipedProgram::requestStop() {
    if (pid_ > 0 && !reaped_) kill(pid_, SIGTERM);
}

bool PipedProgram::pump(std::chrono::milliseconds timeout) {
    // poll() skips a negative descriptor, so a closed err_ needs no case of its own.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(timeout.count()));
    if (ready < 0) return errno == EINTR;
    char chunk[65536];
    if (err_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = read(err_, chunk, sizeof chunk);
        if (n > 0) {
            // Text past the limit is read but dropped: with 4000 bytes held and 500 read, 96 are
            // appended.
            errors_.append(
                chunk, std::min<std::size_t>(n, kMaxErrors - std::min(kMaxErrors, errors_.size())));
        } else if (n == 0 || errno != EINTR) {
            close(err_);
            err_ = -1;
        }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(out_);
            out_ = -1;
            return false;
        }
    }
    return true;
}

PipedProgram::Read PipedProgram::readLine(std::string &line, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::size_t newline = buffer_.find('\n');
        // Without a newline, 4096 buffered bytes are given as a line and nothing is skipped; with
        // one, the newline itself is erased too.
        if (newline != std::string::npos || buffer_.size() >= kMaxLine) {
            const std::size_t len = newline == std::string::npos ? kMaxLine : newline;
            line.assign(buffer_, 0, len);
            buffer_.erase(0, newline == std::string::npos ? len : len + 1);
            return Read::Line;
        }
        // The output has ended: the unfinished last line goes out first, and the next call answers
        // End.
        if (out_ < 0) {
            if (buffer_.empty()) return Read::End;
            line.swap(buffer_);
            buffer_.clear();
            return Read::Line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A timeout of 0 therefore looks just at what is already buffered.
        if (left.count() <= 0) return Read::Timeout;
        pump(left);
    }
}

std::string PipedProgram::wait() {
    // Standard error up to its end, so that the message of a failing program is whole.
    while (err_ >= 0) {
        pollfd fd = {err_, POLLIN, 0};
        // One second of silence ends the collecting, so another process that holds the pipe open
        // without writing does not block here.
        if (poll(&fd, 1, 1000) <= 0) break;
        char chunk[4096];
        const ssize_t n = read(err_, chunk, sizeof chunk);
        if (n <= 0) break;
        errors_.append(chunk,
                       std::min<std::size_t>(n, kMaxErrors - std::min(kMaxErrors, errors_.size())));
    }
    // Its output has ended, so it is about to exit; one that lingers is ended.
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        if (r < 0 && errno != EINTR) {
            // Set on failure too, so that the destructor neither signals nor waits for this pid.
            reaped_ = true;
            return std::string("waitpid(): ") + std::strerror(errno);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            reaped_ = true;
            return "did not exit within " + std::to_string(kExitWait.count()) +
                   " s after its output ended (killed)";
        }
        // Without descriptors this is a 5 ms pause between two looks at the child.
        poll(nullptr, 0, 5);
    }
    reaped_ = true;
    return describe(status);
}

}  // namespace qsim::tool
