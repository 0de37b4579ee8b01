// A small disk that fills up: a tmpfs mounted on a folder in a mount namespace of this test
// process alone, so that it vanishes with the process and no other process sees it. Mounting
// needs CAP_SYS_ADMIN; error() says why it could not. Unmounted when the object goes, so that
// the folder can be removed.
#ifndef QUILLET_TESTS_SUPPORT_SMALL_DISK_H
#define QUILLET_TESTS_SUPPORT_SMALL_DISK_H

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace qsim::testing {

class SmallDisk {
public:
    // Mounts a tmpfs of size (a mount option value such as "128k") on folder, made if missing.
    SmallDisk(const std::filesystem::path &folder, const std::string &size) : folder_(folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        const std::string options = "size=" + size;
        if (unshare(CLONE_NEWNS) != 0)
            error_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            error_ = std::string("making / private: ") + std::strerror(errno);
        else if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            error_ = "mounting a tmpfs on " + folder_.string() + ": " + std::strerror(errno);
    }
    ~SmallDisk() {
        if (!error_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    const std::optional<std::string> &error() const { return error_; }
    // Writes the file name on the disk until the disk is full.
    void fill(const std::string &name) const {
        std::ofstream filler(folder_ / name, std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }

private:
    std::filesystem::path folder_;
    std::optional<std::string> error_;
};

}  // namespace qsim::testing

#endif  // QUILLET_TESTS_SUPPORT_SMALL_DISK_H
