/*
 * Starts child processes for tests, supervises them and inspects processes through /proc. Both
 * spawn and forkCopy go through start, which prepares the output files, pipes or terminal before
 * the fork, sets the child up step by step after it, and returns an object that owns the process
 * and the parent's ends. waitExit stores the status that exitCode, termSignal and howItEnded read,
 * so it has to succeed before the first two mean anything. Destroying the object kills a child not
 * yet reaped and removes its output files.
 */
#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "temp_folder.h"

extern char **environ;

namespace robustness {
namespace {

// A file that cannot be opened gives an empty string, which is also what out() and err() return
// when no output files were made.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A mkstemp template in TMPDIR (or /tmp).
std::string tempTemplate(const char *stem) {
    return (qsim::testing::temporaryRoot() / (std::string(stem) + "_XXXXXX")).string();
}

// Returns -1 where the call fails; the waiting code then falls back to short sleeps.
int openPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Waits on the process's pidfd (or a short poll interval without one) until the deadline.
void waitReadableOrUntil(int pidfd, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped to 0..100 ms: 350 ms left waits 100, and a deadline already past waits 0. The
    // callers therefore loop and check the deadline themselves.
    const int ms = static_cast<int>(std::max<long long>(0, std::min<long long>(left.count(), 100)));
    if (pidfd >= 0) {
        // A pidfd becomes readable when its process ends, which cuts the wait short. The result of
        // poll is not needed, as the caller asks waitpid again.
        pollfd p{pidfd, POLLIN, 0};
        poll(&p, 1, ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
    }
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::spawn(const std::string &program,
                                                  const std::vector<std::string> &args,
                                                  const std::vector<std::string> &extraEnv,
                                                  SpawnOptions options) {
    // getenv finds the first entry of a name: a given entry replaces the inherited one.
    auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=')); };
    // The environment and argument arrays are complete before the fork, so the child only has to
    // call execve.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string &given : extraEnv)
            replaced = replaced || nameOf(given) == nameOf(*e);
        if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // The pointers refer into argStore and env, which must not grow from here on: moving a string
    // could leave its pointer dangling.
    std::vector<char *> argv, envp;
    for (std::string &a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // execve returns only on failure, and start then ends the child with status 127.
    return start([&] { execve(program.c_str(), argv.data(), envp.data()); }, options);
}

std::unique_ptr<ChildProcess> ChildProcess::forkCopy(const std::function<int()> &body,
                                                     SpawnOptions options) {
    // _exit skips the exit handlers and does not flush stdio buffers copied from the parent, which
    // would otherwise be written twice.
    return start([&] { _exit(body()); }, options);
}

namespace {

// The pseudo-terminal's controller end and the path of its other end, or -1.
int openTerminal(std::string &otherEnd) {
    const int controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0 ||
        ptsname_r(controller, name, sizeof name) != 0) {
        if (controller >= 0) close(controller);
        return -1;
    }
    otherEnd = name;
    return controller;
}

// In the child: says why it gives up on its standard error and exits with code.
[[noreturn]] void giveUp(const std::string &why, int code) {
    const std::string line = why + ": " + std::strerror(errno) + "\n";
    (void)!write(2, line.data(), line.size());
    _exit(code);
}

bool becomeUser(uid_t user) {
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. The same number serves as user and group id.
    return setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 &&
           setresuid(user, user, user) == 0;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::function<void()> &inChild,
                                                  const SpawnOptions &options) {
    std::unique_ptr<ChildProcess> child(new ChildProcess);
    // Inherited streams need no output files (and leave none behind a process that exits
    // without destroying its children's objects).
    const bool files = !options.inheritStandardStreams;
    std::string outTemplate = files ? tempTemplate("quillet_child_out") : "";
    std::string errTemplate = files ? tempTemplate("quillet_child_err") : "";
    const int outFd = files ? mkstemp(outTemplate.data()) : -1;
    const int errFd = files ? mkstemp(errTemplate.data()) : -1;
    // One of the two files may have been created, so that one is closed and removed here; no
    // object owns it yet.
    if (files && (outFd < 0 || errFd < 0)) {
        for (auto [fd, path] : {std::pair{outFd, &outTemplate}, std::pair{errFd, &errTemplate}}) {
            if (fd < 0) continue;
            close(fd);
            std::remove(path->c_str());
        }
        return nullptr;
    }
    child->outPath_ = outTemplate;
    child->errPath_ = errTemplate;
    // From here the output files go with child; the descriptors are this function's to close.
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    std::string terminal;
    // Close-on-exec keeps the original descriptors out of the executed program; the copies dup2
    // makes on 1 and 2 do not inherit the flag.
    bool ready = !options.stdoutToPipe || pipe2(outPipe, O_CLOEXEC) == 0;
    if (ready && options.stderrTo == ErrorStream::Pipe) ready = pipe2(errPipe, O_CLOEXEC) == 0;
    if (ready && options.stderrTo == ErrorStream::Terminal)
        ready = (errPipe[0] = openTerminal(terminal)) >= 0;
    // Handed over before the check, so that the destructor closes the parent's ends if the setup
    // failed halfway.
    child->stdoutPipe_ = outPipe[0];
    child->stderrPipe_ = errPipe[0];
    if (!ready) {
        for (int fd : {outFd, errFd, outPipe[1], errPipe[1]})
            if (fd >= 0) close(fd);
        return nullptr;
    }
    // Taken before the fork, so the child can tell whether its parent has changed.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        if (options.dieWithParent) {
            // The signal covers only a parent that dies after this call. One that died earlier
            // shows in a different getppid, and the child then leaves by itself.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
        }
        if (options.noCoreDump) {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
        }
        // setsid also makes the child leader of a new process group, so the terminal case needs no
        // setpgid.
        if (options.stderrTo == ErrorStream::Terminal) {
            // A session leader without a terminal takes the first one it opens as its own.
            const int other = setsid() < 0 ? -1 : open(terminal.c_str(), O_RDWR | O_CLOEXEC);
            if (other < 0) giveUp("opening the terminal " + terminal, 127);
            dup2(other, 2);
        } else if (options.ownProcessGroup) {
            setpgid(0, 0);
        }
        // A terminal on standard error was set up above and is left alone here, as neither of the
        // two standard error cases applies to it.
        if (!options.inheritStandardStreams) {
            dup2(options.stdoutToPipe ? outPipe[1] : outFd, 1);
            if (options.stderrTo == ErrorStream::File) dup2(errFd, 2);
            if (options.stderrTo == ErrorStream::Pipe) dup2(errPipe[1], 2);
            // Reading standard input then gives end of file at once instead of taking the parent's
            // input.
            const int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, 0);
        }
        if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0)
            giveUp("chdir(" + options.workingFolder + ") failed", 127);
        // Comes last, because the steps before it run with the original user's rights. Its failure
        // has its own exit code, 126 instead of 127.
        if (options.user && !becomeUser(*options.user))
            giveUp("becoming uid " + std::to_string(*options.user), 126);
        inChild();
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or a reader of the pipe would never see
    // end of file.
    for (int fd : {outFd, errFd, outPipe[1], errPipe[1]})
        if (fd >= 0) close(fd);
    if (pid < 0) return nullptr;
    // Done in the parent as well as in the child, so the group exists whichever of them runs
    // first.
    if (options.ownProcessGroup && options.stderrTo != ErrorStream::Terminal) setpgid(pid, pid);
    child->pid_ = pid;
    child->pidfd_ = openPidfd(pid);
    return child;
}

ChildProcess::~ChildProcess() {
    // A reaped process is not signalled, because its pid may already belong to another one.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitExit(10s);
    }
    if (pidfd_ >= 0) close(pidfd_);
    closeStdoutPipe();
    closeStderrPipe();
    if (!outPath_.empty()) std::remove(outPath_.c_str());
    if (!errPath_.empty()) std::remove(errPath_.c_str());
}

bool ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!reaped_) {
        // Does not block, so the timeout can be kept. The deadline is checked after this call, so
        // even a zero timeout asks once.
        const pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            break;
        }
        if (Clock::now() >= deadline) break;
        waitReadableOrUntil(pidfd_, deadline);
    }
    return reaped_;
}

