// A file descriptor with one owner, closed when the owner ends or replaces it.
#ifndef QUILLET_HOST_XIL_UNIQUE_FD_H
#define QUILLET_HOST_XIL_UNIQUE_FD_H

#include <unistd.h>

#include <utility>

namespace qsim::xil {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return fd_; }
    // Hands the descriptor to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held (if any) and holds fd instead.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_UNIQUE_FD_H
