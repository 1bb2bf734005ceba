// The narrow I/O interface: every system call the file layer makes on files,
// directories and names goes through `file_io`, so tests can make any one of
// them fail (tests/support/fault_io.h).
//
// Every member returns what the system call returns (-1 with errno set on
// failure); write_all/pwrite_all loop over short writes and EINTR and return 0
// or -1; read_full/pread_full read until n bytes or the end of the file.
//
// Calls may come from several threads at once (the board checks read the
// user list in parts): an implementation keeps its own state safe.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class file_io {
public:
    virtual ~file_io() = default;
    // Opened close-on-exec; EINTR is retried.
    virtual int open(const char* path, int flags, mode_t mode = 0666);
    virtual ssize_t read(int fd, void* buf, std::size_t n);
    virtual ssize_t pread(int fd, void* buf, std::size_t n, off_t off);
    virtual ssize_t write(int fd, const void* buf, std::size_t n);
    virtual ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t off);
    virtual off_t lseek(int fd, off_t off, int whence);
    virtual int fsync(int fd);
    virtual int fdatasync(int fd);
    // Starts write-back of a range without waiting (0 when the host has no such call).
    virtual int sync_file_range(int fd, off_t off, off_t n, unsigned flags);
    virtual int ftruncate(int fd, off_t len);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    // A new file with no name yet, in the directory of `path`, that is to
    // become `path`: a kill before link_unnamed leaves nothing behind.
    // -1 with errno where the host or its file system has no such files.
    virtual int create_unnamed(const char* path, mode_t mode);
    // Gives a file from create_unnamed the name `path` (which must be free).
    virtual int link_unnamed(int fd, const char* path);
    virtual int unlink(const char* path);
    virtual int mkdir(const char* path, mode_t mode);
    virtual int fstat(int fd, struct stat* st);
    virtual int stat(const char* path, struct stat* st);
    virtual int lstat(const char* path, struct stat* st);
    // stat of a name inside an open directory (the cheap way to date many files of one directory).
    virtual int fstatat(int dirfd, const char* name, struct stat* st, int flags);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t uid, gid_t gid);
    // fcntl's lock commands (F_SETLK, F_GETLK, F_OFD_SETLK, F_OFD_GETLK) on `fl`.
    virtual int fcntl_lock(int fd, int cmd, struct flock* fl);
    // Makes `to` a descriptor of what `from` is, closed on exec; returns `to`.
    virtual int dup2(int from, int to);
    // The target of a symbolic link; false with errno on failure.
    virtual bool readlink(const char* path, std::string& target);
    // The canonical absolute path (links and "." / ".." resolved); false with errno on failure.
    virtual bool realpath(const char* path, std::string& real);
    // The process's file creation mask, read without changing it.
    virtual mode_t umask_value();
    // Names in a directory (no "." and ".."); false with errno on failure.
    virtual bool list_names(const char* dir, std::vector<std::string>& names);
    // Every entry of a directory (no "." and ".."), read once, with the type the
    // file system reports (a DT_ value; DT_UNKNOWN where it reports none).
    // False with errno on failure.
    virtual bool list_entries(const char* dir, const std::function<void(const char* name, unsigned char type)>& each);
    // Whether a process with this id still runs (for temporary files left by one that does not).
    virtual bool process_exists(pid_t pid);

    int write_all(int fd, const void* buf, std::size_t n);
    int pwrite_all(int fd, const void* buf, std::size_t n, off_t off);
    ssize_t read_full(int fd, void* buf, std::size_t n);
    ssize_t pread_full(int fd, void* buf, std::size_t n, off_t off);
};

// The interface in use; tests install their own and put the default back.
file_io& host_io();
void set_host_io(file_io* io);  // nullptr restores the real one

// A descriptor closed through host_io() when it goes out of scope.
class io_fd {
public:
    io_fd() = default;
    explicit io_fd(int fd) : fd_(fd) {}
    io_fd(const io_fd&) = delete;
    io_fd& operator=(const io_fd&) = delete;
    io_fd(io_fd&& o) noexcept : fd_(o.release()) {}
    io_fd& operator=(io_fd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~io_fd() { reset(); }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) host_io().close(fd_);
        fd_ = fd;
    }
    // Closes now and returns close's result (a failed close can mean lost data).
    int close() {
        int fd = release();
        return fd >= 0 ? host_io().close(fd) : 0;
    }

private:
    int fd_ = -1;
};
