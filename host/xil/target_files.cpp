/*
 * Opens files for writing beneath one folder held as a descriptor, and notes each opened path in a
 * process-wide list. The first open() settles the folder through openFolder(), and later calls
 * reuse its descriptor. mutex_ guards one object's folder, while gWrittenMutex guards the list
 * that the objects share.
 */
#include "host/xil/target_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/xil/message_catalog.h"
#include "host/xil/open_beneath.h"
#include "host/xil/xil_host.h"

namespace qsim::xil {
namespace {

constexpr const char *kFreshFolderPattern = "target-files-XXXXXX";

std::mutex gWrittenMutex;
std::vector<std::string> gWritten;

}  // namespace

TargetFileFolder::TargetFileFolder(const XilConfig &config)
    : chosen_(config.targetFilesDir),
      parent_(config.targetFilesParent.empty() ? "." : config.targetFilesParent) {}

std::optional<XilError> TargetFileFolder::openFolder() {
    std::string folder = chosen_;
    if (folder.empty()) {
        // mkdtemp makes it private (0700) and new: nobody else has put anything in it.
        std::string pattern = (std::filesystem::path(parent_) / kFreshFolderPattern).string();
        // mkdtemp replaces the six X's in place, so pattern then holds the real name.
        if (mkdtemp(pattern.data()) == nullptr)
            return XilError{ids::kTargetFolderUnusable,
                            {pattern, "mkdtemp(): " + std::string(std::strerror(errno))}};
        folder = pattern;
    }
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return XilError{ids::kTargetFolderUnusable, {folder, std::string(std::strerror(errno))}};
    // The absolute form serves only messages and the record; if it cannot be computed, the name as
    // given stands in.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(folder, ec);
    folder_ = ec ? folder : absolute.lexically_normal().string();
    // Set last: after a failure the descriptor stays negative, so the next open() tries again.
    folderFd_.reset(fd);
    return std::nullopt;
}

Expected<int, XilError> TargetFileFolder::open(const std::string &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folderFd_.get() < 0)
        if (auto error = openFolder()) return *error;
    auto opened = openFileBeneath(folderFd_.get(), path);
    if (!opened.ok()) return XilError{ids::kTargetFileRefused, {path, folder_, opened.error()}};
    {
        std::lock_guard<std::mutex> written(gWrittenMutex);
        gWritten.push_back((std::filesystem::path(folder_) / path).string());
    }
    return opened.value();
}

std::vector<std::string> takeTargetFilesWritten() {
    std::lock_guard<std::mutex> lock(gWrittenMutex);
    std::vector<std::string> taken;
    // The swap empties the record, so a second call returns only later files.
    taken.swap(gWritten);
    return taken;
}

}  // namespace qsim::xil
