/*
 * Wraps file_io so that calls are logged and chosen ones made to fail. The overrides, umask_value
 * aside, first ask trip, or trip_fd when they have only a descriptor; on yes they return their
 * failure result, and except in close the real call is skipped. One count and one set of filters
 * serve every kind of call. fd_paths_ ties descriptors to paths: open and create_unnamed fill it,
 * dup2 copies an entry and close removes one.
 */
#include "fault_io.h"

#include <cerrno>
#include <mutex>

const char* io_call_name(io_call c) {
    // Indexed by the enumerator's value, so the names stand in the order of io_call. A new
    // enumerator needs its name at the same position here, or the names after it shift.
    static const char* const names[] = {
        "any",    "open",           "read",         "pread",           "write",      "pwrite",
        "lseek",  "fsync",          "fdatasync",    "sync_file_range", "ftruncate",  "close",
        "rename", "create_unnamed", "link_unnamed", "unlink",          "fstat",      "stat",
        "lstat",  "fstatat",        "fchmod",       "fchown",          "readlink",   "realpath",
        "umask",  "list_names",     "list_entries", "process_exists",  "fcntl_lock", "dup2"};
    return names[static_cast<int>(c)];
}

// Arming restarts the count, so nth counts from here and not from earlier calls. The only_on and
// only_kinds filters stay in force.
void fault_io::fail_nth(io_call kind, int nth, int err, bool sticky) {
    kind_ = kind;
    nth_ = nth;
    err_ = err;
    sticky_ = sticky;
    fired_ = false;
    calls_ = 0;
}

void fault_io::clear() {
    // An nth of 0 disarms: trip still logs, but returns before it counts.
    fail_nth(io_call::any, 0);
    only_on_.clear();
    only_kinds_.clear();
}

std::vector<std::string> fault_io::call_names(const std::string& part) const {
    std::lock_guard hold(mutex_);
    std::vector<std::string> out;
    for (const logged_call& c : log_)
        if (part.empty() || c.path.find(part) != std::string::npos) out.push_back(io_call_name(c.call));
    return out;
}

bool fault_io::trip(io_call kind, const std::string& path, int fd) {
    std::lock_guard hold(mutex_);
    // Logged ahead of the tests below, so the log also holds calls that do not count.
    log_.push_back({kind, path, fd, false});
    if (nth_ == 0 || (kind_ != io_call::any && kind_ != kind)) return false;
    if (!only_on_.empty() && path.find(only_on_) == std::string::npos) return false;
    // This list applies on top of kind_: with write armed and only fsync listed, no call passes
    // both tests.
    if (!only_kinds_.empty() && std::find(only_kinds_.begin(), only_kinds_.end(), kind) == only_kinds_.end())
        return false;
    ++calls_;
    // With nth_ 2, the first counted call passes and the second fails. The third passes too,
    // unless sticky_ is set: 3 > 2 then fails it.
    if (calls_ == nth_ || (sticky_ && calls_ > nth_)) {
        fired_ = true;
        log_.back().failed = true;
        errno = err_;
        return true;
    }
    return false;
}

// Finds the descriptor's path and calls trip with the lock held; trip locks again, which is why
// the mutex must be recursive. A descriptor not in the map gets an empty path, so it cannot match
// a non-empty only_on_ text.
bool fault_io::trip_fd(io_call kind, int fd) {
    std::lock_guard hold(mutex_);
    auto it = fd_paths_.find(fd);
    return trip(kind, it == fd_paths_.end() ? std::string() : it->second, fd);
}

