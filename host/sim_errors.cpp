/* Errors raised into the simulator by host services during plug-in calls. */
#include "host/sim_errors.h"

#include <mutex>

#include "host/trace.h"

namespace qsim {
namespace {
std::mutex mutex;
std::optional<HostError> last;
std::optional<HostError> pending;
}  // namespace

void raiseSimulationError(HostError e) {
    trace::line("raise error [" + e.id + "] " + e.message);
    std::lock_guard lock(mutex);
    if (!pending) pending = e;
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
}

std::optional<HostError> takePendingSimulationError() {
    std::lock_guard lock(mutex);
    std::optional<HostError> e = std::move(pending);
    pending.reset();
    return e;
}

}  // namespace qsim
