/* Ownership of mx memory and arrays across calls into plug-ins.
 *
 * Every call the host makes into a plug-in is a MEX call: a MexCallScope is open for its
 * duration. Memory from mxMalloc/mxCalloc/mxRealloc and arrays created while a scope is open
 * belong to that call and are released when the scope closes, unless the plug-in made them
 * persistent (mexMakeMemoryPersistent / mexMakeArrayPersistent) or the host adopted them (an
 * array the plug-in hands back, such as plhs[0] or a sim-state). Outside any scope (host code,
 * tests) everything is host-owned and released explicitly. */
#ifndef QUILLET_HOST_MX_MEMORY_H
#define QUILLET_HOST_MX_MEMORY_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/api.h"
#include "mex.h"

namespace qsim {

class QSIM_API MexCallScope {
public:
    MexCallScope();
    ~MexCallScope();  // releases what the call left behind
    MexCallScope(const MexCallScope &) = delete;
    MexCallScope &operator=(const MexCallScope &) = delete;

    // Takes an array out of the call's ownership: the host owns it from now on.
    void adopt(mxArray *array);

private:
    unsigned long id_;
};

// While one of these is alive, allocations on this thread are host-owned even inside a MEX
// call (host services that keep arrays beyond the call use it).
class QSIM_API HostOwnedAllocations {
public:
    HostOwnedAllocations();
    ~HostOwnedAllocations();
    HostOwnedAllocations(const HostOwnedAllocations &) = delete;
    HostOwnedAllocations &operator=(const HostOwnedAllocations &) = delete;
};

// Bookkeeping tests read.
struct MxMemoryStats {
    size_t liveBlocks = 0;       // mx memory blocks not yet freed
    size_t liveArrays = 0;       // top-level arrays not yet destroyed (fields/cells excluded)
    size_t autoFreedBlocks = 0;  // blocks released at the end of a MEX call, in total
    size_t autoFreedArrays = 0;  // arrays released at the end of a MEX call, in total
};
QSIM_API MxMemoryStats mxMemoryStats();
// True while ptr is a live block from mxMalloc/mxCalloc/mxRealloc.
QSIM_API bool isLiveMxMemory(const void *ptr);
// True while array is a live array (top-level or inside a struct/cell).
QSIM_API bool isLiveMxArray(const mxArray *array);

// Misuse the host caught instead of crashing (a foreign pointer to mxFree, ...), in order.
QSIM_API std::vector<std::string> mxMisuseReports();
QSIM_API void clearMxMisuseReports();

// unique_ptr for host-owned arrays.
struct MxArrayDeleter {
    void operator()(mxArray *a) const { mxDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<mxArray, MxArrayDeleter>;

}  // namespace qsim

#endif
