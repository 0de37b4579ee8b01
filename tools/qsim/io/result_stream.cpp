/* Standard output reserved for results. */
#include "result_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "atomic_file.h"
#include "write_all.h"

namespace qsim::tool {
namespace {
// The descriptor of the real standard output once it has been moved aside; -1 until then.
int reserved = -1;
std::atomic<bool> pipeClosed{false};
}  // namespace

void reserveStandardOutput() {
    // A second pass would duplicate descriptor 1 when it already points at standard error, and the
    // results would go there.
    if (reserved >= 0) return;
    // Text still in the stdio buffer would otherwise come out on standard error after the switch.
    std::fflush(stdout);
    // Takes the lowest free descriptor from 3 up, closed on exec so that started programs do not
    // inherit it.
    reserved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (reserved < 0) return;  // no standard output to keep apart
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

int resultDescriptor() { return reserved >= 0 ? reserved : STDOUT_FILENO; }

}  // namespace qsim::tool

namespace qsim::tool {

std::optional<std::string> writeResultOutput(std::string_view text) {
    errno = 0;
    if (auto e = files::writeAll(resultDescriptor(), text)) {
        if (errno == EPIPE) noteResultPipeClosed();
        return "cannot write standard output: " + *e;
    }
    return std::nullopt;
}

std::optional<std::string> writeResultFile(const std::string &path, std::string_view text) {
    if (path == "-") return writeResultOutput(text);
    return files::writeFileAtomically(path, text);
}

bool resultPipeClosed() { return pipeClosed.load(); }
void noteResultPipeClosed() { pipeClosed.store(true); }

}  // namespace qsim::tool
