/* Internal bookkeeping behind mx_memory.h: which memory blocks and arrays are live, which
 * MEX call owns them, and which are persistent or held by a container. */
#ifndef QUILLET_HOST_MX_REGISTRY_H
#define QUILLET_HOST_MX_REGISTRY_H

#include <cstddef>
#include <string>

#include "mex.h"

namespace qsim::detail {

void *allocBlock(size_t size, bool zeroFill);
void *reallocBlock(void *ptr, size_t size);
void freeBlock(void *ptr);
void makeBlockPersistent(void *ptr);

// A new top-level array, owned by the current MEX call (or the host outside one).
mxArray *registerArray(mxArray *array);
// Destroys a top-level array and everything in it; refuses (and reports) anything else.
void destroyTopLevelArray(mxArray *array);
void makeArrayPersistent(mxArray *array);
// A top-level array moves into a container. False (reported) if it is not a live top-level
// array; the caller then leaves the container unchanged.
bool attachToContainer(mxArray *array, const char *operation);
// Destroys an array held by a container, with its contents.
void destroyContained(mxArray *array);

void reportMisuse(const std::string &text);

}  // namespace qsim::detail

#endif
