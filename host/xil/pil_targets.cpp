/*
 * Holds the table of emulated targets and answers lookups on it, along with a search for programs
 * on PATH. The rows come from pil_target_table.inc, where each QUILLET_PIL_TARGET entry expands to
 * a makeTarget call that turns its strings into a TargetInfo. The table is built on the first
 * targetTable call and not changed afterwards, so the pointers findTarget gives out stay valid.
 */
#include "host/xil/pil_targets.h"

#include <unistd.h>

#include <cstdlib>

namespace qsim::xil {
namespace {

// A name that is neither of the two counts as Native, so a misspelt kind in the table raises no
// error.
TargetKind kindFromName(std::string_view kind) {
    if (kind == "linux-user") return TargetKind::LinuxUser;
    if (kind == "bare-metal") return TargetKind::BareMetal;
    return TargetKind::Native;
}

// "a,,c" gives three parts with an empty one in the middle, but "a,b," gives only two, because the
// loop ends once nothing is left after the last comma.
std::vector<std::string> splitCommas(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        parts.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

TargetInfo makeTarget(const char *name, const char *kind, const char *compiler, const char *flags,
                      const char *emulator, const char *machine, const char *packages) {
    TargetInfo t;
    t.name = name;
    t.kind = kindFromName(kind);
    t.compilerPrefix = compiler;
    t.flags = flags;
    t.emulator = emulator;
    t.machine = machine;
    const std::vector<std::string> p = splitCommas(packages);
    // Compiler, library and emulator package, in that order. With any other number of parts, all
    // three fields keep their defaults.
    if (p.size() == 3) {
        t.compilerPackage = p[0];
        t.libraryPackage = p[1];
        t.emulatorPackage = p[2];
    }
    return t;
}

}  // namespace

const std::vector<TargetInfo> &targetTable() {
    static const std::vector<TargetInfo> table = {
#define QUILLET_PIL_TARGET(name, kind, compiler, flags, emulator, machine, packages) \
    makeTarget(name, kind, compiler, flags, emulator, machine, packages),
#include "pil_target_table.inc"
#undef QUILLET_PIL_TARGET
    };
    return table;
}

const TargetInfo *findTarget(std::string_view name) {
    for (const TargetInfo &t : targetTable()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

std::string targetNames() {
    std::string names;
    for (const TargetInfo &t : targetTable()) names += (names.empty() ? "" : ", ") + t.name;
    return names;
}

// The inverse of kindFromName for the kinds it knows.
const char *targetKindName(TargetKind kind) {
    switch (kind) {
        case TargetKind::LinuxUser:
            return "linux-user";
        case TargetKind::BareMetal:
            return "bare-metal";
        case TargetKind::Native:
            break;
    }
    return "native";
}

std::string targetProgramName(const TargetInfo &target, std::string_view base) {
    return std::string(base) + (target.kind == TargetKind::BareMetal ? ".elf" : "");
}

std::optional<std::string> findOnPath(const std::string &program) {
    if (program.empty()) return std::nullopt;
    // A name with a slash is a path already and is not looked up on PATH, as in a shell.
    if (program.find('/') != std::string::npos) {
        if (access(program.c_str(), X_OK) == 0) return program;
        return std::nullopt;
    }
    const char *path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    // Runs until no colon is left rather than until dirs is empty, because an empty entry stands
    // for the current folder: "/a:" tries /a and then ".".
    while (true) {
        const size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace qsim::xil