int fault_io::open(const char* path, int flags, mode_t mode) {
    if (trip(io_call::open, path)) return -1;
    int fd = file_io::open(path, flags, mode);
    std::lock_guard hold(mutex_);
    // Assignment replaces a path left from an earlier use of the same descriptor number.
    if (fd >= 0) fd_paths_[fd] = path;
    return fd;
}
ssize_t fault_io::read(int fd, void* buf, std::size_t n) {
    return trip_fd(io_call::read, fd) ? -1 : file_io::read(fd, buf, n);
}
ssize_t fault_io::pread(int fd, void* buf, std::size_t n, off_t off) {
    return trip_fd(io_call::pread, fd) ? -1 : file_io::pread(fd, buf, n, off);
}
ssize_t fault_io::write(int fd, const void* buf, std::size_t n) {
    return trip_fd(io_call::write, fd) ? -1 : file_io::write(fd, buf, n);
}
ssize_t fault_io::pwrite(int fd, const void* buf, std::size_t n, off_t off) {
    return trip_fd(io_call::pwrite, fd) ? -1 : file_io::pwrite(fd, buf, n, off);
}
off_t fault_io::lseek(int fd, off_t off, int whence) {
    return trip_fd(io_call::lseek, fd) ? -1 : file_io::lseek(fd, off, whence);
}
int fault_io::fsync(int fd) { return trip_fd(io_call::fsync, fd) ? -1 : file_io::fsync(fd); }
int fault_io::fdatasync(int fd) { return trip_fd(io_call::fdatasync, fd) ? -1 : file_io::fdatasync(fd); }
int fault_io::sync_file_range(int fd, off_t off, off_t n, unsigned flags) {
    return trip_fd(io_call::sync_file_range, fd) ? -1 : file_io::sync_file_range(fd, off, n, flags);
}
int fault_io::ftruncate(int fd, off_t len) {
    return trip_fd(io_call::ftruncate, fd) ? -1 : file_io::ftruncate(fd, len);
}
int fault_io::close(int fd) {
    // Asked before the erase, since trip_fd needs the path to log and filter by.
    bool fail = trip_fd(io_call::close, fd);
    {
        std::lock_guard hold(mutex_);
        // Erased before the real close: once the number is free, another thread's open may get it,
        // and a late erase would drop the new path.
        fd_paths_.erase(fd);
    }
    // A failed close still releases the descriptor, as on Linux.
    if (fail) {
        // The real close may overwrite errno, and the caller must see the injected error.
        int e = errno;
        file_io::close(fd);
        errno = e;
        return -1;
    }
    return file_io::close(fd);
}
int fault_io::rename(const char* from, const char* to) {
    // Both names go into one string, so only_on matches a rename by its source or its target.
    return trip(io_call::rename, std::string(from) + " -> " + to) ? -1 : file_io::rename(from, to);
}
// Calls on an unnamed file go by the path it is to become.
int fault_io::create_unnamed(const char* path, mode_t mode) {
    if (trip(io_call::create_unnamed, path)) return -1;
    int fd = file_io::create_unnamed(path, mode);
    std::lock_guard hold(mutex_);
    if (fd >= 0) fd_paths_[fd] = path;
    return fd;
}
int fault_io::link_unnamed(int fd, const char* path) {
    return trip_fd(io_call::link_unnamed, fd) ? -1 : file_io::link_unnamed(fd, path);
}
int fault_io::unlink(const char* path) { return trip(io_call::unlink, path) ? -1 : file_io::unlink(path); }
int fault_io::fstat(int fd, struct stat* st) { return trip_fd(io_call::fstat, fd) ? -1 : file_io::fstat(fd, st); }
int fault_io::stat(const char* path, struct stat* st) {
    return trip(io_call::stat, path) ? -1 : file_io::stat(path, st);
}
int fault_io::lstat(const char* path, struct stat* st) {
    return trip(io_call::lstat, path) ? -1 : file_io::lstat(path, st);
}
int fault_io::fstatat(int dirfd, const char* name, struct stat* st, int flags) {
    std::string path;
    {
        std::lock_guard hold(mutex_);
        auto it = fd_paths_.find(dirfd);
        // With dirfd opened on /d and the name x this gives /d/x; with an unknown descriptor, just
        // x.
        path = (it == fd_paths_.end() ? std::string() : it->second + "/") + name;
    }
    return trip(io_call::fstatat, path, dirfd) ? -1 : file_io::fstatat(dirfd, name, st, flags);
}
int fault_io::fchmod(int fd, mode_t mode) { return trip_fd(io_call::fchmod, fd) ? -1 : file_io::fchmod(fd, mode); }
int fault_io::fchown(int fd, uid_t uid, gid_t gid) {
    return trip_fd(io_call::fchown, fd) ? -1 : file_io::fchown(fd, uid, gid);
}
int fault_io::fcntl_lock(int fd, int cmd, struct flock* fl) {
    return trip_fd(io_call::fcntl_lock, fd) ? -1 : file_io::fcntl_lock(fd, cmd, fl);
}
int fault_io::dup2(int from, int to) {
    // The fault is matched on the path recorded for `to` before the call, not on that of `from`.
    if (trip_fd(io_call::dup2, to)) return -1;
    const int r = file_io::dup2(from, to);
    if (r >= 0) {
        std::lock_guard hold(mutex_);
        // `to` now names what `from` was opened on.
        auto it = fd_paths_.find(from);
        if (it != fd_paths_.end()) fd_paths_[to] = it->second;
    }
    return r;
}
bool fault_io::readlink(const char* path, std::string& target) {
    return trip(io_call::readlink, path) ? false : file_io::readlink(path, target);
}
bool fault_io::realpath(const char* path, std::string& real) {
    return trip(io_call::realpath, path) ? false : file_io::realpath(path, real);
}
mode_t fault_io::umask_value() {
    // Reading the mask cannot fail: logged, never counted.
    std::lock_guard hold(mutex_);
    log_.push_back({io_call::umask, "", -1, false});
    return file_io::umask_value();
}
bool fault_io::list_names(const char* dir, std::vector<std::string>& names) {
    return trip(io_call::list_names, dir) ? false : file_io::list_names(dir, names);
}
// On an injected failure `each` is not called at all.
bool fault_io::list_entries(const char* dir, const std::function<void(const char* name, unsigned char type)>& each) {
    return trip(io_call::list_entries, dir) ? false : file_io::list_entries(dir, each);
}
bool fault_io::process_exists(pid_t pid) {
    // A failed check says "still running": nothing is removed on a doubt.
    if (trip(io_call::process_exists, "")) return true;
    return file_io::process_exists(pid);
}
