/* qsim targets. */
#include "targets_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "deferred_options.h"
#include "exit_status.h"
#include "host/xil/pil_targets.h"
#include "locations.h"
#include "pil_setup.h"
#include "stack_use_run.h"

namespace qsim::tool {
namespace {

using xil::TargetInfo;
using xil::TargetKind;

// Describes where a target's program executes: Native is this very machine, LinuxUser is named by
// its target name, and bare metal, the case left over, shows its machine and compiler flags.
std::string processor(const TargetInfo &t) {
    if (t.kind == TargetKind::Native) return "this machine";
    if (t.kind == TargetKind::LinuxUser) return t.name + " Linux, static";
    return t.machine + " " + t.flags;
}

// The stack's figures of each bare-metal target whose firmware is built and whose emulator is
// installed, by one short run of each; the others' stacks are their operating system's.
struct StackColumns {
    // Both vectors run parallel to xil::targetTable(), one text per table row, so the caller can
    // index them with its own row number.
    std::vector<std::string> size, deepest;
    std::vector<std::string> failures;  // "target: why" for the runs that gave no figure
};

// Works in two passes: the first picks the rows that can be measured, the second writes the
// results of one joint measureStackUse call back into those rows.
StackColumns stackColumns(const std::vector<std::string> &dirs, const std::string &pluginDir) {
    const auto &table = xil::targetTable();
    StackColumns columns;
    // The dash is what Native and LinuxUser rows keep, since the loop below skips them.
    columns.size.assign(table.size(), "-");
    columns.deepest.assign(table.size(), "-");
    std::vector<std::string> measured;
    // rows[k] is the table row of measured[k]. If the measurable targets sit in rows 2 and 4, rows
    // is {2, 4} and results[1] belongs to row 4. Both vectors must grow together.
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const TargetInfo &t = table[i];
        if (t.kind != TargetKind::BareMetal) continue;
        // A target that lacks its program or its emulator is left out of the run, so it reads "not
        // measured" and adds no entry to failures.
        if (!findTargetProgram(t, dirs) || !xil::findOnPath(t.emulator)) {
            columns.deepest[i] = "not measured";
            continue;
        }
        measured.push_back(t.name);
        rows.push_back(i);
    }
    const auto results = measureStackUse(measured, pluginDir);
    for (std::size_t k = 0; k < results.size(); ++k) {
        // Relies on measureStackUse answering in the order of its input; otherwise the figures
        // would land on other boards' rows.
        const std::size_t i = rows[k];
        if (!results[k].ok()) {
            // The size column keeps its dash here, and the reason goes to failures, because it
            // would not fit the table.
            columns.deepest[i] = "failed";
            columns.failures.push_back(measured[k] + ": " + results[k].error());
            continue;
        }
        columns.size[i] = std::to_string(results[k].value().size) + " B";
        columns.deepest[i] = std::to_string(results[k].value().deepest) + " B";
    }
    return columns;
}

// Left-aligns text in a column. A text as long as the column or longer is not cut but gets one
// blank, so neighbouring columns never run together: "abc" in width 5 gets two blanks, in width 3
// one.
std::string padded(const std::string &text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

CLI::App *addTargetsCommand(CLI::App &app, TargetsOptions &o) {
    CLI::App *targets = app.add_subcommand(
        "targets", "List the PIL targets, what each needs and what of it is installed");
    // The option is bound to o by reference and filled in during parsing, so o must outlive the
    // parse.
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
    // A set, so a package needed by several targets is named once, and the list comes out sorted.
    std::set<std::string> missing;
    // The processor column as wide as its longest entry, and one blank after it.
    size_t processorWidth = std::string("PROCESSOR").size();
    for (const TargetInfo &t : xil::targetTable())
        processorWidth = std::max(processorWidth, processor(t).size());
    processorWidth += 2;
    // The measuring runs finish before the first line of the table is printed, so the command is
    // silent for as long as they take.
    const StackColumns stack = stackColumns(dirs, opts.pluginDir);
    std::cout << padded("TARGET", 12) << padded("KIND", 12) << padded("PROCESSOR", processorWidth)
              << padded("TOOLCHAIN", 34) << padded("EMULATOR", 28) << padded("STACK", 9)
              << padded("STACK USED", 14) << "PROGRAM\n";
    for (std::size_t row = 0; row < xil::targetTable().size(); ++row) {
        const TargetInfo &t = xil::targetTable()[row];
        std::string toolchain = "-", emulator = "-";
        // Native needs neither a cross compiler nor an emulator, so both columns keep their dash.
        if (t.kind != TargetKind::Native) {
            const bool compiler = xil::findOnPath(t.compilerPrefix + "gcc").has_value();
            const bool library = crossLibraryInstalled(t);
            toolchain = t.compilerPrefix + "gcc: ";
            if (compiler && library) {
                toolchain += "ok";
            } else {
                toolchain += "missing";
                // The column says only "missing", while the compiler and the library are recorded
                // separately, so the closing list names just the package that is absent.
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
                  << padded(emulator, 28) << padded(stack.size[row], 9)
                  << padded(stack.deepest[row], 14)
                  << (program ? *program : std::string("not built")) << "\n";
    }
    std::cout << "STACK USED: the program stack's high-water mark on each board, measured now by "
                 "one PIL run of "
              << kStackRunStopTime << " s (the boards' firmware paints its stack at reset).\n";
    for (const std::string &failure : stack.failures)
        std::cout << "The stack measurement failed on " << failure << "\n";
    // Only tools count here: a target whose program is not built, or whose measurement failed,
    // adds nothing to missing.
    if (missing.empty()) {
        std::cout << "Every target's toolchain and emulator is installed.\n";
    } else {
        std::string list;
        // Each name brings its own leading blank, which is why both uses of list below follow
        // their text without one.
        for (const std::string &p : missing) list += " " + p;
        std::cout << "Missing Debian packages:" << list
                  << "\nscripts/install-deps.sh installs them (sudo apt-get install" << list
                  << "); the host build then cross-builds the targets.\n";
    }
    return kExitSuccess;
}

}  // namespace qsim::tool
