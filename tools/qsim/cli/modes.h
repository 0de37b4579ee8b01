/* The modes qsim runs the model in, each described once: the one place a new mode is added. */
#ifndef QUILLET_TOOLS_QSIM_MODES_H
#define QUILLET_TOOLS_QSIM_MODES_H

#include <string>
#include <string_view>
#include <vector>

namespace qsim::tool {

// The commands and option sets that take a mode (a mode's `uses`, or-ed).
enum ModeUse : unsigned {
    kRunMode = 1u << 0,            // qsim run --mode
    kVerifyMode = 1u << 1,         // qsim verify compares it with the direct call
    kSweepMode = 1u << 2,          // qsim sweep --modes
    kSweepDefault = 1u << 3,       // swept by a sampled sweep without --modes
    kExhaustiveDefault = 1u << 4,  // swept by --exhaustive without --modes
    kListedMode = 1u << 5,         // offered by the shell completion of --modes
};

struct Mode {
    const char *name;       // as --mode and --modes take it
    const char *plugin;     // the plug-in file is <plugin>.so; empty: the FMU --fmu names
    const char *blockPath;  // the block's full path in the root model
    const char *rootModel;  // the root model's name; empty: the host's default
    const char *about;      // what runs, for the help of --mode
    bool xil;               // talks to a Quillet process through the XIL host services
    bool onTarget;          // that process is the build of the PIL target --target names
    bool fromFile;          // the code is the file --fmu names, not a plug-in of qsim's
    unsigned uses;          // the ModeUse flags of the commands that take it
};

// Every mode, in the order help texts and default sets list them.
const std::vector<Mode> &allModes();

// The mode called name, or nullptr.
const Mode *findMode(std::string_view name);

// The names of the modes that have the use, in table order.
std::vector<std::string> modeNames(ModeUse use);

// The names of the modes whose flag (&Mode::xil, &Mode::onTarget, &Mode::fromFile) is set.
std::vector<std::string> modeNames(bool Mode::*flag);

// Whether the mode called name talks to a Quillet process (sil, pil); false for an unknown name.
bool isXilMode(std::string_view name);

// Whether the mode called name runs on a PIL target (pil); false for an unknown name.
bool isTargetMode(std::string_view name);

// Whether the mode called name runs the file --fmu names (fmu); false for an unknown name.
bool isFileMode(std::string_view name);

// The --mode help: each mode qsim run takes with what it runs.
std::string modeHelp();

}  // namespace qsim::tool

#endif
