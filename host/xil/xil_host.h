// The host environment's XIL functions, called by name from the SIL block: the release query,
// the four SIL/PIL interface hooks and the error function.
#ifndef QUILLET_HOST_XIL_XIL_HOST_H
#define QUILLET_HOST_XIL_XIL_HOST_H

#include <optional>
#include <string>
#include <vector>

#include "host/xil/xil_config.h"

namespace qsim {

// Registers (or re-registers) the XIL host functions; the hooks keep a copy of the
// configuration. An unusable configuration (see xil::checkXilConfig) registers nothing and
// answers why.
__attribute__((visibility("default"))) std::optional<std::string> registerXilHostFunctions(
    const xil::XilConfig &config = {});

namespace xil {
// The files written for XIL applications since the last call (folder/path), in order.
__attribute__((visibility("default"))) std::vector<std::string> takeTargetFilesWritten();
}  // namespace xil

}  // namespace qsim

#endif  // QUILLET_HOST_XIL_XIL_HOST_H
