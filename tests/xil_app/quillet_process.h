// A Quillet program started as a server for a test or benchmark: a child
// process on port 0 with a server info file in its own temporary directory, a
// bounded wait for the port line, a bounded wait for the exit, and a guard
// that kills and reaps the child whatever happens to the test.
#ifndef QUILLET_TESTS_XIL_APP_QUILLET_PROCESS_H
#define QUILLET_TESTS_XIL_APP_QUILLET_PROCESS_H

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "reported_ports.h"
#include "temp_folder.h"

namespace xiltest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

inline std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ExitStatus {
    bool exited = false;  // ended with exit(code)
    int code = -1;
    bool signaled = false;  // ended by a signal
    int signal = 0;
};

inline std::ostream &operator<<(std::ostream &out, const ExitStatus &status) {
    if (status.exited) {
        return out << "exit status " << status.code;
    }
    return out << "signal " << status.signal << " (" << strsignal(status.signal) << ")";
}

// Where the program's standard output goes.
enum class Output {
    File,        // a file of the child process (standardOutput())
    ClosedPipe,  // a pipe whose reading end is closed: every write fails
    UnreadPipe,  // a pipe whose reading end is kept open and never read: it fills up
};

class QuilletProcess {
public:
    // Starts program with -port 0 -server_info_file <dir>/server_info plus
    // the given arguments. Standard output and error go to files (shown by
    // diagnostics()).
    QuilletProcess(const std::string &program, const std::vector<std::string> &arguments,
                   bool withServerInfoFile = true, Output output = Output::File) {
        infoFile_ = folder_.path() / "server_info";
        std::vector<std::string> args;
        if (withServerInfoFile) {
            args.insert(args.end(), {"-port", "0", "-server_info_file", infoFile_.string()});
        }
        args.insert(args.end(), arguments.begin(), arguments.end());

        // Watch the directory before the child can write the file.
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0 ||
            inotify_add_watch(inotify_, folder_.path().c_str(), IN_CLOSE_WRITE | IN_MODIFY) < 0) {
            throw std::runtime_error(std::string("inotify: ") + std::strerror(errno));
        }
        // The child dies with the test; it dumps no core when a fault test
        // makes it end by a signal.
        child_ = robustness::ChildProcess::spawn(
            program, args, {},
            {.stdoutToPipe = output != Output::File, .dieWithParent = true, .noCoreDump = true});
        if (!child_) {
            throw std::runtime_error("could not start " + program + ": " + std::strerror(errno));
        }
        if (child_->pidfd() < 0) {
            throw std::runtime_error(std::string("pidfd_open(): ") + std::strerror(errno));
        }
        if (output == Output::ClosedPipe) {
            child_->closeStdoutPipe();
        }
    }

    QuilletProcess(const QuilletProcess &) = delete;
    QuilletProcess &operator=(const QuilletProcess &) = delete;

    ~QuilletProcess() {
        if (inotify_ >= 0) {
            close(inotify_);
        }
    }

    pid_t pid() const { return child_->pid(); }

    // The port from the server info file, once the line is complete; none if
    // the program ends first or the time runs out.
    std::optional<uint16_t> waitForPort(milliseconds timeout = milliseconds(10000)) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (auto port = portFromFile()) {
                return port;
            }
            if (child_->ended() || remainingMs(deadline) == 0) {
                return std::nullopt;
            }
            pollfd fds[2] = {{inotify_, POLLIN, 0}, {child_->pidfd(), POLLIN, 0}};
            if (poll(fds, 2, remainingMs(deadline)) < 0 && errno != EINTR) {
                return std::nullopt;
            }
            char events[4096];
            while (read(inotify_, events, sizeof events) > 0) {
            }
            if (fds[1].revents & POLLIN) {
                child_->waitExit(milliseconds(0));
            }
        }
    }

    // How the program ended, if it did within the time.
    std::optional<ExitStatus> waitExit(milliseconds timeout = milliseconds(20000)) {
        if (!child_->waitExit(timeout)) {
            return std::nullopt;
        }
        ExitStatus status;
        status.exited = child_->termSignal() == 0;
        status.code = child_->exitCode();
        status.signaled = !status.exited;
        status.signal = child_->termSignal();
        return status;
    }

    bool hasEnded() { return waitExit(milliseconds(0)).has_value(); }

    // Stops and resumes the program, to order events against it exactly.
    // The wait leaves the state to be waited for again: a program that ends
    // instead of stopping is still reaped by waitExit.
    void stop() {
        kill(pid(), SIGSTOP);
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(pid()), &info, WSTOPPED | WEXITED | WNOWAIT);
    }

    void resume() { kill(pid(), SIGCONT); }

    // The scheduler's state letter for the process (R running, S sleeping, ...).
    char schedulerState() const {
        const std::string stat = read_file("/proc/" + std::to_string(pid()) + "/stat");
        size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
    }

    // Processor time used so far, user and system, in clock ticks.
    long cpuTicks() const {
        const std::string stat = read_file("/proc/" + std::to_string(pid()) + "/stat");
        size_t end = stat.rfind(')');
        if (end == std::string::npos) {
            return -1;
        }
        std::istringstream fields(stat.substr(end + 2));
        std::string field;
        long utime = 0, stime = 0;
        // Fields 3 to 13 come before utime (14) and stime (15).
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) {
                utime = std::stol(field);
            } else if (i == 15) {
                stime = std::stol(field);
            }
        }
        return utime + stime;
    }

    // True once the process sleeps in the kernel (waiting for its host),
    // checked for a bounded time.
    bool waitUntilSleeping(milliseconds timeout = milliseconds(10000)) const {
        const auto deadline = Clock::now() + timeout;
        while (schedulerState() != 'S') {
            if (Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
        return true;
    }

    std::string serverInfo() const { return read_file(infoFile_); }
    std::string standardOutput() const { return child_->out(); }
    std::string standardError() const { return child_->err(); }

    std::string diagnostics() const {
        return "--- stdout ---\n" + standardOutput() + "--- stderr ---\n" + standardError();
    }

private:
    std::optional<uint16_t> portFromFile() const {
        return qsim::testing::firstReportedPort(serverInfo());
    }

    qsim::testing::TempFolder folder_{"quillet_xil"};  // removed after the child is gone
    std::filesystem::path infoFile_;
    int inotify_ = -1;
    // Output::UnreadPipe: the reading end of standard output is the child's, kept and never read.
    std::unique_ptr<robustness::ChildProcess> child_;
};

}  // namespace xiltest

#endif  // QUILLET_TESTS_XIL_APP_QUILLET_PROCESS_H
