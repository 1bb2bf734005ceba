/*
 * Carries out the file layer's system calls on the host and adds what the bare calls leave open:
 * retries after a signal, complete transfers, and results that fit any length. Most members pass
 * straight through. The whole-buffer helpers share one loop, which calls the virtual read and
 * write members, so a replacement object sees each partial step. Callers reach the object in use
 * through a single pointer, which starts at the built-in one.
 */
#include "platform/file_io.h"
#include "platform/host_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

int file_io::open(const char* path, int flags, mode_t mode) {
    int fd;
    do fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}
// A single attempt, like the three calls below: short counts and EINTR reach the caller. The
// helpers built on move_all deal with both.
ssize_t file_io::read(int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); }
ssize_t file_io::pread(int fd, void* buf, std::size_t n, off_t off) { return ::pread(fd, buf, n, off); }
ssize_t file_io::write(int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); }
ssize_t file_io::pwrite(int fd, const void* buf, std::size_t n, off_t off) { return ::pwrite(fd, buf, n, off); }
off_t file_io::lseek(int fd, off_t off, int whence) { return ::lseek(fd, off, whence); }
int file_io::fsync(int fd) { return ::fsync(fd); }
int file_io::fdatasync(int fd) { return ::fdatasync(fd); }
int file_io::ftruncate(int fd, off_t len) { return ::ftruncate(fd, len); }
// Not repeated on EINTR: Linux has already freed the descriptor by then, and a second close could
// hit one just given to another thread.
int file_io::close(int fd) { return ::close(fd); }
int file_io::rename(const char* from, const char* to) { return ::rename(from, to); }
int file_io::unlink(const char* path) { return ::unlink(path); }
int file_io::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }

