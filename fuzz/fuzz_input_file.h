/* A fuzz input as a file, for harnesses whose code under test reads by path: one private
 * folder per process (fuzz_private_folder.h), removed at exit, and one file in it that each
 * input overwrites. */
#ifndef QUILLET_FUZZ_FUZZ_INPUT_FILE_H
#define QUILLET_FUZZ_FUZZ_INPUT_FILE_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "fuzz_private_folder.h"

namespace fuzzing {

class InputFile {
public:
    explicit InputFile(const std::string &name) {
        folder_ = makePrivateFolder("quillet-fuzz");
        path_ = folder_ + "/" + name;
    }
    ~InputFile() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // The file's path after it was given exactly these bytes.
    const std::string &hold(const uint8_t *data, size_t size) {
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FUZZ_CHECK(fd >= 0, "cannot create %s", path_.c_str());
        size_t done = 0;
        while (done < size) {
            const ssize_t n = write(fd, data + done, size - done);
            FUZZ_CHECK(n > 0, "cannot write %s", path_.c_str());
            done += static_cast<size_t>(n);
        }
        close(fd);
        return path_;
    }
    const std::string &folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
};

}  // namespace fuzzing

#endif
