/* qsim's PIL target resolution. */
#include "pil_setup.h"

#include <unistd.h>

#include <cstdlib>

#include "locations.h"

namespace qsim::tool {

namespace {

const char *baseName(TargetProgram which) {
    return which == TargetProgram::Sweep ? "Quillet_sweep" : "Quillet";
}

// The result is relative and findFile joins it to each search directory. For the native target it
// is the bare base name; a target aarch64 gets targets/aarch64/ and the name that
// targetProgramName makes from the base name.
std::string programFile(const xil::TargetInfo &target, TargetProgram which) {
    if (target.kind == xil::TargetKind::Native) return baseName(which);
    return "targets/" + target.name + "/" + xil::targetProgramName(target, baseName(which));
}

}  // namespace

bool crossLibraryInstalled(const xil::TargetInfo &target) {
    std::string triplet = target.compilerPrefix;
    // A compiler prefix ends in a dash that the directory names lack: aarch64-linux-gnu- leads to
    // /usr/aarch64-linux-gnu/lib/libc.a, then to /usr/lib/aarch64-linux-gnu/lib/libc.a. One
    // readable copy is enough.
    if (!triplet.empty() && triplet.back() == '-') triplet.pop_back();
    for (const std::string &dir : {"/usr/" + triplet + "/lib", "/usr/lib/" + triplet + "/lib"}) {
        if (access((dir + "/libc.a").c_str(), R_OK) == 0) return true;
    }
    return false;
}

// Both parts are tested because a cross compiler can be installed without its C library, and then
// it cannot link a program.
bool toolchainInstalled(const xil::TargetInfo &target) {
    return xil::findOnPath(target.compilerPrefix + "gcc").has_value() &&
           crossLibraryInstalled(target);
}

std::optional<std::string> findTargetProgram(const xil::TargetInfo &target,
                                             const std::vector<std::string> &dirs,
                                             TargetProgram which) {
    return findFile(programFile(target, which), dirs);
}

// The checks go from name to emulator to program, and the first one that fails decides the
// message. With both the emulator and the build absent, the user hears of the emulator first.
Expected<xil::PilTarget, std::string> resolvePilTarget(const std::string &name,
                                                       const std::vector<std::string> &dirs,
                                                       TargetProgram which) {
    const xil::TargetInfo *info = xil::findTarget(name);
    if (info == nullptr)
        return "--target: unknown target '" + name + "' (known: " + xil::targetNames() + ")";
    xil::PilTarget target;
    target.name = info->name;
    target.kind = info->kind;
    target.machine = info->machine;
    // A native target needs no emulator, so target.emulator keeps its default.
    if (info->kind != xil::TargetKind::Native) {
        auto emulator = xil::findOnPath(info->emulator);
        if (!emulator)
            return "the target " + name + " runs under " + info->emulator +
                   ", which is not installed (Debian package " + info->emulatorPackage +
                   "; scripts/install-deps.sh installs it)";
        target.emulator = *emulator;
    }
    std::optional<std::string> program;
    const char *variable =
        which == TargetProgram::Sweep ? "QSIM_PIL_SWEEP_PROGRAM" : "QSIM_PIL_PROGRAM";
    const char *what =
        which == TargetProgram::Sweep ? "the on-target sweep program" : "the XIL application";
    // A program named in the environment is taken as it stands and the directories are not
    // searched. Each kind of program has its own variable, so naming the application does not
    // affect the sweep.
    if (const char *named = std::getenv(variable); named && *named)
        program = named;
    else
        program = findTargetProgram(*info, dirs, which);
    // Three cases get their own advice: the native program (where it was sought), a cross target
    // whose toolchain is present (how to build it), and one without the toolchain (which packages
    // to install first).
    if (!program) {
        if (info->kind == xil::TargetKind::Native)
            return std::string("cannot find ") + what + " '" + baseName(which) +
                   "' (looked in: " + joined(dirs) + ")";
        const std::string notHere = "the target " + name + " has no build of " + what +
                                    " here (looked for " + programFile(*info, which) +
                                    " in: " + joined(dirs) + "); ";
        // With the toolchain in place, what is missing is the build (or its installation).
        if (toolchainInstalled(*info))
            return notHere + "its toolchain is installed: 'scripts/build-targets.sh " + name +
                   "' builds it, and 'cmake --install BUILD --prefix DIR' puts it beside an "
                   "installed qsim (DIR/bin/targets/" +
                   name + "/)";
        return notHere + "it needs " + info->compilerPrefix + "gcc (Debian " + "packages " +
               info->compilerPackage + " and " + info->libraryPackage +
               ") when the host is built; once they are installed, 'scripts/build-targets.sh " +
               name + "' builds it";
    }
    target.program = *program;
    // Just the first character is compared; when the variable is unset, empty or 0, reportStackUse
    // keeps its default.
    if (const char *report = std::getenv("QSIM_PIL_STACK_REPORT"); report && *report == '1')
        target.reportStackUse = true;
    return target;
}

}  // namespace qsim::tool
