/* Call-trace output. */
#include "host/trace.h"

#include <atomic>
#include <mutex>

#include "host/number_text.h"

namespace qsim::trace {
namespace {
// Writes trace lines to one shared stream, prefixed with the run time while one is set. The atomic
// pointer tells whether tracing is on without a lock; the mutex guards the prefix and keeps lines
// from mixing.
std::mutex mutex;
std::atomic<std::ostream *> stream{nullptr};
std::string runTime;  // "t=0.15 " during a run, else empty; guarded by mutex
}  // namespace

void setStream(std::ostream *out) { stream.store(out); }

bool enabled() { return stream.load() != nullptr; }

void line(const std::string &text) {
    std::ostream *out = stream.load();
    if (!out) return;
    std::lock_guard lock(mutex);
    *out << runTime << text << '\n';
    out->flush();
}

void setRunTime(double t) {
    const std::string text = "t=" + numberText(t) + " ";
    std::lock_guard lock(mutex);
    runTime = text;
}

void clearRunTime() {
    std::lock_guard lock(mutex);
    runTime.clear();
}

std::string quoted(const char *text) {
    if (!text) return "null";
    std::string q = "\"";
    // The limit is tested before each character, so an escape may pass it by one. Longer text is
    // cut without a mark.
    for (const char *p = text; *p && q.size() < 200; ++p) {
        if (*p == '"' || *p == '\\') q += '\\';
        if (*p == '\n') {
            q += "\\n";
            continue;
        }
        q += *p;
    }
    return q + "\"";
}

}  // namespace qsim::trace
