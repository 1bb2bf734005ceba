// A file descriptor that closes itself (through the file layer, so a test's
// fault injector sees the close too). Early returns need no hand-written close.
#pragma once

#include <utility>

#include "platform/host_file.h"

class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    ~unique_fd() { reset(); }
    unique_fd(unique_fd&& o) noexcept : fd_(o.release()) {}
    unique_fd& operator=(unique_fd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) host_io().close(fd_);
        fd_ = fd;
    }
    // Closes now, for callers that must see the result (a close can report a
    // failed write); 0 or -1 with errno.
    int close() { return fd_ < 0 ? 0 : host_io().close(release()); }

private:
    int fd_ = -1;
};
