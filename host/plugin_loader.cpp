/* dlopen of a plug-in and the checks of its two exports. */
#include "host/plugin_loader.h"

#include <dlfcn.h>

#include <cstdio>

#include "host/trace.h"

namespace qsim {
namespace {

// Opens a plug-in, looks up its two exports and accepts it only if the version pair it reports
// equals the host's. The handle moves into a Plugin right after dlopen, so the later error returns
// close the library through the destructor. The entry pointer is usable only while that Plugin is
// alive.
std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

}  // namespace

Expected<std::shared_ptr<Plugin>, std::string> Plugin::load(const std::string &path) {
    // RTLD_LOCAL: each plug-in keeps its own copy of the model code to itself; the host's
    // mx/mex/slmr/xil functions resolve from the process.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may answer null, which must not reach the string concatenation.
        const char *why = dlerror();
        return "cannot load plug-in '" + path + "': " + (why ? why : "unknown dlopen error");
    }
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<Plugin> p(new Plugin);
    p->path_ = path;
    p->handle_ = handle;
    dlerror();
    auto version = reinterpret_cast<MexApiVersionEntry>(dlsym(handle, "mexfilerequiredapiversion"));
    auto entry = reinterpret_cast<MexFunctionEntry>(dlsym(handle, "mexFunction"));
    std::string missing;
    if (!version) missing = "mexfilerequiredapiversion";
    // If both are absent, the message reads "mexfilerequiredapiversion and mexFunction".
    if (!entry) missing += std::string(missing.empty() ? "" : " and ") + "mexFunction";
    if (!missing.empty()) {
        return "plug-in '" + path + "' does not export " + missing +
               " (is it an S-function plug-in?)";
    }
    unsigned release = 0, api = 0;
    version(&release, &api);
    p->buildRelease_ = release;
    p->targetApiVersion_ = api;
    p->mexFunction_ = entry;
    trace::line("mexfilerequiredapiversion() -> " + hex(release) + ", " + hex(api));
    // Both numbers must match exactly; a newer plug-in is refused just like an older one.
    if (release != kBuildRelease || api != kTargetApiVersion) {
        return "plug-in '" + path + "' was built for API " + hex(release) + "/" + hex(api) +
               "; this host runs " + hex(kBuildRelease) + "/" + hex(kTargetApiVersion) +
               ". Rebuild the plug-in against this host's headers.";
    }
    return p;
}

Plugin::~Plugin() {
    if (handle_) dlclose(handle_);
}

}  // namespace qsim
