/* The process-wide settings store. */
#include "settings.h"

namespace qsim {

// Holds string settings in a map behind a mutex, with settings() giving access to the one shared
// instance. Lookups return copies, so a result stays valid after another thread changes or erases
// the key.
std::string Settings::get(const std::string &key, const std::string &fallback) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool Settings::has(const std::string &key) const {
    std::lock_guard lock(mutex_);
    return values_.count(key) != 0;
}

void Settings::set(const std::string &key, const std::string &value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void Settings::erase(const std::string &key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

void Settings::clear() {
    std::lock_guard lock(mutex_);
    values_.clear();
}

std::map<std::string, std::string> Settings::all() const {
    std::lock_guard lock(mutex_);
    return values_;
}

// Built on first use, which the language makes thread-safe.
Settings &settings() {
    static Settings s;
    return s;
}

}  // namespace qsim
