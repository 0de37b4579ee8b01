/* Checks of the files a run reads and writes. */
#include "file_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "log.h"

namespace qsim::tool {
namespace fs = std::filesystem;
namespace {

// Tests the paths given to options before they are used and turns a failure into one message: the
// option, the quoted path and the reason. Both write checks end in the same probe,
// folderTakesFiles, which makes a real file and removes it instead of reading permission bits,
// while the read check opens the file itself. Paths go through log::shown on their way into a
// message, so control bytes in a name are printed as escapes. A pass describes the moment of the
// call only; a later open or write still needs its own error handling.
std::string quotedPath(const std::string &path) { return "'" + log::shown(path) + "'"; }

// Whether a new file can be made in folder: creates one with a private name and removes it.
std::optional<std::string> folderTakesFiles(const fs::path &folder) {
    std::string probe = (folder / ".qsim-write-check-XXXXXX").string();
    // mkstemp fills in the XXXXXX in place, so the string has to be writable, and afterwards it
    // holds the name that unlink needs.
    int fd = mkstemp(probe.data());
    if (fd < 0) return std::string(std::strerror(errno));
    close(fd);
    unlink(probe.c_str());
    return std::nullopt;
}

fs::path folderOf(const std::string &path) {
    fs::path parent = fs::path(path).parent_path();
    // A bare name such as "y.csv" has an empty parent, which stands for the current directory.
    return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

std::string extensionOf(const std::string &path) {
    std::string ext = fs::path(path).extension().string();
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::optional<std::string> checkWritableFile(const std::string &option, const std::string &path) {
    if (path == "-") return std::nullopt;
    const std::string cannot = option + ": cannot write " + quotedPath(path) + ": ";
    std::error_code ec;
    if (path.empty() || path.back() == '/') return cannot + "that names a folder, not a file";
    // With an error_code this does not throw. A missing path fails both tests below and goes on to
    // the folder checks, as does a regular file that exists.
    fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) return cannot + "it is a folder";
    // A device or pipe that exists is written in place; only its own permission counts.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        if (access(path.c_str(), W_OK) != 0) return cannot + std::strerror(errno);
        return std::nullopt;
    }
    fs::path folder = folderOf(path);
    fs::file_status folderStatus = fs::status(folder, ec);
    if (!fs::exists(folderStatus))
        return cannot + "the folder " + quotedPath(folder.string()) + " does not exist";
    if (!fs::is_directory(folderStatus))
        return cannot + quotedPath(folder.string()) + " is not a folder";
    if (auto why = folderTakesFiles(folder)) {
        return cannot + "cannot create a file in " + quotedPath(folder.string()) + ": " + *why;
    }
    return std::nullopt;
}

std::optional<std::string> checkWritableFolder(const std::string &option, const std::string &path) {
    const std::string cannot = option + ": cannot write into " + quotedPath(path) + ": ";
    std::error_code ec;
    fs::path folder = path.empty() ? fs::path(".") : fs::path(path);
    // The folder, or the nearest one above it that exists (the rest will be created).
    while (!fs::exists(folder, ec)) {
        fs::path parent = folder.parent_path();
        // A relative path of which no part exists ends in an empty parent, so the current
        // directory is probed. The root is its own parent, and the second test keeps the loop from
        // running forever there. With only "out" present, "out/a/b" climbs to "out/a" and stops at
        // "out".
        if (parent.empty() || parent == folder) {
            folder = ".";
            break;
        }
        folder = parent;
    }
    if (!fs::is_directory(folder, ec)) return cannot + quotedPath(folder.string()) + " is a file";
    if (auto why = folderTakesFiles(folder)) {
        return cannot + "cannot create a file in " + quotedPath(folder.string()) + ": " + *why;
    }
    return std::nullopt;
}

std::optional<std::string> checkReadableFile(const std::string &option, const std::string &path) {
    const std::string cannot = option + ": cannot read " + quotedPath(path) + ": ";
    std::error_code ec;
    if (fs::is_directory(path, ec)) return cannot + "it is a folder";
    // O_NONBLOCK lets the open of a pipe without a writer return at once instead of hanging.
    // Nothing is read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return cannot + (errno == ENOENT ? "no such file" : std::strerror(errno));
    close(fd);
    return std::nullopt;
}

}  // namespace qsim::tool
