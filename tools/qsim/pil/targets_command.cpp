/* qsim targets. */
#include "targets_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "host/xil/pil_targets.h"
#include "locations.h"
#include "pil_setup.h"
#include "deferred_options.h"
#include "exit_status.h"

namespace qsim::tool {
namespace {

using xil::TargetInfo;
using xil::TargetKind;

std::string processor(const TargetInfo &t) {
    if (t.kind == TargetKind::Native) return "this machine";
    if (t.kind == TargetKind::LinuxUser) return t.name + " Linux, static";
    return t.machine + " " + t.flags;
}

std::string padded(const std::string &text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

CLI::App *addTargetsCommand(CLI::App &app, TargetsOptions &o) {
    CLI::App *targets = app.add_subcommand(
        "targets", "List the PIL targets, what each needs and what of it is installed");
    addWhenChosen(*targets, [targets, &o] {
        targets->add_option("--plugin-dir", o.pluginDir,
                            "Directory searched first for the targets' programs (also "
                            "$QSIM_PLUGIN_DIR)");
    });
    targets->footer("Example:\n  qsim targets\n  qsim run --mode pil --target cortex-m4f");
    return targets;
}

int targetsCommand(const TargetsOptions &opts) {
    const std::vector<std::string> dirs = searchDirs(opts.pluginDir);
    std::set<std::string> missing;
    // The processor column as wide as its longest entry, and one blank after it.
    size_t processorWidth = std::string("PROCESSOR").size();
    for (const TargetInfo &t : xil::targetTable())
        processorWidth = std::max(processorWidth, processor(t).size());
    processorWidth += 2;
    std::cout << padded("TARGET", 12) << padded("KIND", 12) << padded("PROCESSOR", processorWidth)
              << padded("TOOLCHAIN", 34) << padded("EMULATOR", 28) << "PROGRAM\n";
    for (const TargetInfo &t : xil::targetTable()) {
        std::string toolchain = "-", emulator = "-";
        if (t.kind != TargetKind::Native) {
            const bool compiler = xil::findOnPath(t.compilerPrefix + "gcc").has_value();
            const bool library = crossLibraryInstalled(t);
            toolchain = t.compilerPrefix + "gcc: ";
            if (compiler && library) {
                toolchain += "ok";
            } else {
                toolchain += "missing";
                if (!compiler) missing.insert(t.compilerPackage);
                if (!library) missing.insert(t.libraryPackage);
            }
            const bool emu = xil::findOnPath(t.emulator).has_value();
            emulator = t.emulator + ": " + (emu ? "ok" : "missing");
            if (!emu) missing.insert(t.emulatorPackage);
        }
        const auto program = findTargetProgram(t, dirs);
        std::cout << padded(t.name, 12) << padded(xil::targetKindName(t.kind), 12)
                  << padded(processor(t), processorWidth) << padded(toolchain, 34)
                  << padded(emulator, 28) << (program ? *program : std::string("not built"))
                  << "\n";
    }
    if (missing.empty()) {
        std::cout << "Every target's toolchain and emulator is installed.\n";
    } else {
        std::string list;
        for (const std::string &p : missing) list += " " + p;
        std::cout << "Missing Debian packages:" << list
                  << "\nscripts/install-deps.sh installs them (sudo apt-get install" << list
                  << "); the host build then cross-builds the targets.\n";
    }
    return kExitSuccess;
}

}  // namespace qsim::tool
