/* The table of qsim's modes. */
#include "modes.h"

namespace qsim::tool {

// Holds the table of modes and answers questions about it. The lookups walk this one table in
// order, so a new row reaches the name lists, the flag tests and the help text without further
// code here. The is...Mode tests go through findMode and turn its nullptr for an unknown name into
// false.
const std::vector<Mode> &allModes() {
    constexpr unsigned kEveryCommand = kRunMode | kVerifyMode | kSweepMode | kListedMode;
    // Built on the first call and kept until the program ends, so the pointers findMode hands out
    // stay valid.
    static const std::vector<Mode> modes = {
        {"normal", "Orrery", "Quillet/Block Builder", "Quillet", "Orrery", false, false, false,
         kEveryCommand | kSweepDefault | kExhaustiveDefault},
        {"modelref", "Quillet_msf", "qsim_root/Model", "qsim_root", "Quillet_msf", false, false,
         false, kEveryCommand | kSweepDefault | kExhaustiveDefault},
        {"sil", "Quillet_ssf", "qsim_root/TmpSFcnForModelReference_Quillet", "qsim_root",
         "Quillet_ssf", true, false, false, kEveryCommand | kSweepDefault},
        // The same SIL block; its hooks start the target's build under the target's emulator.
        {"pil", "Quillet_ssf", "qsim_root/TmpSFcnForModelReference_Quillet", "qsim_root",
         "Quillet_ssf against the target's build under its emulator", true, true, false,
         kRunMode | kSweepMode | kListedMode},
        // verify and sweep take it when --fmu names the unit.
        {"fmu", "", "qsim_root/fmu", "", "the FMU --fmu names", false, false, true,
         kRunMode | kSweepMode},
    };
    return modes;
}

const Mode *findMode(std::string_view name) {
    for (const Mode &mode : allModes()) {
        // The string_view on the left makes this a comparison of text, not of addresses.
        if (name == mode.name) return &mode;
    }
    return nullptr;
}

std::vector<std::string> modeNames(ModeUse use) {
    std::vector<std::string> names;
    for (const Mode &mode : allModes()) {
        // One common bit is enough, so a use with several bits set would select modes that have
        // just one of them.
        if (mode.uses & use) names.emplace_back(mode.name);
    }
    return names;
}

std::vector<std::string> modeNames(bool Mode::*flag) {
    std::vector<std::string> names;
    for (const Mode &mode : allModes()) {
        if (mode.*flag) names.emplace_back(mode.name);
    }
    return names;
}

bool isXilMode(std::string_view name) {
    const Mode *mode = findMode(name);
    return mode && mode->xil;
}

bool isTargetMode(std::string_view name) {
    const Mode *mode = findMode(name);
    return mode && mode->onTarget;
}

bool isFileMode(std::string_view name) {
    const Mode *mode = findMode(name);
    return mode && mode->fromFile;
}

std::string modeHelp() {
    // The modes are gathered first because the wording needs to know which is last: with five
    // taken, i = 4 gets " or " and i = 1 to 3 get a comma.
    std::vector<const Mode *> taken;
    for (const Mode &mode : allModes()) {
        if (mode.uses & kRunMode) taken.push_back(&mode);
    }
    std::string help;
    for (size_t i = 0; i < taken.size(); ++i) {
        if (i > 0) help += i + 1 == taken.size() ? " or " : ", ";
        help += std::string(taken[i]->name) + " (" + taken[i]->about + ")";
    }
    return help;
}

}  // namespace qsim::tool
