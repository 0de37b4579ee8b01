#include "atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/expected.h"
#include "host/interrupt.h"
#include "write_all.h"
#include "write_target.h"

namespace qsim::files {
namespace {

namespace fs = std::filesystem;

std::string errnoText(int error) { return std::strerror(error); }

std::string failure(const fs::path &target, const std::string &reason) {
    return "cannot write '" + target.string() + "': " + reason;
}

// Where the content goes: the target itself, or the file a trusted symbolic link names.
struct Destination {
    fs::path path;
    bool inPlace = false;        // an existing character device, written directly
    std::optional<mode_t> mode;  // permissions of the user's own regular file replaced
};

Expected<Destination, std::string> resolve(const fs::path &target) {
    auto found = resolveWriteTarget(target);
    if (!found.ok()) return failure(target, found.error());
    Destination dest;
    dest.path = found.value().path;
    dest.inPlace = found.value().kind == WriteTarget::Kind::Device;
    dest.mode = found.value().keptMode;
    return dest;
}

// A new file beside the destination, named ".<name>.<random>.tmp", opened exclusively (never an
// existing file or link); permissions as the file it replaces, else as the umask gives.
struct TemporaryFile {
    int fd;
    fs::path path;
};
Expected<TemporaryFile, std::string> createTemporary(const Destination &dest) {
    const fs::path dir = dest.path.has_parent_path() ? dest.path.parent_path() : fs::path(".");
    const std::string name = dest.path.filename().string();
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[8];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return "getrandom(): " + errnoText(errno);
        std::string suffix;
        for (unsigned char r : random) suffix += kLetters[r % (sizeof kLetters - 1)];
        fs::path temp = dir / ("." + name + "." + suffix + ".tmp");
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (dest.mode) (void)fchmod(fd, *dest.mode);
            return TemporaryFile{fd, std::move(temp)};
        }
        if (errno != EEXIST)
            return "cannot create a temporary file in '" + dir.string() + "': " + errnoText(errno);
    }
    return "no free temporary file name in '" + dir.string() + "'";
}

// Flushes the file at path to the disk.
std::optional<std::string> syncFile(const fs::path &path) {
    // The writer's descriptor is closed by now, and a producer may have written through the path
    // with one of its own. fsync() works on the file, whichever descriptor wrote the data.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "cannot reopen the temporary file: " + errnoText(errno);
    std::optional<std::string> error;
    if (fsync(fd) != 0) error = "fsync(): " + errnoText(errno);
    if (close(fd) != 0 && !error) error = "close(): " + errnoText(errno);
    return error;
}

// The rename itself reaches the disk with the folder's entry.
void syncFolder(const fs::path &file) {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already in place under its name, so a failure in this function is not
    // reported.
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

using Writer = std::function<std::optional<std::string>(int fd, const fs::path &path)>;

std::optional<std::string> writeVia(const fs::path &target, const Writer &write) {
    const auto resolved = resolve(target);
    if (!resolved.ok()) return resolved.error();
    const Destination &dest = resolved.value();
    if (dest.inPlace) {
        // Without blocking, and only onto the device found: never a FIFO put there meanwhile.
        int fd = open(dest.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return failure(target, errnoText(errno));
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
            close(fd);
            return failure(target, "it changed while it was opened");
        }
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        std::optional<std::string> error = write(fd, dest.path);
        if (close(fd) != 0 && !error) error = errnoText(errno);
        if (error) return failure(target, *error);
        return std::nullopt;
    }
    std::optional<qsim::RemovedOnAbruptEnd> removal;
    const auto created = [&] {
        // Never a temporary file without its removal on an abrupt end.
        qsim::InterruptDeferral deferral;
        auto file = createTemporary(dest);
        if (file.ok()) removal.emplace(file.value().path.string());
        return file;
    }();
    if (!created.ok()) return failure(target, created.error());
    const int fd = created.value().fd;
    const fs::path &temp = created.value().path;
    // Filling it may take long (a whole run streams into it): a second interrupt meanwhile ends
    // the process at once, the temporary file removed and the target as it was.
    std::optional<std::string> why = write(fd, temp);
    // The finished file takes the target's name before a further interrupt ends the process.
    qsim::InterruptDeferral deferral;
    if (close(fd) != 0 && !why) why = "close(): " + errnoText(errno);
    if (!why) why = syncFile(temp);
    if (!why && rename(temp.c_str(), dest.path.c_str()) != 0) {
        why = "cannot rename the temporary file over it: " + errnoText(errno);
    }
    if (why) {
        unlink(temp.c_str());
        return failure(target, *why);
    }
    syncFolder(dest.path);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writeFileAtomically(const fs::path &target,
                                               const FileProducer &produce) {
    // The producer opens the path itself; the descriptor from writeVia stays unused and is closed
    // there. Capturing by reference is enough because the call ends before this function returns.
    return writeVia(target, [&produce](int, const fs::path &path) { return produce(path); });
}

std::optional<std::string> writeFileAtomically(const fs::path &target, std::string_view content) {
    return writeVia(target, [content](int fd, const fs::path &) { return writeAll(fd, content); });
}

}  // namespace qsim::files
