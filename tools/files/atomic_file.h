// Result files written whole or not at all. The content goes to a fresh temporary file in the
// target's folder, is flushed to the disk (fsync) and then renamed over the target, so a reader
// sees either the old file or the complete new one. On any failure the temporary file is
// removed and an old file at the target stays as it was. A second interrupt signal while the
// content is made ends the process at once with the temporary file removed; one while the
// finished file is flushed and renamed waits for that. The caller asks interruptRequested()
// after the write.
//
// A character device at the target (/dev/null, /dev/full) has no content to keep and cannot be
// renamed over: it is written in place. A symbolic link has the file it points at replaced, but
// only a link that no other user can have planted or changed; a FIFO, socket or block device is
// refused (write_target.h). The new file has the permissions of the user's own file it replaces,
// else those the umask gives.
#ifndef QUILLET_TOOLS_FILES_ATOMIC_FILE_H
#define QUILLET_TOOLS_FILES_ATOMIC_FILE_H

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qsim::files {

// Writes the content into the file at the path it is given (created, empty); answers nullopt,
// or what went wrong. It must report a write that did not complete (a full disk).
using FileProducer = std::function<std::optional<std::string>(const std::filesystem::path &)>;

// nullopt when the target holds the new content; else a text naming the target and the reason.
std::optional<std::string> writeFileAtomically(const std::filesystem::path &target,
                                               const FileProducer &produce);
std::optional<std::string> writeFileAtomically(const std::filesystem::path &target,
                                               std::string_view content);

}  // namespace qsim::files

#endif  // QUILLET_TOOLS_FILES_ATOMIC_FILE_H
