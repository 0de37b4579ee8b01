/* Checks made before a run starts, so that a run is not spent when its results cannot be kept or
 * its inputs cannot be read: each answers nullopt or a message naming the option, the path and
 * the reason. */
#ifndef QUILLET_TOOLS_QSIM_FILE_CHECKS_H
#define QUILLET_TOOLS_QSIM_FILE_CHECKS_H

#include <optional>
#include <string>

namespace qsim::tool {

// A file qsim will write: its folder exists and takes a new file (one is created there and
// removed again), and the path is no folder. "-" (standard output) passes.
std::optional<std::string> checkWritableFile(const std::string &option, const std::string &path);

// A folder qsim will write into (created if missing): it, or the nearest folder above it that
// exists, takes a new file.
std::optional<std::string> checkWritableFolder(const std::string &option, const std::string &path);

// A file qsim will read: it exists, is no folder and can be opened.
std::optional<std::string> checkReadableFile(const std::string &option, const std::string &path);

// The file name's extension in lower case, with its dot ("" when there is none).
std::string extensionOf(const std::string &path);

}  // namespace qsim::tool

#endif
