/* The registry of host functions by name. */
#include "host/host_functions.h"

#include <map>
#include <mutex>

#include "host/trace.h"

namespace qsim {
namespace {

// Keeps one table of host functions by name and calls through it. Every access to the map holds
// the mutex, but callHostFunction() runs the function after releasing it, so a host function may
// itself register, remove or call others without deadlock.
struct Registry {
    std::mutex mutex;
    std::map<std::string, HostFunction> functions;
};

Registry &registry() {
    // Built on first use, so registering from another file's static initializer does not depend on
    // initialization order.
    static Registry r;
    return r;
}

}  // namespace

void registerHostFunction(const std::string &name, HostFunction fn) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.functions[name] = std::move(fn);
}

void unregisterHostFunction(const std::string &name) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.functions.erase(name);
}

bool hasHostFunction(const std::string &name) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.functions.count(name) != 0;
}

std::vector<std::string> hostFunctionNames() {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    // The names come out sorted, as the map orders them.
    for (auto &[name, fn] : r.functions) names.push_back(name);
    return names;
}

std::optional<HostError> callHostFunction(const std::string &name, int nlhs, mxArray *plhs[],
                                          int nrhs, mxArray *prhs[]) {
    // A copy, so the callable stays alive if its name is replaced or unregistered during the call.
    HostFunction fn;
    {
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.functions.find(name);
        if (it != r.functions.end()) fn = it->second;
    }
    // Cleared before the lookup result is used, so the outputs are null for an unknown name too.
    for (int i = 0; i < nlhs; ++i) plhs[i] = nullptr;
    std::optional<HostError> result;
    // Also true for a name registered with an empty function, which gets the same error.
    if (!fn) {
        result =
            HostError{"qsim:host:UndefinedFunction", "Undefined host function '" + name + "'."};
    } else {
        result = fn(nlhs, plhs, nrhs, prhs);
    }
    if (trace::enabled()) {
        trace::line("host function " + trace::quoted(name.c_str()) +
                    "(nlhs=" + std::to_string(nlhs) + ", nrhs=" + std::to_string(nrhs) + ") -> " +
                    (result ? "error [" + result->id + "] " + result->message : "ok"));
    }
    return result;
}

}  // namespace qsim
