// The XIL applications the start hook has launched, each until the stop hook reaps it. A
// session is found by the block path together with the call context: the utilities handle
// whose xilUtilsCallHost is running the hook (null for hooks called otherwise), so that blocks
// with the same path in concurrent simulations keep their own applications. Whatever is still
// registered when the host process ends is killed and reaped.
#ifndef QUILLET_HOST_XIL_APPLICATION_REGISTRY_H
#define QUILLET_HOST_XIL_APPLICATION_REGISTRY_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/xil/app_process.h"
#include "host/xil/host_end.h"
#include "host/xil/pil_launch.h"
#include "host/xil/xil_config.h"

namespace qsim::xil {

struct ApplicationSession {
    std::shared_ptr<ApplicationProcess> process;
    Protocol protocol = Protocol::Tcp;
    // The host's end: a socket bound before the launch (the application accepts no other
    // peer), or a bare-metal target's serial link.
    std::shared_ptr<HostEnd> hostEnd;
};

class ApplicationRegistry {
public:
    using Key = std::pair<const void *, std::string>;  // call context, block path

    static ApplicationRegistry &instance();

    bool add(const Key &key, ApplicationSession session);  // false if the key is taken
    std::optional<ApplicationSession> find(const Key &key) const;
    std::optional<ApplicationSession> take(const Key &key);
    // Every session started in the given context, removed from the registry.
    std::vector<ApplicationSession> takeAll(const void *context);
    // How an application of that context ended, if one has ended.
    std::optional<std::string> exitDescription(const void *context) const;
    // Tells whether bytes wait on the connection of an application started in that context so
    // far: the host ends are looked up once, here, and the answer polls them only.
    std::function<bool()> inputProbe(const void *context) const;

private:
    mutable std::mutex mutex_;
    std::map<Key, ApplicationSession> sessions_;
};

// The call context of the hook running on this thread (set by xilUtilsCallHost).
const void *currentCallContext();

class CallContextScope {
public:
    explicit CallContextScope(const void *context);
    ~CallContextScope();
    CallContextScope(const CallContextScope &) = delete;
    CallContextScope &operator=(const CallContextScope &) = delete;

private:
    const void *previous_;
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_APPLICATION_REGISTRY_H
