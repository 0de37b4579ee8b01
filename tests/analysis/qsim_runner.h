// Running the real qsim in a folder with a bounded wait, for the tests of its commands and
// result files.
#ifndef QUILLET_TESTS_ANALYSIS_QSIM_RUNNER_H
#define QUILLET_TESTS_ANALYSIS_QSIM_RUNNER_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace qsim::analysis::testing {

namespace fs = std::filesystem;

// The build supplies the path; the plug-ins and companions are looked for in the same folder.
inline const fs::path kQsim = QSIM_EXECUTABLE;

// When qsim could not be started or ran too long, err holds a message from the runner, so a test
// that prints err shows the cause in those cases too.
struct Result {
    int status = -1;  // exit status, or -1 when killed / not started
    std::string out, err;
};

// Runs qsim with args in dir, with extra environment entries; waits at most timeout.
inline Result run_qsim(const std::vector<std::string> &args, const fs::path &dir,
                       const std::vector<std::string> &env_extra = {},
                       std::chrono::seconds timeout = std::chrono::seconds(120)) {
    Result result;
    // Output goes to files, not pipes, so a talkative child cannot block on a full pipe while the
    // parent merely polls. A second run in the same folder overwrites both.
    fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added, so later paths are resolved after this change of folder.
    // Therefore dir must be absolute.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> storage{kQsim.string()};
    storage.insert(storage.end(), args.begin(), args.end());
    // The pointers refer to the strings in storage, which must stay alive and unchanged until the
    // spawn.
    std::vector<char *> argv;
    for (auto &s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_storage;
    for (char **e = environ; *e; ++e) env_storage.emplace_back(*e);
    env_storage.insert(env_storage.end(), env_extra.begin(), env_extra.end());
    std::vector<char *> envp;
    for (auto &s : env_storage) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid;
    // The error number is the return value; errno is not used.
    int rc = posix_spawn(&pid, kQsim.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = std::string("posix_spawn: ") + std::strerror(rc);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG the call returns 0 as long as the child is running.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This waits for the killed child, so no zombie process remains.
            waitpid(pid, &status, 0);
            result.err = "qsim did not finish in time\n";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal has no exit status, and status stays -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = read_file(out);
    result.err += read_file(err);
    return result;
}

// The first of the modes' plug-ins and the SIL companions missing beside qsim, or "".
inline std::string missing_companion(bool sil = true) {
    std::vector<const char *> files{"Orrery.so", "Quillet_msf.so"};
    if (sil) files.insert(files.end(), {"Quillet_ssf.so", "Quillet", "librtiostream_tcpip.so"});
    for (const char *file : files) {
        if (!fs::exists(kQsim.parent_path() / file)) return file;
    }
    return "";
}

// Skips the test (from the test body) when a plug-in or companion is genuinely not built.
#define SKIP_UNLESS_BUILT(...)                                                           \
    do {                                                                                 \
        std::string missing = ::qsim::analysis::testing::missing_companion(__VA_ARGS__); \
        if (!missing.empty())                                                            \
            GTEST_SKIP() << missing << " is not in the build ("                          \
                         << ::qsim::analysis::testing::kQsim.parent_path() << ")";       \
    } while (0)

inline std::string line_of(const std::string &text, const std::string &start) {
    // The leading newline ties the match to a line start, so the first line of the text is never
    // found. For "a\nsil 1\n" and "sil" the result is "sil 1".
    std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    std::size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

}  // namespace qsim::analysis::testing

#endif  // QUILLET_TESTS_ANALYSIS_QSIM_RUNNER_H
