/* Locating qsim's companion files. */
#include "locations.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace qsim::tool {

std::string executableDir() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is kept back for it. If the link
    // cannot be read, the current directory stands in.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    return std::filesystem::path(buf).parent_path().string();
}

// The order is the precedence, since findFile takes the first match: the given directory,
// $QSIM_PLUGIN_DIR, the executable's own, then the library directory beside it. For an executable
// in /opt/q/bin the last is /opt/q/lib/quillet.
std::vector<std::string> searchDirs(const std::string &pluginDir) {
    std::vector<std::string> dirs;
    if (!pluginDir.empty()) dirs.push_back(pluginDir);
    if (const char *env = std::getenv("QSIM_PLUGIN_DIR"); env && *env) dirs.emplace_back(env);
    std::string exe = executableDir();
    dirs.push_back(exe);
    dirs.push_back(
        (std::filesystem::path(exe) / ".." / "lib" / "quillet").lexically_normal().string());
    return dirs;
}

std::optional<std::string> findFile(const std::string &name, const std::vector<std::string> &dirs) {
    for (const std::string &d : dirs) {
        std::filesystem::path p = std::filesystem::path(d) / name;
        std::error_code ec;
        // With the error code overload, a directory that is missing or cannot be read counts as no
        // match instead of throwing.
        if (std::filesystem::is_regular_file(p, ec))
            return std::filesystem::absolute(p, ec).string();
    }
    return std::nullopt;
}

std::string joined(const std::vector<std::string> &dirs) {
    std::string s;
    for (const std::string &d : dirs) s += (s.empty() ? "" : ", ") + d;
    return s;
}

std::optional<std::string> findNativeXilProgram(const std::vector<std::string> &dirs) {
    // A non-empty variable wins over the search and is returned as it stands, without a look at
    // whether the file exists.
    if (const char *e = std::getenv("QSIM_XIL_EXECUTABLE"); e && *e) return e;
    return findFile("Quillet", dirs);
}

std::optional<std::string> findTransportLibrary(const std::vector<std::string> &dirs) {
    if (const char *e = std::getenv("QSIM_TRANSPORT_LIBRARY"); e && *e) return e;
    return findFile("librtiostream_tcpip.so", dirs);
}

}  // namespace qsim::tool
