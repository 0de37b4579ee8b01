// The live handles the XIL host services have handed out, by kind, so that every entry point
// can refuse a handle that is null, already released or of another service, before using it.
#ifndef QUILLET_HOST_XIL_HANDLE_REGISTRY_H
#define QUILLET_HOST_XIL_HANDLE_REGISTRY_H

#include <mutex>
#include <unordered_map>

namespace qsim::xil {

enum class HandleKind { Utilities, Comms, AppService, AssumptionService };

class HandleRegistry {
public:
    static HandleRegistry &instance() {
        static HandleRegistry registry;
        return registry;
    }
    void add(const void *handle, HandleKind kind) {
        std::lock_guard<std::mutex> lock(mutex_);
        live_[handle] = kind;
    }
    void remove(const void *handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.erase(handle);
    }
    bool is(const void *handle, HandleKind kind) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(handle);
        return it != live_.end() && it->second == kind;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<const void *, HandleKind> live_;
};

// The object behind a handle of the given kind, or null.
template <typename T>
T *lookupHandle(void *handle, HandleKind kind) {
    return handle != nullptr && HandleRegistry::instance().is(handle, kind)
               ? static_cast<T *>(handle)
               : nullptr;
}

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_HANDLE_REGISTRY_H
