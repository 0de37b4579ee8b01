// The folder a command writes its results into.
#ifndef QUILLET_TOOLS_ANALYSIS_OUTPUT_DIR_H
#define QUILLET_TOOLS_ANALYSIS_OUTPUT_DIR_H

#include <filesystem>
#include <string>

#include "host/expected.h"

namespace qsim::analysis {

// requested, created with its parents if missing (files in it are replaced); or, when requested
// is empty, a new folder "qsim-<command>-YYYYMMDD-HHMMSS" in the working directory (with "-2",
// "-3", ... appended if that exists already). The folder, or why it cannot be made.
Expected<std::filesystem::path, std::string> makeOutputDir(const std::string &requested,
                                                           const std::string &command);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_OUTPUT_DIR_H
