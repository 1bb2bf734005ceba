#include "fault_io.h"

#include <cerrno>

void fault_io::fail_nth(io_call kind, int nth, int err, bool sticky) {
    kind_ = kind;
    nth_ = nth;
    err_ = err;
    sticky_ = sticky;
    fired_ = false;
    calls_ = 0;
}

void fault_io::clear() { fail_nth(io_call::any, 0); }

bool fault_io::trip(io_call kind) {
    if (nth_ == 0 || (kind_ != io_call::any && kind_ != kind)) return false;
    ++calls_;
    if (calls_ == nth_ || (sticky_ && calls_ > nth_)) {
        fired_ = true;
        errno = err_;
        return true;
    }
    return false;
}

int fault_io::open(const char* path, int flags, mode_t mode) {
    return trip(io_call::open) ? -1 : file_io::open(path, flags, mode);
}
ssize_t fault_io::read(int fd, void* buf, std::size_t n) {
    return trip(io_call::read) ? -1 : file_io::read(fd, buf, n);
}
ssize_t fault_io::write(int fd, const void* buf, std::size_t n) {
    return trip(io_call::write) ? -1 : file_io::write(fd, buf, n);
}
ssize_t fault_io::pwrite(int fd, const void* buf, std::size_t n, off_t off) {
    return trip(io_call::pwrite) ? -1 : file_io::pwrite(fd, buf, n, off);
}
off_t fault_io::lseek(int fd, off_t off, int whence) {
    return trip(io_call::lseek) ? -1 : file_io::lseek(fd, off, whence);
}
int fault_io::fsync(int fd) { return trip(io_call::fsync) ? -1 : file_io::fsync(fd); }
int fault_io::fdatasync(int fd) { return trip(io_call::fdatasync) ? -1 : file_io::fdatasync(fd); }
int fault_io::ftruncate(int fd, off_t len) { return trip(io_call::ftruncate) ? -1 : file_io::ftruncate(fd, len); }
int fault_io::close(int fd) {
    // A failed close still releases the descriptor, as on Linux.
    if (trip(io_call::close)) {
        int e = errno;
        file_io::close(fd);
        errno = e;
        return -1;
    }
    return file_io::close(fd);
}
int fault_io::rename(const char* from, const char* to) {
    return trip(io_call::rename) ? -1 : file_io::rename(from, to);
}
int fault_io::unlink(const char* path) { return trip(io_call::unlink) ? -1 : file_io::unlink(path); }
int fault_io::fchmod(int fd, mode_t mode) { return trip(io_call::fchmod) ? -1 : file_io::fchmod(fd, mode); }
