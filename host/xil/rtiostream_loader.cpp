// The transport loader: dlopen of the host-side stream transport, and the four operations the
// communication service calls, stored in the first 40 bytes of the RtIOStreamInfo record.
#include <dlfcn.h>

#include <cstring>

#include "host/xil/host_report.h"
#include "host/xil/message_catalog.h"
#include "host/xil/stream_ops.h"
#include "host/xil/xil_export.h"

using namespace qsim::xil;

namespace {

// dlerror hands out its text once and then forgets it, so this is called a single time per
// failure; null becomes a fixed text.
std::string lastDlError() {
    const char *text = dlerror();
    return text ? text : "unknown dynamic loader error";
}

}  // namespace

XIL_EXPORT int rtIOStreamLoadLib(RtIOStreamInfo *info, const char *libraryName) {
    static_assert(sizeof(RtIOStreamInfo) == 112, "RtIOStreamInfo is 112 bytes");
    const std::string name = libraryName ? libraryName : "";
    if (info == nullptr || name.empty()) {
        reportError({ids::kRtIOStreamLoadFailed,
                     {name, std::string(info ? "no library name given" : "no transport record")}});
        return 1;
    }
    LoaderArea area;
    // Works on a copy: the record itself is written only after all four symbols are found, so a
    // failed load leaves it as it was.
    std::memcpy(&area, info->loaderArea, sizeof area);
    if (area.libraryHandle != nullptr) {
        reportError({ids::kRtIOStreamLoadFailed,
                     {name, std::string("the transport record already holds a loaded library")}});
        return 1;
    }
    // Drops an error left by an earlier call, so that it cannot be mistaken for one from this
    // load.
    dlerror();
    // RTLD_NOW makes a library with unresolved functions fail here instead of at its first call;
    // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
    void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        reportError({ids::kRtIOStreamLoadFailed, {name, lastDlError()}});
        return 1;
    }
    struct Symbol {
        const char *name;
        void **slot;
    };
    void *symbols[4] = {};
    const Symbol wanted[] = {{"rtIOStreamOpen", &symbols[0]},
                             {"rtIOStreamSend", &symbols[1]},
                             {"rtIOStreamRecv", &symbols[2]},
                             {"rtIOStreamClose", &symbols[3]}};
    for (const Symbol &s : wanted) {
        *s.slot = dlsym(handle, s.name);
        if (*s.slot == nullptr) {
            // Both strings reported next outlive the library: one is a literal of this function,
            // the other its own copy.
            dlclose(handle);
            reportError({ids::kRtIOStreamMissingSymbol, {std::string(s.name), name}});
            return 1;
        }
    }
    area.libraryHandle = handle;
    area.ops.open = reinterpret_cast<decltype(area.ops.open)>(symbols[0]);
    area.ops.send = reinterpret_cast<decltype(area.ops.send)>(symbols[1]);
    area.ops.recv = reinterpret_cast<decltype(area.ops.recv)>(symbols[2]);
    area.ops.close = reinterpret_cast<decltype(area.ops.close)>(symbols[3]);
    std::memcpy(info->loaderArea, &area, sizeof area);
    return 0;
}

// Unloading a record that holds no library succeeds, so a repeated call does nothing.
XIL_EXPORT int rtIOStreamUnloadLib(RtIOStreamInfo *info) {
    if (info == nullptr) return 1;
    LoaderArea area;
    std::memcpy(&area, info->loaderArea, sizeof area);
    if (area.libraryHandle == nullptr) return 0;  // nothing loaded
    // A communication service still using the transport holds its own reference.
    const int result = dlclose(area.libraryHandle);
    // Cleared even when dlclose failed: the stale handle is not closed twice, and
    // rtIOStreamLoadLib accepts the record again.
    std::memset(info->loaderArea, 0, sizeof info->loaderArea);
    if (result != 0) {
        reportWarning({ids::kRtIOStreamLoadFailed,
                       {std::string(info->libraryName ? info->libraryName : "(unnamed)"),
                        "dlclose(): " + lastDlError()}});
        return 1;
    }
    return 0;
}
