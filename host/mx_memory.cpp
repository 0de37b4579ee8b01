/* Live mx memory blocks and arrays, their owning MEX call, and release at the call's end. */
#include "host/mx_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/mx_array_impl.h"
#include "host/mx_registry.h"
#include "host/trace.h"

namespace qsim {
namespace {

// Keeps one registry, shared by all threads, of live memory blocks and arrays, each tagged with
// the scope that owns it. Opening a MexCallScope pushes a new id on the thread's stack,
// allocations take the id on top, and closing it frees what still carries that id, except
// persistent entries and contained arrays. HostOwnedAllocations pushes the host's id instead,
// which no closing scope matches. Scopes must therefore close in reverse order, on the thread that
// opened them.
constexpr unsigned long kHostOwned = 0;

struct BlockInfo {
    unsigned long scope;
    bool persistent;
};
struct ArrayInfo {
    unsigned long scope;
    bool persistent;
    bool contained;  // held by a struct field or cell; its container releases it
};

struct Registry {
    // Recursive because reportMisuse locks it again while callers such as freeBlock already hold
    // it.
    std::recursive_mutex mutex;
    std::unordered_map<void *, BlockInfo> blocks;
    std::unordered_map<const mxArray *, ArrayInfo> arrays;
    // Starts at 1 because 0 is the host's id.
    std::atomic<unsigned long> nextScope{1};
    size_t autoFreedBlocks = 0;
    size_t autoFreedArrays = 0;
    std::vector<std::string> misuse;
};

Registry &registry() {
    static Registry *r = new Registry;  // outlives every static destructor that frees arrays
    return *r;
}

// The open scopes of this thread, innermost last, each with whether anything was registered
// under it: a call that allocated nothing (most steps) has nothing to release at its end.
struct OpenScope {
    unsigned long id;
    bool owns;
};
thread_local std::vector<OpenScope> scopeStack;

// The scope that owns what is registered now; marks it as owning something.
unsigned long owningScope() {
    if (scopeStack.empty()) return kHostOwned;
    // Only the innermost entry is marked, so a host-owned allocation inside a call does not make
    // that call search the registry at its end.
    scopeStack.back().owns = true;
    return scopeStack.back().id;
}

// The caller holds the lock. Children go first, while the parent's pointers to them can still be
// read, and each entry leaves the registry together with its array. A child's own persistent mark
// does not save it.
void destroyRecursive(Registry &r, mxArray *a) {
    for (mxArray *child : a->elements) {
        if (child) destroyRecursive(r, child);
    }
    r.arrays.erase(a);
    delete a;
}

}  // namespace

namespace detail {

void reportMisuse(const std::string &text) {
    Registry &r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.misuse.push_back(text);
    }
    trace::line("host: " + text);
}

void *allocBlock(size_t size, bool zeroFill) {
    // A size of 0 asks for 1 byte, so null can only mean failure and even an empty block has its
    // own address as key.
    void *p = zeroFill ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
    if (!p) return nullptr;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.blocks[p] = BlockInfo{owningScope(), false};
    return p;
}

void *reallocBlock(void *ptr, size_t size) {
    if (!ptr) return allocBlock(size, false);
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.blocks.find(ptr);
    if (it == r.blocks.end()) {
        reportMisuse("mxRealloc: pointer was not allocated by mxMalloc/mxCalloc/mxRealloc");
        return nullptr;
    }
    BlockInfo info = it->second;  // a persistent block stays persistent
    // A size of 0 is raised to 1 because realloc with 0 may free the block and answer null, which
    // the next line would take for a failure that left it intact.
    void *p = std::realloc(ptr, size ? size : 1);
    if (!p) return nullptr;  // the old block is still valid and still registered
    // The old key goes before the new one is added: realloc may return the same address, and the
    // reverse order would drop the fresh entry. The copied info keeps the original owner, even
    // when a later call does the resizing.
    r.blocks.erase(it);
    r.blocks[p] = info;
    return p;
}

void freeBlock(void *ptr) {
    if (!ptr) return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.blocks.find(ptr);
    if (it == r.blocks.end()) {
        reportMisuse(
            "mxFree: pointer was not allocated by mxMalloc/mxCalloc/mxRealloc "
            "(or was freed already); ignored");
        return;
    }
    r.blocks.erase(it);
    std::free(ptr);
}

void makeBlockPersistent(void *ptr) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.blocks.find(ptr);
    if (it == r.blocks.end()) {
        reportMisuse("mexMakeMemoryPersistent: pointer is not live mx memory");
        return;
    }
    // The owning scope stays recorded; this flag alone makes the scope's end pass the block over.
    it->second.persistent = true;
}