int file_io::create_unnamed(const char* path, mode_t mode) {
#ifdef O_TMPFILE
    // Naming it later goes through /proc; without it the file could never get a name.
    if (::access("/proc/self/fd", X_OK) != 0) {
        // The same errno a file system without unnamed files gives, so callers have one case to
        // handle.
        errno = EOPNOTSUPP;
        return -1;
    }
    const std::string dir = directory_of(path);
    int fd;
    // O_TMPFILE takes a directory and needs write access. O_EXCL must stay out of the flags, since
    // it would forbid giving the file a name later.
    do fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
#else
    (void)path, (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int file_io::link_unnamed(int fd, const char* path) {
    // Through the descriptor where the kernel allows it, else through its /proc name.
    if (::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
    // The name is taken, and the second way would fail alike. Other errors, such as lacking the
    // privilege AT_EMPTY_PATH may need, go on to /proc.
    if (errno == EEXIST) return -1;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the call would try to link
    // that entry instead of the open file.
    return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}
int file_io::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int file_io::stat(const char* path, struct stat* st) { return ::stat(path, st); }
int file_io::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int file_io::fstatat(int dirfd, const char* name, struct stat* st, int flags) {
    return ::fstatat(dirfd, name, st, flags);
}

int file_io::lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int file_io::fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
int file_io::fcntl_lock(int fd, int cmd, struct flock* fl) {
    int r;
    do r = ::fcntl(fd, cmd, fl);
    while (r != 0 && errno == EINTR);
    return r;
}
int file_io::dup2(int from, int to) {
    // dup3 refuses equal descriptors with EINVAL, so here only the close-on-exec flag is set.
    if (from == to) return ::fcntl(to, F_SETFD, FD_CLOEXEC) == 0 ? to : -1;
    int r;
    do r = ::dup3(from, to, O_CLOEXEC);
    while (r < 0 && errno == EINTR);
    return r;
}
int file_io::sync_file_range(int fd, off_t off, off_t n, unsigned flags) {
#ifdef SYNC_FILE_RANGE_WRITE
    return ::sync_file_range(fd, off, n, flags);
#else
    (void)fd, (void)off, (void)n, (void)flags;
    return 0;
#endif
}

bool file_io::readlink(const char* path, std::string& target) {
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink(path, buf.data(), buf.size());
        if (n < 0) return false;
        // readlink cuts a long target silently and adds no terminator. A full buffer is therefore
        // taken as cut: 255 bytes in 256 are accepted, 256 are read again with room for 512.
        if (static_cast<std::size_t>(n) < buf.size()) {
            target.assign(buf.data(), static_cast<std::size_t>(n));
            return true;
        }
        buf.resize(buf.size() * 2);  // may have been cut: try with more room
    }
}

bool file_io::realpath(const char* path, std::string& real) {
    // With a null buffer realpath allocates the result itself, which is why it is freed here once
    // copied.
    char* r = ::realpath(path, nullptr);
    if (!r) return false;
    real = r;
    std::free(r);
    return true;
}

mode_t file_io::umask_value() {
    // The mask can only be read by setting it: put it straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Signal 0 delivers nothing and only checks the target; EPERM means the process exists but may not
// be signalled by us.
bool file_io::process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool file_io::list_names(const char* dir, std::vector<std::string>& names) {
    // Collected apart so that `names` keeps its old contents when the listing fails halfway.
    std::vector<std::string> found;
    if (!file_io::list_entries(dir, [&found](const char* name, unsigned char) { found.emplace_back(name); }))
        return false;
    names = std::move(found);
    return true;
}

bool file_io::list_entries(const char* dir, const std::function<void(const char* name, unsigned char type)>& each) {
    DIR* d = ::opendir(dir);
    if (!d) return false;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        // Skips exactly "." and ".."; other names that begin with a dot are passed on.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        each(n, e->d_type);
    }
    // Kept because closedir may change errno.
    int err = errno;
    ::closedir(d);
    if (err) {
        errno = err;
        return false;
    }
    return true;
}

namespace {

// Repeats a read or a write (`step(done)` moves the bytes from `done` on) until
// `n` bytes are moved; EINTR is retried. A step that moves nothing ends a read
// (the end of the file) and fails a write. The bytes moved, or -1 on error.
template <typename Step>
ssize_t move_all(std::size_t n, bool writing, Step step) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t k = step(done);
        if (k < 0) {
            if (errno == EINTR) continue;
            // Bytes moved by earlier steps are not reported, so after a failed write part of the
            // data may already be in the file.
            return -1;
        }
        if (k == 0) {
            if (!writing) break;
            // A write that moves nothing sets no errno; without one the caller would report a
            // stale reason, and trying again might never end.
            errno = EIO;
            return -1;
        }
        done += static_cast<std::size_t>(k);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

int file_io::write_all(int fd, const void* buf, std::size_t n) {
    const char* p = static_cast<const char*>(buf);
    return move_all(n, true, [&](std::size_t done) { return write(fd, p + done, n - done); }) < 0 ? -1 : 0;
}

int file_io::pwrite_all(int fd, const void* buf, std::size_t n, off_t off) {
    const char* p = static_cast<const char*>(buf);
    // The offset advances with the bytes moved: for 100 bytes at 512, a first step of 60 is
    // followed by 40 at 572.
    const ssize_t moved = move_all(
        n, true, [&](std::size_t done) { return pwrite(fd, p + done, n - done, off + static_cast<off_t>(done)); });
    return moved < 0 ? -1 : 0;
}

ssize_t file_io::read_full(int fd, void* buf, std::size_t n) {
    char* p = static_cast<char*>(buf);
    // A result below n means the file ended there, not that the read was merely short.
    return move_all(n, false, [&](std::size_t done) { return read(fd, p + done, n - done); });
}

ssize_t file_io::pread_full(int fd, void* buf, std::size_t n, off_t off) {
    char* p = static_cast<char*>(buf);
    // Positioned reads leave the descriptor's file offset alone, so threads can share one
    // descriptor.
    return move_all(n, false,
                    [&](std::size_t done) { return pread(fd, p + done, n - done, off + static_cast<off_t>(done)); });
}

namespace {
file_io real_io;
// Not owned and not locked: an installed object must outlive its use, and must not be swapped
// while other threads make calls.
file_io* current_io = &real_io;
}  // namespace

file_io& host_io() { return *current_io; }
void set_host_io(file_io* io) { current_io = io ? io : &real_io; }
