#include "host/xil/open_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace qsim::xil {
namespace {

// Not blocking: a FIFO without a reader fails at once instead of hanging the open.
constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
constexpr mode_t kMode = 0666;

std::string reasonOf(int error) {
    switch (error) {
        case ELOOP:
            return "it is or leads through a symbolic link";
        case EXDEV:
            return "it leads outside the folder";
        case ENXIO:
            return "it is a FIFO or socket that nobody reads";
        default:
            return std::strerror(error);
    }
}

// The components of a relative path; nothing if one is empty, "." or "..".
std::optional<std::vector<std::string>> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = path.find('/', at);
        const std::string_view part = path.substr(at, slash - at);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        parts.emplace_back(part);
        if (slash == std::string_view::npos) return parts;
        at = slash + 1;
    }
}

// One component at a time, none followed if it is a symbolic link (kernels without openat2).
int openByComponents(int folderFd, const std::vector<std::string> &parts) {
    int dir = folderFd;
    auto closeDir = [&] {
        if (dir != folderFd) close(dir);
    };
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // O_PATH with O_NOFOLLOW opens a symbolic link itself, which fstat then shows.
        const int next = openat(dir, parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        struct stat st {};
        if (next >= 0 && fstat(next, &st) == 0 && !S_ISDIR(st.st_mode)) {
            error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
            close(next);
        } else if (next >= 0) {
            closeDir();
            dir = next;
            continue;
        }
        closeDir();
        errno = error;
        return -1;
    }
    const int fd = openat(dir, parts.back().c_str(), kOpenFlags, kMode);
    const int error = errno;
    closeDir();
    errno = error;
    return fd;
}

}  // namespace

Expected<int, std::string> openFileBeneath(int folderFd, std::string_view path, BeneathWalk walk) {
    if (path.empty()) return std::string("the path is empty");
    if (path.front() == '/') return std::string("the path is absolute");
    if (path.find('\0') != std::string_view::npos)
        return std::string("the path holds a NUL character");
    const auto parts = components(path);
    if (!parts) return std::string("the path has an empty, '.' or '..' component");

    const std::string text(path);
    open_how how{};
    how.flags = kOpenFlags;
    how.mode = kMode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = -1;
    errno = ENOSYS;
    if (walk == BeneathWalk::Kernel)
        fd = static_cast<int>(syscall(SYS_openat2, folderFd, text.c_str(), &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))  // no openat2, or a filter refuses it
        fd = openByComponents(folderFd, *parts);
    if (fd < 0) return reasonOf(errno);

    // Only now, with the file known to be ours to write, is it emptied.
    struct stat st {};
    std::string refused;
    if (fstat(fd, &st) != 0)
        refused = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        refused = "it is not a regular file";
    else if (st.st_nlink > 1)
        refused = "it has other hard links";
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0)
        refused = std::strerror(errno);
    if (!refused.empty()) {
        close(fd);
        return refused;
    }
    return fd;
}

}  // namespace qsim::xil
