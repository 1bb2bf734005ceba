#include "kvlist/listing_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/host_file.h"

namespace {

// New data goes out, and old contents are copied, in blocks of this size.
constexpr std::size_t IO_BLOCK = 1 << 20;

// New files left beside `target` by runs that were killed (".NAME.kvnew-PID-N"
// whose process is gone) are removed, found in the reading of the directory
// already made where there is one.
void remove_leftovers(const std::string& target, const listing_place* place) {
    std::string dir = host_dir_of(target);
    std::string prefix(1, '.');
    prefix.append(target, target.rfind('/') + 1, std::string::npos);
    prefix.append(".kvnew-");
    std::vector<std::string> gone;
    auto check = [&](std::string_view name) {
        if (name.substr(0, prefix.size()) != prefix) return;
        std::string rest(name.substr(prefix.size()));
        char* end = nullptr;
        long pid = std::strtol(rest.c_str(), &end, 10);
        if (end == rest.c_str() || *end != '-' || pid <= 0 || pid == ::getpid()) return;
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) gone.emplace_back(name);
    };
    if (place && dir == (place->dir.host.empty() ? "." : place->dir.host)) {
        if (place->listed)
            place->listed->for_each_name(check);
        else
            for (const std::string& n : place->new_files) check(n);
    } else {
        host_io().list_entries(dir.c_str(), [&](const char* name, unsigned char) { check(name); });
    }
    for (const std::string& n : gone) host_io().unlink(host_join(dir, n).c_str());
}

}  // namespace

bool listing_writer::start(const std::string& host, int existing, const struct stat* st, std::size_t align,
                           const listing_place* place) {
    old_fd_ = existing;
    old_size_ = existing >= 0 ? st->st_size : 0;
    off_t frag = align > 1 ? old_size_ % static_cast<off_t>(align) : 0;
    keep_ = old_size_ - frag;
    target_ = host;
    struct stat link {};
    // A symbolic link stays a link: the file it names is the one written.
    if (existing >= 0 && host_io().fstatat(AT_FDCWD, host.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(host.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    remove_leftovers(target_, place);
    if (open_beside(st)) return copy_old();
    if (existing < 0) return false;  // the directory takes no file at all
    // In place: a fragment is cut now and put back on failure.
    in_place_ = true;
    fragment_.resize(static_cast<std::size_t>(frag));
    if (frag && host_io().pread_full(old_fd_, fragment_.data(), fragment_.size(), keep_) != frag) return false;
    write_at_ = keep_;
    started_ = true;
    return true;
}

int listing_writer::last_byte() const {
    if (old_size_ == 0) return -1;
    unsigned char c = 0;
    if (host_io().pread_full(old_fd_, &c, 1, old_size_ - 1) != 1) return -2;
    return c;
}

bool listing_writer::add(const void* data, std::size_t n) {
    pending_.append(static_cast<const char*>(data), n);
    return pending_.size() < IO_BLOCK || flush();
}

bool listing_writer::commit(bool& durable) {
    durable = false;
    if (!flush()) return false;
    int fd = in_place_ ? old_fd_ : new_fd_.get();
    if (host_io().fsync(fd) != 0) return false;
    if (in_place_) {
        durable = true;
        return true;
    }
    if (new_fd_.close() != 0) return false;
    if (host_io().rename(temp_.c_str(), target_.c_str()) != 0) return false;
    temp_.clear();
    io_fd dir(host_io().open(host_dir_of(target_).c_str(), O_RDONLY | O_DIRECTORY));
    durable = dir && host_io().fsync(dir.get()) == 0;
    return true;
}

bool listing_writer::abandon() {
    if (!in_place_) {
        new_fd_.reset();
        if (!temp_.empty()) host_io().unlink(temp_.c_str());
        temp_.clear();
        return true;
    }
    if (!started_) return true;
    if (host_io().ftruncate(old_fd_, keep_) != 0) return false;
    if (!fragment_.empty() && host_io().pwrite_all(old_fd_, fragment_.data(), fragment_.size(), keep_) != 0)
        return false;
    return host_io().fsync(old_fd_) == 0;
}

listing_writer::~listing_writer() {
    if (!temp_.empty()) abandon();
}

// A new file beside the target that the BBS would take for the old one (same
// owner, group, mode and file system, and the old one has a single link); false
// when there can be none, and then nothing is left behind.
bool listing_writer::open_beside(const struct stat* st) {
    if (st && (!S_ISREG(st->st_mode) || st->st_nlink != 1)) return false;
    std::string dir = host_dir_of(target_);
    std::string base = target_.substr(target_.rfind('/') + 1);
    static unsigned counter = 0;
    for (int tries = 0; tries < 100 && !new_fd_; ++tries) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".kvnew-%ld-%u", static_cast<long>(::getpid()), counter++);
        temp_ = host_join(dir, "." + base + suffix);
        new_fd_.reset(host_io().open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
        if (!new_fd_ && errno != EEXIST) break;
    }
    if (!new_fd_) {
        temp_.clear();
        return false;
    }
    mode_t mode;
    if (st) {
        mode = st->st_mode & 07777;
        if (::fchown(new_fd_.get(), st->st_uid, st->st_gid) != 0) {
            // Only root may give a file away; checked below.
        }
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    struct stat now {};
    bool same = host_io().fchmod(new_fd_.get(), mode) == 0 && host_io().fstat(new_fd_.get(), &now) == 0 &&
                (now.st_mode & 07777) == mode &&
                (!st || (now.st_uid == st->st_uid && now.st_gid == st->st_gid && now.st_dev == st->st_dev));
    if (!same) {
        abandon();
        return false;
    }
    return true;
}

// The new file starts with the old contents (whole records only).
bool listing_writer::copy_old() {
    started_ = true;
    std::vector<char> buf(keep_ > 0 ? std::min<std::size_t>(IO_BLOCK, static_cast<std::size_t>(keep_)) : 0);
    for (off_t at = 0; at < keep_;) {
        std::size_t want = static_cast<std::size_t>(std::min<off_t>(keep_ - at, static_cast<off_t>(buf.size())));
        ssize_t got = host_io().pread_full(old_fd_, buf.data(), want, at);
        if (got != static_cast<ssize_t>(want)) {
            if (got >= 0) errno = EIO;  // the file shrank while it was read
            return false;
        }
        if (host_io().pwrite_all(new_fd_.get(), buf.data(), want, at) != 0) return false;
        at += static_cast<off_t>(want);
    }
    write_at_ = keep_;
    return true;
}

bool listing_writer::flush() {
    if (pending_.empty()) return true;
    int fd = in_place_ ? old_fd_ : new_fd_.get();
    if (host_io().pwrite_all(fd, pending_.data(), pending_.size(), write_at_) != 0) return false;
    write_at_ += static_cast<off_t>(pending_.size());
    pending_.clear();
    return true;
}
