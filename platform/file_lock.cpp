/*
 * Takes advisory locks on byte ranges of open files, polling for a limited time when another
 * holder is in the way. Each attempt prefers locks tied to the open file description and falls
 * back to classic per-process ones once the kernel has refused the first kind. A wait object is
 * told when waiting begins and ends, and is asked before each pause whether to go on. The
 * resulting lock object remembers range and kind so that it can undo exactly what was taken, or
 * else holds the error.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"
#include "platform/process.h"

namespace {

// 0 means no override, so a limit of zero can only come from the environment variable.
unsigned limit_override_ms = 0;
constexpr unsigned poll_ms = 50;

// Offsets count from the start of the file; a length of 0 covers everything from the offset to the
// end, however far the file grows.
struct flock make_flock(short type, off_t offset, off_t length) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0;  // must be 0 for open-file-description locks
    return fl;
}

#ifdef F_OFD_SETLK
// Whether the host took an open-file-description lock; remembered once it refused.
bool ofd_usable = true;
#endif

// One attempt without waiting: 0 locked, 1 held elsewhere, -1 error (errno).
int try_lock(int fd, short type, off_t offset, off_t length, bool& ofd) {
    struct flock fl = make_flock(type, offset, length);
#ifdef F_OFD_SETLK
    if (ofd_usable) {
        // Such a lock belongs to the open file, so closing another descriptor of the same file
        // does not drop it, as it would a classic lock.
        if (host_io().fcntl_lock(fd, F_OFD_SETLK, &fl) == 0) {
            ofd = true;
            return 0;
        }
        if (errno == EAGAIN || errno == EACCES) return 1;
        if (errno != EINVAL) return -1;
        ofd_usable = false;  // an old kernel: classic locks from here on
        fl = make_flock(type, offset, length);
    }
#endif
    ofd = false;
    if (host_io().fcntl_lock(fd, F_SETLK, &fl) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return 1;
    return -1;
}

void nap(unsigned ms) {
    struct timespec ts {
        static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
    };
    // nanosleep stores the time left in ts, so a signal does not shorten or restart the pause.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

}  // namespace

void stderr_lock_wait::begin(const std::string& name) {
    std::string line = lock_wait_message(name) + "\n";
    ssize_t w = ::write(2, line.data(), line.size());
    (void)w;
}

void interruptible_lock_wait::begin(const std::string& name) {
    // Counted before the message goes out, so an interrupt that arrives during the output still
    // ends the wait.
    seen_ = interrupts_caught();
    stderr_lock_wait::begin(name);
}

bool interruptible_lock_wait::keep_waiting() {
    if (interrupts_caught() != seen_) interrupted_ = true;
    return !interrupted_;
}

std::string lock_wait_message(const std::string& name) { return "Waiting for " + name + " held by another program"; }

unsigned lock_wait_limit_ms() {
    if (limit_override_ms) return limit_override_ms;
    if (const char* v = std::getenv("KORVANE_LOCK_WAIT"); v && *v) {
        char* end = nullptr;
        unsigned long s = std::strtoul(v, &end, 10);
        // The whole text must convert, and to no more than 600 seconds: "10" gives 10000 ms, while
        // "10x" and "601" fall through to the default. "0" means giving up without a pause.
        if (end && !*end && s <= 600) return static_cast<unsigned>(s * 1000);
    }
    return 5000;
}

void set_lock_wait_limit_ms(unsigned ms) { limit_override_ms = ms; }

file_lock::file_lock(file_lock&& o) noexcept
    : fd_(o.fd_), ofd_(o.ofd_), offset_(o.offset_), length_(o.length_), error_(o.error_), gave_up_(o.gave_up_) {
    // The lock itself stays in place; clearing the source's descriptor leaves it nothing to
    // release.
    o.fd_ = -1;
}

file_lock& file_lock::operator=(file_lock&& o) noexcept {
    if (this != &o) {
        // The lock held so far is given up first, or its range would stay locked with nobody left
        // to release it.
        release();
        fd_ = o.fd_;
        ofd_ = o.ofd_;
        offset_ = o.offset_;
        length_ = o.length_;
        error_ = o.error_;
        gave_up_ = o.gave_up_;
        o.fd_ = -1;
    }
    return *this;
}

void file_lock::release() {
    if (fd_ < 0) return;
    // Unlocking may change errno, and a caller may be releasing on the way out of a failure it
    // still has to report.
    const int saved = errno;
    struct flock fl = make_flock(F_UNLCK, offset_, length_);
#ifdef F_OFD_SETLK
    // Must match the kind that was taken: the two kinds have different owners, so unlocking with
    // the other would leave the range locked.
    if (ofd_) {
        host_io().fcntl_lock(fd_, F_OFD_SETLK, &fl);
    } else
#endif
    {
        host_io().fcntl_lock(fd_, F_SETLK, &fl);
    }
    fd_ = -1;
    errno = saved;
}

file_lock lock_range(int fd, off_t offset, off_t length, const std::string& name, lock_wait& wait) {
    // A write lock needs a descriptor open for writing.
    return lock_range_of_kind(fd, F_WRLCK, offset, length, name, wait);
}

file_lock lock_range_of_kind(int fd, short type, off_t offset, off_t length, const std::string& name, lock_wait& wait) {
    file_lock lock;
    bool ofd = false;
    int r = try_lock(fd, type, offset, length, ofd);
    if (r == 1) {
        // Held by another program: wait a little, polling, and say so.
        wait.begin(name);
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::milliseconds(lock_wait_limit_ms());
        while (r == 1) {
            // Checked before each pause, on a clock that time changes do not affect. With the
            // default of 5000 ms and pauses of 50 ms this makes roughly 100 attempts.
            if (!wait.keep_waiting() || std::chrono::steady_clock::now() - start >= limit) {
                lock.gave_up_ = true;
                break;
            }
            nap(poll_ms);
            r = try_lock(fd, type, offset, length, ofd);
        }
        wait.end();
    }
    if (r == 0) {
        lock.fd_ = fd;
        lock.ofd_ = ofd;
        lock.offset_ = offset;
        lock.length_ = length;
        return lock;
    }
    // r is still 1 only after giving up.
    lock.error_ = r == 1 ? EWOULDBLOCK : errno;
    return lock;
}

bool range_locked_elsewhere(int fd, off_t offset, off_t length) {
    // Asks about a write lock because that conflicts with read locks too; the kernel sets the type
    // to F_UNLCK when nothing stands in the way.
    struct flock fl = make_flock(F_WRLCK, offset, length);
#ifdef F_OFD_SETLK
    if (ofd_usable && host_io().fcntl_lock(fd, F_OFD_GETLK, &fl) == 0) return fl.l_type != F_UNLCK;
    fl = make_flock(F_WRLCK, offset, length);
#endif
    // A query that fails counts as not locked. The classic query does not report locks held by
    // this process itself.
    if (host_io().fcntl_lock(fd, F_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}
