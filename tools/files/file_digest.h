// SHA-256 digests of files, for the provenance of reports: which plug-in, program and input a
// result was made with.
#ifndef QUILLET_TOOLS_FILES_FILE_DIGEST_H
#define QUILLET_TOOLS_FILES_FILE_DIGEST_H

#include <filesystem>
#include <string>
#include <string_view>

#include "host/expected.h"

namespace qsim::files {

// The digest as 64 lowercase hex digits.
std::string sha256Hex(std::string_view bytes);

struct Sha256 {
    std::string hex;  // 64 lowercase hex digits
};
// The digest of the file's content, or the error text naming the file and the reason.
Expected<Sha256, std::string> sha256File(const std::filesystem::path &path);

}  // namespace qsim::files

#endif  // QUILLET_TOOLS_FILES_FILE_DIGEST_H
