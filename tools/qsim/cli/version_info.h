/* What this qsim is: version, commit, compiler and the flags the plug-ins and Quillet were built
 * with, for `qsim --version` and the provenance of reports. */
#ifndef QUILLET_TOOLS_QSIM_VERSION_INFO_H
#define QUILLET_TOOLS_QSIM_VERSION_INFO_H

#include <string>
#include <utility>
#include <vector>

namespace qsim::tool {

struct VersionInfo {
    std::string version;    // the project version, "0.1"
    std::string commit;     // the source commit ("unknown" outside a checkout), "+modified" if so
    std::string buildType;  // the CMake build type
    std::string compiler;   // C and C++ compiler with their versions
    std::string cFlags;     // the C flags of the build type
    // Compile options of the math library and of each deliverable's copy of the model code
    // (Quillet_ssf has none: in SIL the model runs in Quillet).
    std::vector<std::pair<std::string, std::string>> deliverableFlags;
};

const VersionInfo &versionInfo();

// The text `qsim --version` prints.
std::string versionText();

}  // namespace qsim::tool

#endif
