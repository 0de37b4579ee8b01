/* Version and build provenance. */
#include "version_info.h"

#include "build_commit.h"
#include "build_flags.h"

namespace qsim::tool {

// Gathers the version, commit, compiler and flag constants of the build into one record and
// formats it as text. The record is filled on the first call and shared by reference afterwards,
// so versionText and other callers see the same values.
const VersionInfo &versionInfo() {
    static const VersionInfo info = [] {
        VersionInfo v;
        v.version = QSIM_BUILD_VERSION;
        v.commit = QSIM_BUILD_COMMIT;
        v.buildType = QSIM_BUILD_TYPE;
        v.compiler = QSIM_BUILD_COMPILER;
        v.cFlags = QSIM_BUILD_C_FLAGS;
        // versionText prints these pairs in the order given here.
        v.deliverableFlags = {{"math library", QSIM_BUILD_FLAGS_MATH},
                              {"Orrery model code", QSIM_BUILD_FLAGS_ORRERY},
                              {"Quillet_msf model code", QSIM_BUILD_FLAGS_QUILLET_MSF},
                              {"Quillet model code", QSIM_BUILD_FLAGS_QUILLET}};
        return v;
    }();
    return info;
}

std::string versionText() {
    const VersionInfo &v = versionInfo();
    std::string text = "qsim " + v.version + " (commit " + v.commit + ", " + v.buildType +
                       " build)\ncompiler: " + v.compiler + "\nC flags: " + v.cFlags + "\n";
    for (const auto &[name, flags] : v.deliverableFlags) {
        // An empty flag string stands for a part that was not built.
        text += name + ": " + (flags.empty() ? "(not built)" : flags) + "\n";
    }
    return text;
}

}  // namespace qsim::tool
