/* Checks made before a run starts, so that a run is not spent when its results cannot be kept or
 * its inputs cannot be read: each answers nullopt or a message naming the option, the path and
 * the reason. */
#ifndef QUILLET_TOOLS_QSIM_FILE_CHECKS_H
#define QUILLET_TOOLS_QSIM_FILE_CHECKS_H

#include <optional>
#include <string>
#include <vector>

namespace qsim::tool {

// A file qsim will write: its folder exists and takes a new file (one is created there and
// removed again), and the path is no folder. "-" (standard output) passes.
std::optional<std::string> checkWritableFile(const std::string &option, const std::string &path);

// A folder qsim will write into (created if missing): it, or the nearest folder above it that
// exists, takes a new file.
std::optional<std::string> checkWritableFolder(const std::string &option, const std::string &path);

// A file qsim will read: it exists, is no folder and can be opened.
std::optional<std::string> checkReadableFile(const std::string &option, const std::string &path);

// One path a command names: an input it reads or a result it writes.
struct NamedPath {
    std::string option;  // "--output", "--input", or "--output-dir" for a file in the folder
    std::string path;    // as given; "-" is standard output
    bool written = true;
};

// No result overwrites an input or another result: nullopt when no written path names the same
// file as any other path (the same device and inode for a file that exists, hard and symbolic
// links included; the same full path otherwise; "-" twice), else a message naming both.
std::optional<std::string> checkDistinctFiles(const std::vector<NamedPath> &paths);

// The file name's extension in lower case, with its dot ("" when there is none).
std::string extensionOf(const std::string &path);

}  // namespace qsim::tool

#endif
