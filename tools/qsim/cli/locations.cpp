/* Locating qsim's companion files. */
#include "locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "log.h"

namespace qsim::tool {

std::string executablePath() {
    char buf[PATH_MAX];
    // readlink() writes no terminating zero, so one byte of the buffer is kept for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = '\0';
    return buf;
}

std::string executableDir() {
    // Without a known path the current directory stands in, so the search list still has an entry
    // here.
    const std::string exe = executablePath();
    if (exe.empty()) return ".";
    return std::filesystem::path(exe).parent_path().string();
}

std::vector<std::string> searchDirs(const std::string &pluginDir) {
    std::vector<std::string> dirs;
    if (!pluginDir.empty()) dirs.push_back(pluginDir);
    // A variable that is set but empty counts as unset.
    if (const char *env = std::getenv("QSIM_PLUGIN_DIR"); env && *env) dirs.emplace_back(env);
    std::string exe = executableDir();
    dirs.push_back(exe);
    // Resolved as text, without touching the file system: /opt/q/bin gives /opt/q/lib/quillet.
    dirs.push_back(
        (std::filesystem::path(exe) / ".." / "lib" / "quillet").lexically_normal().string());
    return dirs;
}

std::optional<std::string> findFile(const std::string &name, const std::vector<std::string> &dirs) {
    for (const std::string &d : dirs) {
        std::filesystem::path p = std::filesystem::path(d) / name;
        // With an error code the checks do not throw, so a missing or unreadable directory just
        // passes the search on to the next.
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec))
            return std::filesystem::absolute(p, ec).string();
    }
    return std::nullopt;
}

// Works in two passes. A folder the user named must exist and be a directory, or its error ends
// the check; the built-in ones may be missing. Then the whole search list is checked for folders
// writable by others, which only warns.
std::optional<std::string> checkPluginDirs(const std::string &pluginDir) {
    struct Named {
        std::string dir;
        const char *how;  // what named the folder, for the messages
    };
    std::vector<Named> named;
    if (!pluginDir.empty()) named.push_back({pluginDir, "--plugin-dir"});
    if (const char *env = std::getenv("QSIM_PLUGIN_DIR"); env && *env)
        named.push_back({env, "QSIM_PLUGIN_DIR"});
    for (const Named &n : named) {
        struct stat st {};
        if (stat(n.dir.c_str(), &st) != 0)
            return std::string(n.how) + ": cannot use '" + log::shown(n.dir) +
                   "' as the plug-in folder: " + std::strerror(errno);
        if (!S_ISDIR(st.st_mode))
            return std::string(n.how) + ": '" + log::shown(n.dir) + "' is not a folder";
    }
    for (const std::string &dir : searchDirs(pluginDir)) {
        struct stat st {};
        // Only the write bit for others counts: mode 0777 is warned about, 0775 is not. Missing
        // folders are skipped without a word.
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !(st.st_mode & S_IWOTH))
            continue;
        log::warning("the plug-in folder '" + log::shown(dir) +
                     "' can be written by other users: a plug-in, Quillet or transport library "
                     "put there by anyone would be loaded; use a folder only you can write");
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string> &dirs) {
    std::string s;
    for (const std::string &d : dirs) s += (s.empty() ? "" : ", ") + d;
    return s;
}

std::optional<std::string> findNativeXilProgram(const std::vector<std::string> &dirs) {
    // The variable's value is returned as it stands, with no check that the file exists, and takes
    // precedence over dirs.
    if (const char *e = std::getenv("QSIM_XIL_EXECUTABLE"); e && *e) return e;
    return findFile("Quillet", dirs);
}

std::optional<std::string> findTransportLibrary(const std::vector<std::string> &dirs) {
    // The same precedence as for the program: a non-empty variable ends the search before it
    // starts.
    if (const char *e = std::getenv("QSIM_TRANSPORT_LIBRARY"); e && *e) return e;
    return findFile("librtiostream_tcpip.so", dirs);
}

}  // namespace qsim::tool
