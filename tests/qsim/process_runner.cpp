/* fork/exec with captured output and a bounded wait. */
#include "process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace qsim::testing {
namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extraEnv, int timeoutSeconds) {
    char outTemplate[] = "/tmp/qsim_test_out_XXXXXX";
    char errTemplate[] = "/tmp/qsim_test_err_XXXXXX";
    int outFd = mkstemp(outTemplate);
    int errFd = mkstemp(errTemplate);
    ProcessResult result;
    if (outFd < 0 || errFd < 0) return result;
    // An extra NAME=value replaces the inherited NAME (the child's getenv sees the first one).
    auto overridden = [&extraEnv](const char *entry) {
        // The comparison includes the '=' sign, so an extra "PATH=x" replaces PATH but leaves a
        // variable such as PATHS alone. An extra entry without '=' replaces nothing.
        for (const std::string &e : extraEnv) {
            const size_t nameLength = e.find('=');
            if (nameLength != std::string::npos &&
                std::strncmp(entry, e.c_str(), nameLength + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (!overridden(*e)) env.emplace_back(*e);
    for (const std::string &e : extraEnv) env.push_back(e);
    // The argv and envp arrays only borrow the characters of program, args and env. The env list
    // must be complete before its pointers are taken, since growing it could move the strings. All
    // of this is done before the fork, so the child makes nothing but plain system calls.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Output goes to files, not pipes. The parent reads nothing until the child has ended, and
        // a full pipe would block the child by then.
        dup2(outFd, 1);
        dup2(errFd, 2);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    close(outFd);
    close(errFd);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (true) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // After the kill this wait blocks, so the child is reaped and no zombie remains.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal, the timeout's SIGKILL included, leaves exitCode at its default.
    // What it had written by then is still returned.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.out = slurp(outTemplate);
    result.err = slurp(errTemplate);
    std::remove(outTemplate);
    std::remove(errTemplate);
    return result;
}

}  // namespace qsim::testing