mxArray *registerArray(mxArray *array) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.arrays[array] = ArrayInfo{owningScope(), false, false};
    return array;
}

void destroyTopLevelArray(mxArray *array) {
    if (!array) return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.arrays.find(array);
    if (it == r.arrays.end()) {
        reportMisuse("mxDestroyArray: not a live array (destroyed already?); ignored");
        return;
    }
    // The container's slot still points at this array, so destroying it here would leave that
    // pointer dangling.
    if (it->second.contained) {
        reportMisuse("mxDestroyArray: the array is held by a struct or cell; not destroyed");
        return;
    }
    destroyRecursive(r, array);
}

void makeArrayPersistent(mxArray *array) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.arrays.find(array);
    if (it == r.arrays.end() || it->second.contained) {
        reportMisuse("mexMakeArrayPersistent: not a live top-level array");
        return;
    }
    it->second.persistent = true;
}

bool attachToContainer(mxArray *array, const char *operation) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.arrays.find(array);
    if (it == r.arrays.end()) {
        reportMisuse(std::string(operation) + ": value is not a live array; field left unchanged");
        return false;
    }
    if (it->second.contained) {
        reportMisuse(std::string(operation) +
                     ": value is already held by another struct or cell; field left unchanged");
        return false;
    }
    // From here the array lives exactly as long as its container. Its scope and persistent mark
    // remain in the entry but no longer decide when it is released.
    it->second.contained = true;
    return true;
}

// Skips the contained check that makes destroyTopLevelArray refuse. The caller must overwrite the
// slot afterwards, as setSlot does.
void destroyContained(mxArray *array) {
    if (!array) return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    destroyRecursive(r, array);
}

}  // namespace detail

MexCallScope::MexCallScope() {
    // Relaxed order is enough because the ids only have to differ; they publish no other data.
    id_ = registry().nextScope.fetch_add(1, std::memory_order_relaxed);
    scopeStack.push_back({id_, false});
}

MexCallScope::~MexCallScope() {
    const bool owns = scopeStack.back().owns;
    scopeStack.pop_back();
    if (!owns) return;  // nothing carries this scope's id
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Matches are collected first because erasing an entry inside the range-for would invalidate
    // its iterator.
    std::vector<void *> blocks;
    for (auto &[p, info] : r.blocks) {
        if (info.scope == id_ && !info.persistent) blocks.push_back(p);
    }
    for (void *p : blocks) {
        r.blocks.erase(p);
        std::free(p);
    }
    // Contained arrays are left out so that each is destroyed once, through its container, and no
    // pointer in this list is freed by an earlier round of the loop.
    std::vector<mxArray *> arrays;
    for (auto &[a, info] : r.arrays) {
        if (info.scope == id_ && !info.persistent && !info.contained) {
            arrays.push_back(const_cast<mxArray *>(a));
        }
    }
    for (mxArray *a : arrays) destroyRecursive(r, a);
    r.autoFreedBlocks += blocks.size();
    // Counts top-level arrays only: a struct holding two strings adds 1.
    r.autoFreedArrays += arrays.size();
}

void MexCallScope::adopt(mxArray *array) {
    if (!array) return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.arrays.find(array);
    // Only the top-level entry changes owner. Its children keep the call's id, but as contained
    // arrays they are passed over when the scope closes.
    if (it != r.arrays.end() && !it->second.contained) it->second.scope = kHostOwned;
}

HostOwnedAllocations::HostOwnedAllocations() { scopeStack.push_back({kHostOwned, false}); }
HostOwnedAllocations::~HostOwnedAllocations() { scopeStack.pop_back(); }

MxMemoryStats mxMemoryStats() {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    MxMemoryStats s;
    s.liveBlocks = r.blocks.size();
    for (auto &[a, info] : r.arrays) {
        if (!info.contained) ++s.liveArrays;
    }
    s.autoFreedBlocks = r.autoFreedBlocks;
    s.autoFreedArrays = r.autoFreedArrays;
    return s;
}

bool isLiveMxMemory(const void *ptr) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.blocks.count(const_cast<void *>(ptr)) != 0;
}

bool isLiveMxArray(const mxArray *array) {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.arrays.count(array) != 0;
}

std::vector<std::string> mxMisuseReports() {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    return r.misuse;
}

void clearMxMisuseReports() {
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.misuse.clear();
}

}  // namespace qsim
