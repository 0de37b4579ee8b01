/* qsim targets: the processors the XIL application is built for, what each one needs (cross
 * toolchain, C library, emulator, with their Debian packages), what of it is installed here and
 * whether this build has the target's program. */
#ifndef QUILLET_TOOLS_QSIM_TARGETS_COMMAND_H
#define QUILLET_TOOLS_QSIM_TARGETS_COMMAND_H

#include <string>

namespace CLI {
class App;
}

namespace qsim::tool {

struct TargetsOptions {
    std::string pluginDir;  // searched first for the targets' programs
};

CLI::App *addTargetsCommand(CLI::App &app, TargetsOptions &opts);
// Always 0: a missing toolchain is information, not a failure.
int targetsCommand(const TargetsOptions &opts);

}  // namespace qsim::tool

#endif
