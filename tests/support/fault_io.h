// A file_io double that makes one chosen call fail, for failure-path tests:
//   fault_io f; f.fail_nth(io_call::write, 2, ENOSPC); set_host_io(&f); ... set_host_io(nullptr);
// Counting with io_call::any fails the Nth call of whatever kind (countdown
// over a whole operation: N = 1, 2, ... until it succeeds).
#pragma once

#include "platform/host_file.h"

enum class io_call { any, open, read, write, pwrite, lseek, fsync, fdatasync, ftruncate, close, rename, unlink, fchmod };

class fault_io : public file_io {
public:
    // Fails the nth call (1-based) of `kind` with `err`; with `sticky`, every later one too.
    void fail_nth(io_call kind, int nth, int err = EIO, bool sticky = false);
    void clear();           // no more faults; counts restart
    bool fired() const { return fired_; }
    int calls() const { return calls_; }  // calls of the armed kind so far

    int open(const char* path, int flags, mode_t mode = 0666) override;
    ssize_t read(int fd, void* buf, std::size_t n) override;
    ssize_t write(int fd, const void* buf, std::size_t n) override;
    ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t off) override;
    off_t lseek(int fd, off_t off, int whence) override;
    int fsync(int fd) override;
    int fdatasync(int fd) override;
    int ftruncate(int fd, off_t len) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int fchmod(int fd, mode_t mode) override;

private:
    bool trip(io_call kind);
    io_call kind_ = io_call::any;
    int nth_ = 0;  // 0 = disarmed
    int err_ = EIO;
    bool sticky_ = false;
    bool fired_ = false;
    int calls_ = 0;
};
