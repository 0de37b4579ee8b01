// Runs a program to its end, for benchmarks that time whole processes.
#ifndef QUILLET_BENCH_COMMON_RUN_TO_END_H
#define QUILLET_BENCH_COMMON_RUN_TO_END_H

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace quillet::bench {

// Runs args[0] (a path) with args, standard output on /dev/null (standard error stays, so
// that a failure says why), and waits for it; its exit status, or -1 when it could not be
// started or did not exit normally. The wait is retried when a signal interrupts it.
inline int runToEnd(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace quillet::bench

#endif  // QUILLET_BENCH_COMMON_RUN_TO_END_H
