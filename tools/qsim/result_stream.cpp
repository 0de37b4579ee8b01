/* Standard output reserved for results. */
#include "result_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qsim::tool {
namespace {
int reserved = -1;
}

void reserveStandardOutput() {
    if (reserved >= 0) return;
    // Text still buffered has to leave through the old descriptor 1 first, or it would come out on
    // standard error after the switch below.
    std::fflush(stdout);
    // The copy gets the lowest free descriptor from 3 up, and close-on-exec keeps it from programs
    // started later.
    reserved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reserved < 0) return;  // no standard output to keep apart
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

int resultDescriptor() { return reserved >= 0 ? reserved : STDOUT_FILENO; }

std::optional<std::string> writeResult(std::string_view text) {
    std::fflush(stdout);
    while (!text.empty()) {
        ssize_t n = write(resultDescriptor(), text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "cannot write to standard output: " + std::string(std::strerror(errno));
        // write() may take fewer bytes than offered; the loop sends the rest.
        text.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
}

}  // namespace qsim::tool
