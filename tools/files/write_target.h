// Where a file qsim writes really goes, found without trusting what a stranger may have put on
// the way. The path is followed one name at a time: a symbolic link (in a folder name or at the
// end) is followed only when it is owned by this user or root and sits in a folder that nobody
// else can change, and what it leads to must lie in such folders too; otherwise the link names
// a place another user chose, and the write is refused. A folder nobody else can change is owned
// by this user or root and writable by no one else, or sticky (others cannot rename or remove
// the entries they do not own).
//
// The end of the path may be: nothing yet (a new file), a regular file (replaced), a character
// device such as /dev/null or /dev/full (written in place), or a dangling link (replaced by the
// file). A folder, a FIFO, a socket or a block device is refused, as is a link onto anything but
// a regular file or a character device.
#ifndef QUILLET_TOOLS_FILES_WRITE_TARGET_H
#define QUILLET_TOOLS_FILES_WRITE_TARGET_H

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "host/expected.h"

namespace qsim::files {

struct WriteTarget {
    enum class Kind { NewFile, RegularFile, Device };
    std::filesystem::path path;  // the name the new content takes (links followed)
    Kind kind = Kind::NewFile;
    // The permissions to give the new file: those of the replaced file when it is this user's
    // own, else none (the umask decides).
    std::optional<mode_t> keptMode;
};

// The target, or the reason it must not be written (without the path: the caller names it).
Expected<WriteTarget, std::string> resolveWriteTarget(const std::filesystem::path &target);

// A folder qsim writes result files into, or one to be made there: nullopt when each of its
// names that exists is a folder reached without an untrusted link, else the reason.
std::optional<std::string> checkWriteFolder(const std::filesystem::path &folder);

// Opens an existing file for reading without ever blocking (a FIFO put at the path would hang
// an ordinary open): a regular file or a character device, as for writing. The descriptor
// (blocking again once open), or the reason ("no such file", "it is a FIFO; ...").
Expected<int, std::string> openForReading(const std::filesystem::path &path);

// What kind of file the mode is, for messages: "a FIFO", "a socket", "a block device", ...
std::string fileKindName(mode_t mode);

}  // namespace qsim::files

#endif  // QUILLET_TOOLS_FILES_WRITE_TARGET_H
