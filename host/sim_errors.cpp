/* Errors raised into the simulator by host services during plug-in calls. */
#include "host/sim_errors.h"

#include <atomic>
#include <mutex>

#include "host/trace.h"

namespace qsim {
namespace {
std::mutex mutex;
std::optional<HostError> last;
std::optional<HostError> pending;
// Whether pending holds an error: every plug-in call takes the pending error twice, almost
// always to find none, and this answers that without the lock.
std::atomic<bool> anyPending{false};
}  // namespace

void raiseSimulationError(HostError e) {
    trace::line("raise error [" + e.id + "] " + e.message);
    std::lock_guard lock(mutex);
    if (!pending) pending = e;
    anyPending.store(true, std::memory_order_release);
    last = std::move(e);
}

std::optional<HostError> lastSimulationError() {
    std::lock_guard lock(mutex);
    return last;
}

void clearSimulationErrors() {
    std::lock_guard lock(mutex);
    last.reset();
    pending.reset();
    anyPending.store(false, std::memory_order_release);
}

std::optional<HostError> takePendingSimulationError() {
    if (!anyPending.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard lock(mutex);
    std::optional<HostError> e = std::move(pending);
    pending.reset();
    anyPending.store(false, std::memory_order_release);
    return e;
}

}  // namespace qsim