void ChildProcess::closeStdoutPipe() {
    if (stdoutPipe_ >= 0) close(stdoutPipe_);
    // Resetting to -1 makes a second call do nothing, so a test may close the pipe before the
    // destructor does.
    stdoutPipe_ = -1;
}

void ChildProcess::closeStderrPipe() {
    if (stderrPipe_ >= 0) close(stderrPipe_);
    stderrPipe_ = -1;
}

// -1 stands for a process that did not exit normally; termSignal likewise gives 0 when no signal
// ended it.
int ChildProcess::exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int ChildProcess::termSignal() const { return WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
std::string ChildProcess::howItEnded() const {
    if (!reaped_) return "still running";
    if (termSignal() != 0)
        return "signal " + std::to_string(termSignal()) + " (" + strsignal(termSignal()) + ")";
    return "exit status " + std::to_string(exitCode());
}
std::string ChildProcess::out() const { return slurp(outPath_); }
std::string ChildProcess::err() const { return slurp(errPath_); }

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tested before the deadline, so it is evaluated at least once even with a
    // zero timeout.
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

std::vector<pid_t> childrenOf(pid_t parent, const std::string &program) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    while (dirent *e = proc ? readdir(proc) : nullptr) {
        // Entries that are not processes, such as "self", convert to 0 and are skipped.
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        const std::string dir = "/proc/" + std::string(e->d_name);
        std::ifstream status(dir + "/status");
        const std::optional<std::string> text = readProcText(status);
        // A process may end while its status is being read; it is then passed over.
        if (!text) continue;
        std::istringstream lines(*text);
        pid_t ppid = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("PPid:", 0) == 0) ppid = std::atoi(line.c_str() + 5);
        if (ppid != parent) continue;
        if (!program.empty()) {
            // With an error code, an unreadable link skips the process instead of throwing.
            // equivalent compares the files themselves, so different paths to one program match.
            std::error_code ec;
            const auto exe = std::filesystem::read_symlink(dir + "/exe", ec);
            if (ec || !std::filesystem::equivalent(exe, program, ec)) continue;
        }
        found.push_back(pid);
    }
    if (proc) closedir(proc);
    return found;
}

