#include "host/xil/app_process.h"

#include "host/xil/child_process.h"

extern char **environ;

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "host/xil/child_environment.h"
#include "host/xil/message_catalog.h"
#include "host/xil/port_report.h"

namespace qsim::xil {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char *kInfoFileName = "server_info.txt";
constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr auto kTermGrace = std::chrono::seconds(2);
constexpr auto kKillGrace = std::chrono::seconds(5);

std::string errnoText(int e) { return std::strerror(e); }

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Runs tasks on one thread that lives as long as the process. Children are forked there: the
// kernel sends a child its parent-death signal when the *thread* that forked it ends, and the
// threads that start applications (a sweep's workers) may end long before the applications do.
class LauncherThread {
public:
    // The launcher, started on first use; or why no thread can be started.
    static Expected<LauncherThread *, std::string> instance() {
        static std::mutex creation;
        static LauncherThread *launcher = nullptr;  // never destroyed: it runs until the end
        std::lock_guard<std::mutex> lock(creation);
        if (launcher == nullptr) {
            auto *created = new LauncherThread;
            if (auto problem = created->startThread()) {
                delete created;
                return *problem;
            }
            launcher = created;
        }
        return launcher;
    }

    // Runs task on the launcher thread and waits for it.
    void run(const std::function<void()> &task) {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return task_ == nullptr; });
        task_ = &task;
        done_ = false;
        wake_.notify_all();
        finished_.wait(lock, [this] { return done_; });
        task_ = nullptr;
        idle_.notify_one();
    }

private:
    std::optional<std::string> startThread() {
        // The launcher takes no signals: they stay with the threads that wait for them.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        std::optional<std::string> problem;
        try {
            std::thread([this] { loop(); }).detach();
        } catch (const std::system_error &e) {
            problem = std::string("cannot start the thread that launches it: ") + e.what();
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return problem;
    }

    [[noreturn]] void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return task_ != nullptr && !done_; });
            (*task_)();
            done_ = true;
            finished_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_, idle_;
    const std::function<void()> *task_ = nullptr;
    bool done_ = false;
};

// The child between vfork and exec: it shares the host's memory and runs on the launcher's
// stack until execv, so it calls only async-signal-safe functions and writes nothing of the
// host's. Never returns.
[[noreturn]] void execChild(pid_t parent, int stdinFd, int infoFd, int execErrorFd,
                            char *const argv[], char *const envp[]) noexcept {
    resetCaughtSignals();
    // Its own process group: the terminal's signals (Ctrl-C, Ctrl-\, a hang-up) reach the
    // host only, which stops the application in order. In the background group, output to
    // the terminal must not stop it.
    prepareChildAfterFork(parent);
    signal(SIGTTOU, SIG_IGN);
    // It shares the host's standard output: when that leads into a pipe whose reader has
    // gone, its writes fail instead of killing it before the host has stopped it in order.
    signal(SIGPIPE, SIG_IGN);
    // The link (when the launch gives one) becomes standard input, the server info FIFO
    // kServerInfoFd, the exec-error pipe the descriptor after the standard streams. Each is
    // first moved above all of those numbers, so that no dup2 overwrites one still to be moved.
    constexpr int kAboveTargets = kServerInfoFd + 2;
    constexpr int errTarget = 3;
    const int movedStdin = stdinFd >= 0 ? fcntl(stdinFd, F_DUPFD_CLOEXEC, kAboveTargets) : -1;
    const int movedInfo = infoFd >= 0 ? fcntl(infoFd, F_DUPFD_CLOEXEC, kAboveTargets) : -1;
    const int errFd = fcntl(execErrorFd, F_DUPFD_CLOEXEC, kAboveTargets);
    if (movedStdin >= 0) dup2(movedStdin, 0);  // without close-on-exec
    if (movedInfo >= 0)
        dup2(movedInfo, kServerInfoFd);  // without close-on-exec
    else
        close(kServerInfoFd);  // a number left free must not pass on what the host had there
    dup2(errFd, errTarget);    // dup2 clears close-on-exec: set it again
    fcntl(errTarget, F_SETFD, FD_CLOEXEC);
    closeDescriptorsFrom(kServerInfoFd + 1);
    execve(argv[0], argv, envp);
    const int e = errno;
    [[maybe_unused]] ssize_t n = write(errTarget, &e, sizeof e);
    _exit(127);
}

