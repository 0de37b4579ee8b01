/* qsim export-fmu: Quillet as an FMU (a zip), from the trees the build stages beside qsim. */
#ifndef QUILLET_TOOLS_QSIM_FMU_EXPORT_H
#define QUILLET_TOOLS_QSIM_FMU_EXPORT_H

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qsim::tool {

struct ExportFmuOptions {
    int fmi = 3;
    std::string output = "Quillet.fmu";
    std::vector<std::string> platforms;  // host, aarch64 (FMI 3.0); empty = host
};

CLI::App *addExportFmuCommand(CLI::App &app, ExportFmuOptions &opts);
// 0 written; 1 it could not be written; 2 a usage error or a missing piece of the build.
int exportFmuCommand(const ExportFmuOptions &opts);

}  // namespace qsim::tool

#endif
