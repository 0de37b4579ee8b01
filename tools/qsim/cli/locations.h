/* Where qsim finds the plug-ins, the Quillet program and the host-side transport library:
 * --plugin-dir, then $QSIM_PLUGIN_DIR, then beside the qsim executable, then ../lib/quillet
 * from there (an installed tree). $QSIM_XIL_EXECUTABLE and $QSIM_TRANSPORT_LIBRARY name the
 * program and the library directly. */
#ifndef QUILLET_TOOLS_QSIM_LOCATIONS_H
#define QUILLET_TOOLS_QSIM_LOCATIONS_H

#include <optional>
#include <string>
#include <vector>

namespace qsim::tool {

std::string executablePath();  // the running qsim itself ("" when unknown)
std::string executableDir();   // the directory of the running qsim

// The directories searched, in order (pluginDir first when given).
std::vector<std::string> searchDirs(const std::string &pluginDir);

// The first existing file of that name in the search directories.
std::optional<std::string> findFile(const std::string &name, const std::vector<std::string> &dirs);

// The native Quillet program ($QSIM_XIL_EXECUTABLE, else the search) and the host-side
// transport library ($QSIM_TRANSPORT_LIBRARY, else the search); nullopt when not found.
std::optional<std::string> findNativeXilProgram(const std::vector<std::string> &dirs);
std::optional<std::string> findTransportLibrary(const std::vector<std::string> &dirs);

// Checks the folders named by --plugin-dir (pluginDir, may be empty) and $QSIM_PLUGIN_DIR
// before anything is loaded from them: one that is not a folder is an error (its text);
// every searched folder that other users may write into gets a warning, since anything
// planted there would be loaded into qsim.
std::optional<std::string> checkPluginDirs(const std::string &pluginDir);

// "a, b, c" for error messages.
std::string joined(const std::vector<std::string> &dirs);

}  // namespace qsim::tool

#endif
