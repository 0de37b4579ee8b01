// The folder that takes the files a XIL application writes on the host (file items), and the
// record of every file written there. The folder is the one the user chose or, without a
// choice, a fresh private one made beneath the run's output folder when the first file is
// opened; it is opened once and never looked up by name again.
#ifndef QUILLET_HOST_XIL_TARGET_FILES_H
#define QUILLET_HOST_XIL_TARGET_FILES_H

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/expected.h"
#include "host/xil/unique_fd.h"
#include "host/xil/xil_config.h"
#include "host/xil/xil_error.h"

namespace qsim::xil {

class TargetFileFolder {
public:
    explicit TargetFileFolder(const XilConfig &config);
    TargetFileFolder(const TargetFileFolder &) = delete;
    TargetFileFolder &operator=(const TargetFileFolder &) = delete;

    // Opens the application's relative path for writing beneath the folder (see
    // openFileBeneath) and records it; answers the descriptor, which the caller owns.
    Expected<int, XilError> open(const std::string &path);

private:
    std::optional<XilError> openFolder();

    std::mutex mutex_;
    std::string chosen_;  // the user's folder, or empty
    std::string parent_;  // where a fresh folder is made without a choice
    std::string folder_;  // the folder in use, once opened
    UniqueFd folderFd_;
};

// takeTargetFilesWritten (xil_host.h) hands out the record.

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_TARGET_FILES_H