// The server info file is a FIFO in the private folder, so that the port wait is woken by the
// report line itself. The host holds it open for reading and writing from before the child
// starts until the child has been reaped: a FIFO with a writer never reads as hung up, and the
// application's open for appending (also a later line, when a UDP server binds again) never
// waits for a reader. Report lines nobody reads stay in the pipe (64 KiB: thousands of lines).
// Made and opened relative to the folder's descriptor, through no symbolic link: whatever
// becomes of the folder's name, the FIFO is the one made in the folder the host created.
Expected<UniqueFd, std::string> makeInfoFifo(int folderFd) {
    if (mkfifoat(folderFd, kInfoFileName, 0600) != 0)
        return "mkfifo() for its server info file: " + errnoText(errno);
    UniqueFd fd(openat(folderFd, kInfoFileName, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return "open() of its server info file: " + errnoText(errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return std::string("its server info file is not the FIFO made for it");
    return fd;
}

std::atomic<PrivateFolderGuard> privateFolderGuard{nullptr};

std::string temporaryParent() {
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

void setPrivateFolderGuard(PrivateFolderGuard guard) { privateFolderGuard = guard; }

std::optional<std::string> privateFolderParentProblem() {
    const std::string parent = temporaryParent();
    struct stat st {};
    // A missing one is what mkdtemp says when the application starts.
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "the temporary folder '" + parent +
               "' (TMPDIR) can be written by other users and has no sticky bit, so they could "
               "replace the application's private folder in it; point TMPDIR at a folder of "
               "your own or one with the sticky bit (as /tmp)";
    return std::nullopt;
}

Expected<std::unique_ptr<ApplicationProcess>, XilError> ApplicationProcess::start(
    const std::string &executable, const std::vector<std::string> &options,
    Clock::duration portWait, const LaunchOptions &launch) {
    if (executable.empty())
        return XilError{ids::kHookStartFailed, {executable, std::string("no program named")}};
    if (access(executable.c_str(), X_OK) != 0)
        return XilError{ids::kHookStartFailed, {executable, errnoText(errno)}};

    std::unique_ptr<ApplicationProcess> app(new ApplicationProcess);
    app->executable_ = launch.displayName.empty() ? executable : launch.displayName;
    if (auto problem = privateFolderParentProblem())
        return XilError{ids::kHookStartFailed, {executable, *problem}};
    std::string pattern = temporaryParent() + "/quillet-xil-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return XilError{ids::kHookStartFailed,
                        {executable, "mkdtemp() for its private folder: " + errnoText(errno)}};
    app->folder_ = pattern;
    if (const PrivateFolderGuard guard = privateFolderGuard) app->folderGuard_ = guard(pattern);
    app->folderFd_.reset(open(pattern.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (app->folderFd_.get() < 0) {
        const int e = errno;
        rmdir(pattern.c_str());
        app->folder_.clear();
        return XilError{ids::kHookStartFailed,
                        {executable, "open() of its private folder: " + errnoText(e)}};
    }
    app->infoFile_ = app->folder_ + "/" + kInfoFileName;
    if (launch.reportsPort) {
        auto fifo = makeInfoFifo(app->folderFd_.get());
        if (!fifo.ok()) return XilError{ids::kHookStartFailed, {executable, fifo.error()}};
        app->infoFifo_ = std::move(fifo).value();
    }

    // Everything the child needs is prepared before vfork: after it only async-signal-safe calls.
    std::vector<std::string> args;
    args.push_back(executable);
    args.insert(args.end(), options.begin(), options.end());
    // The child writes its report through the descriptor it inherits, not by the folder's
    // name, which others could have pointed elsewhere by the time it opens it.
    if (launch.reportsPort) {
        args.push_back("-server_info_file");
        args.push_back("/proc/self/fd/" + std::to_string(kServerInfoFd));
    }
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = childEnvironment(environ, launch.environmentPrefixes);
    std::vector<char *> envp;
    for (std::string &e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0)
        return XilError{ids::kHookStartFailed, {executable, "pipe2(): " + errnoText(errno)}};
    auto launcher = LauncherThread::instance();
    if (!launcher.ok()) {
        close(execPipe[0]);
        close(execPipe[1]);
        return XilError{ids::kHookStartFailed, {executable, launcher.error()}};
    }
    const pid_t parent = getpid();
    pid_t pid = -1;
    int forkErrno = 0;
    launcher.value()->run([&] {
        // No signal is taken between vfork and exec: the child shares the host's memory until
        // it execs, so no host handler may run in it (it resets them before it unblocks).
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        pid = vfork();
        if (pid == 0)
            execChild(parent, launch.stdinFd, app->infoFifo_.get(), execPipe[1], argv.data(),
                      envp.data());
        forkErrno = errno;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    });
    if (pid < 0) {
        close(execPipe[0]);
        close(execPipe[1]);
        return XilError{ids::kHookStartFailed, {executable, "vfork(): " + errnoText(forkErrno)}};
    }
    // Also from this side, so that the group exists before anyone signals it.
    setpgid(pid, pid);
    close(execPipe[1]);
    app->pid_ = pid;
    app->pidfd_.reset(openPidfd(pid));

    int execErrno = 0;
    ssize_t n;
    do n = read(execPipe[0], &execErrno, sizeof execErrno);
    while (n < 0 && errno == EINTR);
    close(execPipe[0]);
    if (n == static_cast<ssize_t>(sizeof execErrno)) {
        app->waitExit(Clock::now() + kKillGrace);
        return XilError{ids::kHookStartFailed, {executable, "execv(): " + errnoText(execErrno)}};
    }

    if (!launch.reportsPort) return app;
    const auto deadline = Clock::now() + portWait;
    PortReportReader report;
    for (;;) {
        // Everything written so far is read before the child's end is looked at: a program
        // that reports and exits at once has reported.
        char buffer[512];
        ssize_t got;
        while ((got = read(app->infoFifo_.get(), buffer, sizeof buffer)) > 0) {
            if (auto port = report.take(buffer, static_cast<std::size_t>(got))) {
                app->port_ = *port;
                return app;
            }
        }
        if (auto ended = app->exitDescription())
            return XilError{ids::kHookExitedEarly, {app->executable_, *ended}};
        const auto now = Clock::now();
        if (now >= deadline)
            return XilError{ids::kHookPortTimeout,
                            {app->executable_, app->infoFile_,
                             std::chrono::duration<double>(portWait).count()}};
        // Sleeps until the report comes or the child exits, or the deadline; without a pidfd
        // the child's end is looked for every few milliseconds.
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        pollfd p[2] = {{app->infoFifo_.get(), POLLIN, 0}, {app->pidfd_.get(), POLLIN, 0}};
        poll(p, 2,
             app->pidfd_.get() >= 0
                 ? static_cast<int>(std::min<long long>(left, 1000))
                 : static_cast<int>(std::min<long long>(left, kPollInterval.count())));
    }
}

ApplicationProcess::~ApplicationProcess() {
    if (pid_ > 0 && !reapNoHang()) {
        kill(pid_, SIGKILL);
        waitExit(Clock::now() + kKillGrace);
    }
    removeFolder();
}

bool ApplicationProcess::reapNoHang() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reaped_) return true;
    int status = 0;
    pid_t r;
    do r = waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
        reaped_ = true;
        waitStatus_ = status;
    } else if (r < 0) {  // ECHILD: someone else reaped it
        reaped_ = true;
        statusUnknown_ = true;
    }
    return reaped_;
}

std::optional<std::string> ApplicationProcess::exitDescription() {
    if (!reapNoHang()) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    if (statusUnknown_) return std::string("ended (its exit status was collected elsewhere)");
    return describeWaitStatus(waitStatus_);
}

bool ApplicationProcess::waitExit(Clock::time_point deadline) {
    for (;;) {
        if (reapNoHang()) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (pidfd_.get() >= 0) {
            pollfd p{pidfd_.get(), POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        } else {
            std::this_thread::sleep_for(std::min(kPollInterval, std::chrono::milliseconds(left)));
        }
    }
}

ApplicationProcess::StopReport ApplicationProcess::stop(Clock::duration wait) {
    StopReport report;
    if (!waitExit(Clock::now() + wait)) {
        report.lastResort = "SIGTERM";
        kill(pid_, SIGTERM);
        if (!waitExit(Clock::now() + kTermGrace)) {
            report.lastResort = "SIGKILL";
            kill(pid_, SIGKILL);
            waitExit(Clock::now() + kKillGrace);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        report.exitedNormally =
            reaped_ && !statusUnknown_ && WIFEXITED(waitStatus_) && WEXITSTATUS(waitStatus_) == 0;
    }
    report.description = exitDescription().value_or("is still running");
    if (reapNoHang()) infoFifo_.reset();  // no writer left that could wait for a reader
    removeFolder();
    return report;
}

void ApplicationProcess::removeFolder() {
    if (folder_.empty()) return;
    // The FIFO goes through the folder's descriptor; the folder by its name only while that
    // name still leads to this very folder.
    if (folderFd_.get() >= 0) {
        unlinkat(folderFd_.get(), kInfoFileName, 0);
        struct stat own {
        }, named{};
        if (fstat(folderFd_.get(), &own) == 0 && lstat(folder_.c_str(), &named) == 0 &&
            own.st_dev == named.st_dev && own.st_ino == named.st_ino)
            rmdir(folder_.c_str());
        folderFd_.reset();
    }
    folderGuard_.reset();
    folder_.clear();
}

}  // namespace qsim::xil
