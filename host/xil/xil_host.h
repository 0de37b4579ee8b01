// The host environment's XIL functions, called by name from the SIL block: the release query,
// the four SIL/PIL interface hooks and the error function. qsim registers them once at start.
#pragma once

namespace qsim {

__attribute__((visibility("default"))) void registerXilHostFunctions();

}  // namespace qsim
