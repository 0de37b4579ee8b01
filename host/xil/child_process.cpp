/*
 * Holds the steps a child runs between fork and exec, and turns a wait status into text. The
 * child's steps make plain system calls and allocate nothing, whereas describeWaitStatus() builds
 * strings and so belongs in the parent.
 */
#include "host/xil/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qsim::xil {

void prepareChildAfterFork(pid_t parent) noexcept {
    // The death signal must be requested before the parent is checked. A parent that died earlier
    // sends no signal, but getppid() then differs and the child exits.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devnull = open("/dev/null", O_RDONLY);
    // If descriptor 0 was closed, open() returns 0 itself; closing it would take standard input
    // away again.
    if (devnull >= 0 && devnull != 0) {
        dup2(devnull, 0);
        close(devnull);
    }
}

void resetCaughtSignals() noexcept {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0) continue;  // the C library's own, or none
        if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) continue;
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(sig, &standard, nullptr);
    }
}

void closeDescriptorsFrom(int from) noexcept {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, static_cast<unsigned>(from), ~0u, 0u) == 0) return;
#endif
    long limit = sysconf(_SC_OPEN_MAX);
    // Without a usable limit, or with a huge one, the cap keeps the loop bounded.
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = from; fd < limit; ++fd) close(fd);
}

std::string describeWaitStatus(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) {
        const int sig = WTERMSIG(waitStatus);
        // The description is null for a number that is no known signal, hence the fallback.
        const char *name = sigdescr_np(sig);
        return "was killed by signal " + std::to_string(sig) + " (" + (name ? name : "unknown") +
               ")";
    }
    return "ended with wait status " + std::to_string(waitStatus);
}

}  // namespace qsim::xil
