/*
 * Starts gnuplot as a child process, polls until it ends or its time is up, and turns the outcome
 * into a GnuplotRun. PlotScratch supplies the folder for such a run: the caller checks ok(), fills
 * path(), runs gnuplot there and calls keep() before the destructor deletes what is left. keep()
 * judges the image by its header with isPngFile, so a clean exit status alone does not count as a
 * plot.
 */
#include "gnuplot.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

extern char **environ;

namespace qsim::analysis {

// Doubling is the only escape inside single quotes: it's becomes 'it''s'.
std::string gnuplotQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "''";
        else if (c == '\n' || c == '\r')
            quoted += ' ';  // a newline would end the command
        else
            quoted += c;
    }
    return quoted + "'";
}

namespace {
// Owns the file actions of one spawn.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};
}  // namespace

GnuplotRun runGnuplot(const std::filesystem::path &dir, const std::string &scriptName,
                      std::chrono::milliseconds timeout) {
    GnuplotRun run;
    const char *program = std::getenv("QSIM_GNUPLOT");
    if (!program || !*program) program = "gnuplot";
    std::string dirText = dir.string();
    SpawnActions spawn;
    // The child carries out these actions in the order they are added, so the folder change has to
    // come first for gnuplot.log to land in dir.
    int rc = posix_spawn_file_actions_addchdir_np(&spawn.actions, dirText.c_str());
    if (rc == 0) {
        // Reading from /dev/null gives end of file at once, so gnuplot cannot sit waiting for
        // terminal input.
        rc = posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY,
                                              0);
    }
    if (rc == 0) {
        // Relative to the new working directory.
        rc = posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, "gnuplot.log",
                                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Must follow the opening of the log: the copy then shares its file and offset, and messages
    // from both streams end up there.
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&spawn.actions, STDOUT_FILENO, STDERR_FILENO);
    // These functions return the error number instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        run.error = std::string("posix_spawn_file_actions: ") + std::strerror(rc);
        return run;
    }
    std::vector<char *> argv{const_cast<char *>(program), const_cast<char *>(scriptName.c_str()),
                             nullptr};
    pid_t pid;
    rc = posix_spawnp(&pid, program, &spawn.actions, nullptr, argv.data(), environ);
    if (rc != 0) {
        run.error = std::string("cannot start '") + program + "': " + std::strerror(rc);
        return run;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // With WNOHANG the result is 0 while the child still runs. Asking before the deadline
        // check means a child that has already ended is reported by its own status, even when the
        // time is up.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            run.error = std::string("waitpid(): ") + std::strerror(errno);
            return run;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // This blocking wait collects the killed child, which would otherwise stay behind as a
            // zombie.
            waitpid(pid, &status, 0);
            run.error = "gnuplot did not finish within " + std::to_string(timeout.count() / 1000) +
                        " s and was killed";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ok = true;
        return run;
    }
    std::string log;
    {
        std::ifstream in(dir / "gnuplot.log");
        // Reading up to a NUL takes in the whole text log at once; if the file cannot be opened,
        // log stays empty and nothing is appended.
        std::getline(in, log, '\0');
    }
    // posix_spawnp may succeed and the child still fail to execute the program; it then exits with
    // 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        run.error = std::string("cannot run '") + program + "' (not installed?)";
    } else if (WIFEXITED(status)) {
        run.error = "gnuplot failed with exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        run.error = "gnuplot ended by signal " + std::to_string(WTERMSIG(status));
    }
    if (!log.empty()) run.error += ": " + log.substr(0, 2000);
    return run;
}

PlotScratch::PlotScratch(const std::filesystem::path &dir) {
    // mkdtemp overwrites the six X characters in place, so templ holds the real folder name
    // afterwards.
    std::string templ = (dir / ".plot-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
        // path_ stays empty on this way out, which makes ok() false and leaves the destructor
        // nothing to remove.
        error_ = "cannot create a folder for the plot in '" + dir.string() +
                 "': " + std::strerror(errno);
        return;
    }
    path_ = templ;
    removal_.emplace(templ);
}

PlotScratch::~PlotScratch() {
    std::error_code ec;
    // The error_code overload reports failures without throwing, as a destructor must. removal_ is
    // destroyed after this body, so it still covers the folder during the removal.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Expected<std::filesystem::path, std::string> PlotScratch::keep(const std::string &image,
                                                               const std::filesystem::path &dir) {
    const std::filesystem::path made = path_ / image;
    if (!isPngFile(made)) return "gnuplot ran but made no PNG image '" + image + "'";
    // On the disk before it takes the name: an image under its name is always whole.
    int fd = open(made.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        // The message is built before close(), which could change errno.
        std::string why = "cannot write the plot '" + made.string() + "': " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return why;
    }
    close(fd);
    std::filesystem::path kept = dir / image;
    std::error_code ec;
    // A rename replaces an earlier image of the same name in one step, but works only when dir is
    // on the same filesystem as the scratch folder.
    std::filesystem::rename(made, kept, ec);
    if (ec) return "cannot move the plot to '" + kept.string() + "': " + ec.message();
    return kept;
}

bool isPngFile(const std::filesystem::path &path, unsigned *width, unsigned *height) {
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach to the end of the height: signature at 0, chunk length at 8, chunk type at
    // 12, width at 16, height at 20.
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char *>(head), sizeof head)) return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return false;
    }
    auto be32 = [](const unsigned char *p) {
        // Most significant byte first: 00 00 02 80 gives 2 * 256 + 128 = 640.
        return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
    };
    unsigned w = be32(head + 16), h = be32(head + 20);
    if (width) *width = w;
    if (height) *height = h;
    return w > 0 && h > 0;
}

}  // namespace qsim::analysis
