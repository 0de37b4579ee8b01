/* qsim's PIL target resolution. */
#include "pil_setup.h"

#include <cstdlib>

#include "locations.h"

namespace qsim::tool {

// The native program lies directly in a search directory, the others in a subdirectory per target,
// such as targets/cortex-m4f/ for cortex-m4f.
std::optional<std::string> findTargetProgram(const xil::TargetInfo &target,
                                             const std::vector<std::string> &dirs) {
    if (target.kind == xil::TargetKind::Native) return findFile("Quillet", dirs);
    return findFile("targets/" + target.name + "/" + xil::targetProgramName(target), dirs);
}

// Checks in order the name, the emulator and the program, and returns the message of the first
// that fails. A returned string becomes the error, a returned PilTarget the value.
Expected<xil::PilTarget, std::string> resolvePilTarget(const std::string &name,
                                                       const std::vector<std::string> &dirs) {
    const xil::TargetInfo *info = xil::findTarget(name);
    if (info == nullptr)
        return "--target: unknown target '" + name + "' (known: " + xil::targetNames() + ")";
    xil::PilTarget target;
    target.name = info->name;
    target.kind = info->kind;
    target.machine = info->machine;
    // The native target runs without an emulator, so its emulator field stays as constructed.
    if (info->kind != xil::TargetKind::Native) {
        auto emulator = xil::findOnPath(info->emulator);
        if (!emulator)
            return "the target " + name + " runs under " + info->emulator +
                   ", which is not installed (Debian package " + info->emulatorPackage +
                   "; scripts/install-deps.sh installs it)";
        target.emulator = *emulator;
    }
    std::optional<std::string> program;
    // An empty variable counts as unset. A set one replaces the search for any target, host
    // included, and its path is not checked here; the emulator is still required, since that check
    // came earlier.
    if (const char *named = std::getenv("QSIM_PIL_PROGRAM"); named && *named)
        program = named;
    else
        program = findTargetProgram(*info, dirs);
    if (!program) {
        // The native program needs no cross toolchain, so its message names only the directories
        // searched.
        if (info->kind == xil::TargetKind::Native)
            return "cannot find the XIL application 'Quillet' (looked in: " + joined(dirs) + ")";
        return "the target " + name + " has no build of the XIL application here (looked for " +
               "targets/" + name + "/" + xil::targetProgramName(*info) + " in: " + joined(dirs) +
               "); it needs " + info->compilerPrefix + "gcc (Debian " + "packages " +
               info->compilerPackage + " and " + info->libraryPackage +
               ") when the host is built; once they are installed, 'scripts/build-targets.sh " +
               name + "' builds it";
    }
    target.program = *program;
    return target;
}

}  // namespace qsim::tool
