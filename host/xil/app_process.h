// The XIL application as a child process: started without a shell in a private temporary
// folder, as a server on any free port that reports its port in a server info file there (a
// FIFO the host reads, so that the report itself ends the wait). The
// child gets SIGKILL when its parent goes away, so it never outlives the host, and it inherits
// no descriptor but the standard streams (stdin is /dev/null unless the launch gives another)
// and that FIFO.
#ifndef QUILLET_HOST_XIL_APP_PROCESS_H
#define QUILLET_HOST_XIL_APP_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/expected.h"
#include "host/xil/child_process.h"
#include "host/xil/unique_fd.h"
#include "host/xil/xil_error.h"

namespace qsim::xil {

// How a program is reached besides its command line.
struct LaunchOptions {
    // The program reports its server port in a server info file (the XIL application, also
    // under a user-mode emulator); false for one reached over a link the host set up.
    bool reportsPort = true;
    // A descriptor the child gets as its standard input instead of /dev/null (a bare-metal
    // emulator's channel to the host); -1 for none. The caller keeps and closes its own copy.
    int stdinFd = -1;
    // What messages about the running program call it (a target's program under its emulator);
    // empty: the executable's path.
    std::string displayName;
    // Variables the program reads besides those every child gets (child_environment.h): the
    // names starting with one of these prefixes pass too (an emulator's own settings).
    std::vector<std::string> environmentPrefixes;
};
// The descriptor of the server info file in the child, which it names as /proc/self/fd/4.
inline constexpr int kServerInfoFd = 4;

// Why the temporary folder (TMPDIR, else /tmp) must not hold the application's private folder:
// others may write it and it lacks the sticky bit, so they could rename the private folder and
// put one of theirs in its place. Nothing otherwise (a missing one fails the start itself).
std::optional<std::string> privateFolderParentProblem();

// Called with each private folder's path as soon as it is made; what it answers is held until
// the folder is removed. The host sets it so that a process ending at once (a second stop
// signal) removes the folders of applications it had no time to stop: none by default.
using PrivateFolderGuard = std::shared_ptr<void> (*)(const std::string &folder);
void setPrivateFolderGuard(PrivateFolderGuard guard);

class ApplicationProcess {
public:
    // Starts `executable` with `options` plus "-server_info_file /proc/self/fd/4" (the FIFO in
    // its private folder, inherited as descriptor 4) and
    // waits up to portWait for the port line. Fails if the program cannot be started, exits
    // before reporting, or does not report in time (it is then killed). Without a port report
    // (launch.reportsPort false) it answers once the program has been started.
    static Expected<std::unique_ptr<ApplicationProcess>, XilError> start(
        const std::string &executable, const std::vector<std::string> &options,
        std::chrono::steady_clock::duration portWait, const LaunchOptions &launch = {});

    // Kills a still running child (SIGKILL), reaps it and removes the private folder.
    ~ApplicationProcess();
    ApplicationProcess(const ApplicationProcess &) = delete;
    ApplicationProcess &operator=(const ApplicationProcess &) = delete;

    unsigned port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string &executable() const { return executable_; }  // or the display name
    const std::string &folder() const { return folder_; }
    const std::string &serverInfoFile() const { return infoFile_; }

    // How the child ended ("exited with status 1", "was killed by signal 9 (Killed)"), or
    // nothing while it runs. Does not block; reaps the child once it has ended.
    std::optional<std::string> exitDescription();

    struct StopReport {
        bool exitedNormally = false;  // exit status 0
        std::string description;      // how it ended
        std::string lastResort;       // "" or the signal that had to be sent ("SIGTERM", "SIGKILL")
    };
    // Waits up to `wait` for the child to exit and reaps it; only then sends SIGTERM and, if
    // that does not help within a short grace time, SIGKILL. Removes the private folder.
    StopReport stop(std::chrono::steady_clock::duration wait);

private:
    ApplicationProcess() = default;
    bool reapNoHang();  // true once the child has been reaped
    bool waitExit(std::chrono::steady_clock::time_point deadline);
    void removeFolder();

    std::string executable_;
    std::string folder_;
    UniqueFd folderFd_;                  // the private folder, opened as it was made
    std::shared_ptr<void> folderGuard_;  // from the PrivateFolderGuard, while the folder lives
    std::string infoFile_;
    pid_t pid_ = -1;
    UniqueFd pidfd_;     // to wait for the child without polling; -1 where unavailable
    UniqueFd infoFifo_;  // the server info file (a FIFO), read and write; -1 without a report
    unsigned port_ = 0;
    std::mutex mutex_;
    bool reaped_ = false;
    int waitStatus_ = 0;
    bool statusUnknown_ = false;  // reaped by someone else
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_APP_PROCESS_H
