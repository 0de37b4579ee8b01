/* A private folder for a fuzz harness's files: made with mkdtemp under $TMPDIR (or /tmp when
 * it is unset), so that runs on a shared machine neither collide nor share their files. */
#ifndef QUILLET_FUZZ_FUZZ_PRIVATE_FOLDER_H
#define QUILLET_FUZZ_FUZZ_PRIVATE_FOLDER_H

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"

namespace fuzzing {

// The new folder's path; stem starts its name.
inline std::string makePrivateFolder(const std::string &stem) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    FUZZ_CHECK(mkdtemp(buffer.data()) != nullptr, "mkdtemp(%s)", pattern.c_str());
    return buffer.data();
}

}  // namespace fuzzing

#endif
