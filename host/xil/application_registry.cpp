/*
 * Keeps launched sessions in one mutex-guarded map keyed by context pointer and block path, and
 * tracks for each thread which context is current. A lookup hands out a copy whose shared pointers
 * stay valid after the lock is released, while the take calls move sessions out so that the map
 * lets go of them. Questions put to a process or a host end follow a fixed order: copy the
 * pointers under the lock, release it, then call.
 */
#include "host/xil/application_registry.h"

namespace qsim::xil {
namespace {
thread_local const void *tCallContext = nullptr;
}

const void *currentCallContext() { return tCallContext; }

// The initialiser saves the outer context before the body overwrites it, so scopes that end in
// reverse order on the same thread restore each other's value.
CallContextScope::CallContextScope(const void *context) : previous_(tCallContext) {
    tCallContext = context;
}
CallContextScope::~CallContextScope() { tCallContext = previous_; }

ApplicationRegistry &ApplicationRegistry::instance() {
    static ApplicationRegistry registry;
    return registry;
}

bool ApplicationRegistry::add(const Key &key, ApplicationSession session) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A taken key leaves the registered session as it was; the one passed in is dropped along with
    // its references.
    return sessions_.emplace(key, std::move(session)).second;
}

std::optional<ApplicationSession> ApplicationRegistry::find(const Key &key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(key);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
}

std::optional<ApplicationSession> ApplicationRegistry::take(const Key &key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(key);
    if (it == sessions_.end()) return std::nullopt;
    ApplicationSession session = std::move(it->second);
    sessions_.erase(it);
    return session;
}

std::vector<ApplicationSession> ApplicationRegistry::takeAll(const void *context) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ApplicationSession> taken;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->first.first == context) {
            taken.push_back(std::move(it->second));
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns.
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

std::optional<std::string> ApplicationRegistry::exitDescription(const void *context) const {
    std::vector<std::shared_ptr<ApplicationProcess>> candidates;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &[key, session] : sessions_)
            if (key.first == context) candidates.push_back(session.process);
    }
    // Runs without the lock. With several ended applications the first in block path order is
    // told, not the first that ended.
    for (const auto &process : candidates)
        if (auto ended = process->exitDescription()) return ended;
    return std::nullopt;
}

std::function<bool()> ApplicationRegistry::inputProbe(const void *context) const {
    std::vector<std::shared_ptr<const HostEnd>> ends;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &[key, session] : sessions_)
            if (key.first == context && session.hostEnd) ends.push_back(session.hostEnd);
    }
    // The probe owns its references, so it needs no lock and keeps the host ends alive even after
    // their sessions are taken. With no ends it answers false.
    return [ends = std::move(ends)] {
        for (const auto &end : ends)
            if (end->inputPending()) return true;
        return false;
    };
}

}  // namespace qsim::xil
