#include "write_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace qsim::files {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // as the kernel's own limit before ELOOP

std::string quoted(const fs::path &path) { return "'" + path.string() + "'"; }

bool ownedByUserOrRoot(const struct stat &st) { return st.st_uid == geteuid() || st.st_uid == 0; }

// Nobody but this user or root can add, rename or remove what the folder holds for them.
bool folderKeptFromOthers(const struct stat &st) {
    return ownedByUserOrRoot(st) &&
           ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

std::deque<std::string> namesOf(const fs::path &path) {
    std::deque<std::string> names;
    for (const fs::path &part : path.relative_path()) names.push_back(part.string());
    return names;
}

// The last entry of a walk: the name reached and what is there.
struct WalkEnd {
    fs::path path;
    bool exists = false;
    struct stat st {};
    bool followed = false;       // a symbolic link was followed on the way
    bool folderTrusted = false;  // the entry's folder and all above it are kept from others
};

// Follows path name by name. A link is followed only when it is the user's or root's own and
// its folder is kept from others; a missing name ends the walk when missingEnds (a folder to be
// made), else only as the last name (a new file).
Expected<WalkEnd, std::string> walk(const fs::path &target, bool missingEnds) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(target, ec);
    if (ec) return "cannot find the working folder: " + ec.message();
    std::deque<std::string> todo = namesOf(absolute);
    fs::path at = "/";
    std::vector<bool> trusted{true};  // per folder from / down to `at`
    bool followed = false;
    int links = 0;
    while (!todo.empty()) {
        const std::string name = todo.front();
        todo.pop_front();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (trusted.size() > 1) {
                at = at.parent_path();
                trusted.pop_back();
            }
            continue;
        }
        const fs::path next = at / name;
        WalkEnd end;
        end.path = next;
        end.followed = followed;
        end.folderTrusted = trusted.back();
        if (lstat(next.c_str(), &end.st) != 0) {
            if (errno == ENOENT && (todo.empty() || missingEnds)) return end;
            if (errno == ENOENT) return "the folder " + quoted(next) + " does not exist";
            return quoted(next) + ": " + std::strerror(errno);
        }
        end.exists = true;
        if (S_ISLNK(end.st.st_mode)) {
            if (todo.empty() && !missingEnds) {
                struct stat pointed;
                // A dangling link at the end is replaced by the new file itself.
                if (stat(next.c_str(), &pointed) != 0 && errno == ENOENT) return end;
            }
            if (!ownedByUserOrRoot(end.st))
                return "the symbolic link " + quoted(next) + " belongs to another user (uid " +
                       std::to_string(end.st.st_uid) + "); qsim follows only links of its own";
            if (!trusted.back())
                return "the symbolic link " + quoted(next) +
                       " is in a folder that other users can change";
            if (++links > kMaxLinks) return quoted(target) + ": too many symbolic links";
            std::string text(static_cast<size_t>(end.st.st_size) + 1, '\0');
            const ssize_t n = readlink(next.c_str(), text.data(), text.size());
            if (n < 0) return quoted(next) + ": " + std::strerror(errno);
            text.resize(static_cast<size_t>(n));
            const fs::path pointed(text);
            std::deque<std::string> names = namesOf(pointed);
            todo.insert(todo.begin(), names.begin(), names.end());
            if (pointed.is_absolute()) {
                at = "/";
                trusted.assign(1, true);
            }
            followed = true;
            continue;
        }
        if (todo.empty()) return end;
        if (!S_ISDIR(end.st.st_mode)) return quoted(next) + " is not a folder";
        at = next;
        trusted.push_back(trusted.back() && folderKeptFromOthers(end.st));
    }
    WalkEnd root;
    root.path = at;
    root.exists = lstat(at.c_str(), &root.st) == 0;
    root.followed = followed;
    root.folderTrusted = trusted.back();
    return root;
}

}  // namespace

std::string fileKindName(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

Expected<WriteTarget, std::string> resolveWriteTarget(const fs::path &target) {
    auto walked = walk(target, false);
    if (!walked.ok()) return walked.error();
    const WalkEnd &end = walked.value();
    if (end.followed && !end.folderTrusted)
        return "a symbolic link leads to " + quoted(end.path) +
               ", in a folder that other users can change";
    WriteTarget result;
    result.path = end.path;
    if (!end.exists || S_ISLNK(end.st.st_mode)) return result;  // new, or a dangling link
    const mode_t mode = end.st.st_mode;
    if (S_ISDIR(mode)) return std::string("it is a directory");
    if (S_ISREG(mode)) {
        result.kind = WriteTarget::Kind::RegularFile;
        // Never a stranger's permissions (a planted 0666 file): those are for the user's own.
        if (end.st.st_uid == geteuid()) result.keptMode = mode & 0777;
        return result;
    }
    if (S_ISCHR(mode)) {
        result.kind = WriteTarget::Kind::Device;
        return result;
    }
    return (end.followed ? "a symbolic link leads to " + quoted(end.path) + ", which is "
                         : std::string("it is ")) +
           fileKindName(mode) + "; qsim writes results to regular files (or - for standard output)";
}

std::optional<std::string> checkWriteFolder(const fs::path &folder) {
    auto walked = walk(folder.empty() ? fs::path(".") : folder, true);
    if (!walked.ok()) return walked.error();
    const WalkEnd &end = walked.value();
    if (end.followed && !end.folderTrusted)
        return "a symbolic link leads to " + quoted(end.path) +
               ", in a folder that other users can change";
    if (end.exists && !S_ISDIR(end.st.st_mode)) return quoted(end.path) + " is not a folder";
    return std::nullopt;
}

Expected<int, std::string> openForReading(const fs::path &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::string(errno == ENOENT ? "no such file" : std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const std::string why = std::strerror(errno);
        close(fd);
        return why;
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        return std::string("it is a folder");
    }
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
        close(fd);
        return "it is " + fileKindName(st.st_mode) + "; qsim reads regular files";
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace qsim::files
