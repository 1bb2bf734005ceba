// A file_io that can make any call fail, and logs every call, for failure-path tests:
//   fault_io f; f.fail_nth(io_call::write, 2, ENOSPC); set_host_io(&f); ... set_host_io(nullptr);
// Counting with io_call::any fails the Nth call of whatever kind (countdown
// over a whole operation: N = 1, 2, ... until it succeeds). With only_on(),
// just the calls on a file whose path contains the given text count (calls on
// a descriptor go by the path it was opened with).
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_io.h"

enum class io_call {
    any,
    open,
    read,
    pread,
    write,
    pwrite,
    lseek,
    fsync,
    fdatasync,
    sync_file_range,
    ftruncate,
    close,
    rename,
    create_unnamed,
    link_unnamed,
    unlink,
    fstat,
    stat,
    lstat,
    fstatat,
    fchmod,
    fchown,
    readlink,
    realpath,
    umask,
    list_names,
    list_entries,
    process_exists,
    fcntl_lock,
    dup2
};
const char* io_call_name(io_call c);

struct logged_call {
    io_call call;
    std::string path;  // the path, or the one the descriptor was opened with ("" when unknown)
    int fd = -1;
    bool failed = false;  // made to fail here
};

class fault_io : public file_io {
public:
    // Fails the nth call (1-based) of `kind` with `err`; with `sticky`, every later one too.
    void fail_nth(io_call kind, int nth, int err = EIO, bool sticky = false);
    // Only calls on paths containing `part` count (and fail); "" for every call.
    void only_on(std::string part) { only_on_ = std::move(part); }
    // With io_call::any, only calls of these kinds count (and fail); {} for every kind.
    void only_kinds(std::vector<io_call> kinds) { only_kinds_ = std::move(kinds); }
    void clear();  // no more faults; counts restart (the log stays)
    bool fired() const { return fired_; }
    int calls() const { return calls_; }  // calls of the armed kind so far
    // Every call made, in order.
    const std::vector<logged_call>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    // The log as "open", "write", ... names, optionally only the calls on paths containing `part`.
    std::vector<std::string> call_names(const std::string& part = "") const;

    int open(const char* path, int flags, mode_t mode = 0666) override;
    ssize_t read(int fd, void* buf, std::size_t n) override;
    ssize_t pread(int fd, void* buf, std::size_t n, off_t off) override;
    ssize_t write(int fd, const void* buf, std::size_t n) override;
    ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t off) override;
    off_t lseek(int fd, off_t off, int whence) override;
    int fsync(int fd) override;
    int fdatasync(int fd) override;
    int sync_file_range(int fd, off_t off, off_t n, unsigned flags) override;
    int ftruncate(int fd, off_t len) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int create_unnamed(const char* path, mode_t mode) override;
    int link_unnamed(int fd, const char* path) override;
    int unlink(const char* path) override;
    int fstat(int fd, struct stat* st) override;
    int stat(const char* path, struct stat* st) override;
    int lstat(const char* path, struct stat* st) override;
    int fstatat(int dirfd, const char* name, struct stat* st, int flags) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t uid, gid_t gid) override;
    int fcntl_lock(int fd, int cmd, struct flock* fl) override;
    int dup2(int from, int to) override;
    bool readlink(const char* path, std::string& target) override;
    bool realpath(const char* path, std::string& real) override;
    mode_t umask_value() override;
    bool list_names(const char* dir, std::vector<std::string>& names) override;
    bool list_entries(const char* dir, const std::function<void(const char* name, unsigned char type)>& each) override;
    bool process_exists(pid_t pid) override;

private:
    // Logs the call; true (errno set) when it is to fail.
    bool trip(io_call kind, const std::string& path, int fd = -1);
    bool trip_fd(io_call kind, int fd);
    // Calls come from the checks' threads too: the log and the counts are kept under it.
    mutable std::recursive_mutex mutex_;
    io_call kind_ = io_call::any;
    int nth_ = 0;  // 0 = disarmed
    int err_ = EIO;
    bool sticky_ = false;
    bool fired_ = false;
    int calls_ = 0;
    std::string only_on_;
    std::vector<io_call> only_kinds_;
    std::map<int, std::string> fd_paths_;
    std::vector<logged_call> log_;
};

// Installs a file_io for one scope.
struct io_guard {
    explicit io_guard(file_io* io) { set_host_io(io); }
    ~io_guard() { set_host_io(nullptr); }
    io_guard(const io_guard&) = delete;
    io_guard& operator=(const io_guard&) = delete;
};
