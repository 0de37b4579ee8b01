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

// Which of a target's programs: the XIL application or the on-target sweep program.
enum class TargetProgram { Application, Sweep };

// The target's cross C library where its Debian package puts it; its compiler on PATH too.
bool crossLibraryInstalled(const xil::TargetInfo &target);
bool toolchainInstalled(const xil::TargetInfo &target);

// Where this build keeps a target's programs: <dir>/targets/<name>/<program> in the search
// directories (the host's own beside qsim: <dir>/<program>).
std::optional<std::string> findTargetProgram(const xil::TargetInfo &target,
                                             const std::vector<std::string> &dirs,
                                             TargetProgram which = TargetProgram::Application);

// The target, ready to run the program; else the message why not. `host` resolves to the
// native program (the caller runs it without an emulator). $QSIM_PIL_PROGRAM (the application)
// and $QSIM_PIL_SWEEP_PROGRAM (the sweep program) name the target's program directly (a test
// build, for instance). $QSIM_PIL_STACK_REPORT=1 has a board's firmware report its stack's
// high-water mark on standard error as it ends (what `qsim targets` measures with).
Expected<xil::PilTarget, std::string> resolvePilTarget(
    const std::string &name, const std::vector<std::string> &dirs,
    TargetProgram which = TargetProgram::Application);

}  // namespace qsim::tool

#endif
