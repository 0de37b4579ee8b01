/*
 * Sends a text through write() by cutting off what each call accepted, until nothing is left.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qsim::files {

std::optional<std::string> writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string(std::strerror(errno));
        // Without this case a descriptor that accepts nothing would keep the loop running forever.
        if (n == 0) return std::string("the write made no progress");
        text.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
}

}  // namespace qsim::files
