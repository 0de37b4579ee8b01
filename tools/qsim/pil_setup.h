/* Processor-in-the-loop in qsim: the target named on the command line, resolved to its emulator
 * and its build of the XIL application, or the reason it cannot run here (naming what is
 * missing and the Debian package that brings it). */
#ifndef QUILLET_TOOLS_QSIM_PIL_SETUP_H
#define QUILLET_TOOLS_QSIM_PIL_SETUP_H

#include <optional>
#include <string>
#include <vector>

#include "host/expected.h"
#include "host/xil/pil_targets.h"

namespace qsim::tool {

// Where this build keeps a target's programs: <dir>/targets/<name>/<program> in the search
// directories.
std::optional<std::string> findTargetProgram(const xil::TargetInfo &target,
                                             const std::vector<std::string> &dirs);

// The target, ready to run; else the message why not. `host` resolves to the native program
// (the caller runs it as in SIL). $QSIM_PIL_PROGRAM names the target's program directly (a test
// build, for instance).
Expected<xil::PilTarget, std::string> resolvePilTarget(const std::string &name,
                                                       const std::vector<std::string> &dirs);

}  // namespace qsim::tool

#endif
