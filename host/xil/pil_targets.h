// The processors the XIL application runs on (targets/targets.txt, compiled in): what each one
// is, which toolchain and emulator it needs and from which Debian packages, and where this
// build keeps its programs.
#ifndef QUILLET_HOST_XIL_PIL_TARGETS_H
#define QUILLET_HOST_XIL_PIL_TARGETS_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qsim::xil {

enum class TargetKind { Native, LinuxUser, BareMetal };

struct TargetInfo {
    std::string name;  // --target NAME
    TargetKind kind = TargetKind::Native;
    std::string compilerPrefix;  // "<prefix>gcc" is the cross compiler
    std::string flags;           // processor and floating-point flags of the build
    std::string emulator;        // the program that runs the target's build
    std::string machine;         // the emulated board (bare-metal)
    std::string compilerPackage;
    std::string libraryPackage;
    std::string emulatorPackage;
};

// The target of a PIL run, resolved when qsim reads its command line.
struct PilTarget {
    std::string name;  // as on the command line, for messages
    TargetKind kind = TargetKind::LinuxUser;
    std::string emulator;  // the emulator program (a path)
    std::string machine;   // the emulated board (bare-metal)
    std::string program;   // the target's build of the application (a path)
    // Bare-metal: the firmware reports its stack's high-water mark on standard error as it ends.
    bool reportStackUse = false;
};

// Every target, "host" first, in the table's order.
const std::vector<TargetInfo> &targetTable();

const TargetInfo *findTarget(std::string_view name);

// "host, aarch64, ..." for messages.
std::string targetNames();

const char *targetKindName(TargetKind kind);

// The file name of the target's build of a program: `base` ("Quillet", "Quillet_sweep"), with
// ".elf" on a bare-metal target.
std::string targetProgramName(const TargetInfo &target, std::string_view base = "Quillet");

// Where a program is found on PATH (a name with a slash is taken as it is), if it is there and
// executable.
std::optional<std::string> findOnPath(const std::string &program);

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_PIL_TARGETS_H
