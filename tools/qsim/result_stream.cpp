/* Standard output reserved for results. */
#include "result_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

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

}  // namespace qsim::tool