std::optional<std::string> readProcText(std::istream &in) {
    std::string text;
    char chunk[4096];
    // istream::read turns a failed read into badbit instead of letting the exception out.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        // The last, partly filled chunk makes read fail at end of file, yet gcount still counts
        // its bytes; they are appended before the loop ends.
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (!in) break;
    }
    // End of file is the normal end; only badbit marks a read that failed.
    if (in.bad()) return std::nullopt;
    return text;
}

bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // The command name stands in parentheses and may contain some itself, so the last one is
    // searched for. In "12 (a) b) S 1" the state is the S two characters after it.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::optional<int> waitForChild(pid_t pid, std::chrono::milliseconds timeout) {
    const int pidfd = openPidfd(pid);
    const auto deadline = Clock::now() + timeout;
    std::optional<int> result;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result = status;
            break;
        }
        // An error, such as a pid that is not a child of this process, ends the wait at once with
        // no result; otherwise the raw wait status is returned.
        if (r < 0 || Clock::now() >= deadline) break;
        waitReadableOrUntil(pidfd, deadline);
    }
    if (pidfd >= 0) close(pidfd);
    return result;
}

size_t countOf(const std::string &text, const std::string &what) {
    size_t count = 0;
    // Advancing by one character counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

size_t countInFile(const std::string &path, const std::string &text) {
    return countOf(slurp(path), text);
}

bool signalInStatus(pid_t pid, const std::string &field, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // The field is a hexadecimal mask with signal n at bit n - 1: signal 15 is bit 14, or
        // 0x4000. A missing process or field gives false.
        if (line.rfind(field + ":", 0) == 0)
            return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (sig - 1) & 1) != 0;
    }
    return false;
}

// Orphaned descendants are then handed to this process instead of init, so it can wait for them
// itself.
void becomeSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

}  // namespace robustness
