/* Process-wide string settings: qsim fills them from its options, host services read them.
 * Keys in use: "xil.protocol" (tcp|udp|udp-loss-detection), "xil.verbose" ("0"/"1"),
 * "xil.timeout_s", "xil.executable", "xil.transport_library", "pil.version". */
#ifndef QSIM_HOST_SETTINGS_H
#define QSIM_HOST_SETTINGS_H

#include <map>
#include <mutex>
#include <string>

#include "api.h"

namespace qsim {

class QSIM_API Settings {
public:
    std::string get(const std::string &key, const std::string &fallback = "") const;
    bool has(const std::string &key) const;
    void set(const std::string &key, const std::string &value);
    void erase(const std::string &key);
    void clear();
    std::map<std::string, std::string> all() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
};

QSIM_API Settings &settings();

}  // namespace qsim

#endif
