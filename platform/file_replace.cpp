#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/bbs_path.h"
#include "platform/host_path.h"
#include "platform/new_files.h"

namespace {

// The file a replacement writes: the end of any chain of symbolic links.
struct target_file {
    std::string path, dir, base;
    bool exists = false;
    struct stat st {};
};

// Step 1.
bool find_target(const std::string& host_path, target_file& t, file_error& error) {
    file_io& io = host_io();
    std::string p = host_path;
    for (int depth = 0;; ++depth) {
        struct stat st {};
        if (io.lstat(p.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                error = file_error_now(p, "stat");
                return false;
            }
            break;  // a new file (or a link to one not there yet)
        }
        if (!S_ISLNK(st.st_mode)) break;
        std::string link;
        if (depth == 40) {
            error = file_error{host_path, "follow link", ELOOP};
            return false;
        }
        if (!io.readlink(p.c_str(), link)) {
            error = file_error_now(p, "follow link");
            return false;
        }
        p = link.empty() || link[0] == '/' ? link : path_in(directory_part_of(p), link);
    }
    t.path = p;
    t.dir = directory_part_of(p);
    t.base = base_name_of(p);
    t.exists = io.stat(p.c_str(), &t.st) == 0;
    if (!t.exists && errno != ENOENT) {
        error = file_error_now(p, "stat");
        return false;
    }
    if (t.exists && !S_ISREG(t.st.st_mode)) {
        error = file_error{p, "replace (not a regular file)", EINVAL};
        return false;
    }
    return true;
}

// ".NAME.kvnew-PID-N" (and ".NAME.kvdel-PID-N" of earlier versions): the pid, or 0 when `name` is not one.
pid_t leftover_pid(const std::string& name, const std::string& base) {
    for (const char* kind : {".kvnew-", ".kvdel-"}) {
        std::string prefix = "." + base + kind;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        long pid = 0;
        std::size_t i = prefix.size();
        for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) pid = pid * 10 + (name[i] - '0');
        if (i == prefix.size() || i >= name.size() || name[i] != '-' || i + 1 == name.size()) return 0;
        for (++i; i < name.size(); ++i)
            if (name[i] < '0' || name[i] > '9') return 0;
        return static_cast<pid_t>(pid);
    }
    return 0;
}

// Step 2: temporary files of this target whose process no longer runs (killed during a save).
void remove_leftovers(const target_file& t, const replace_options& o) {
    file_io& io = host_io();
    auto dir_name = [](const std::string& d) { return d.empty() ? std::string(".") : d; };
    std::vector<std::string> read;
    std::span<const std::string> names = o.listed_names;
    if (!o.listed_dir || dir_name(*o.listed_dir) != dir_name(t.dir)) {
        if (!io.list_names(dir_name(t.dir).c_str(), read)) return;  // not listable: nothing to tidy
        names = read;
    }
    const pid_t self = ::getpid();
    for (const std::string& n : names) {
        pid_t pid = leftover_pid(n, t.base);
        if (pid > 0 && pid != self && !io.process_exists(pid)) io.unlink(path_in(t.dir, n).c_str());
    }
}

// The pid of any target's temporary file ".NAME.kvnew-PID-N", or 0.
pid_t any_leftover_pid(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return 0;
    for (const char* kind : {".kvnew-", ".kvdel-"}) {
        const std::size_t at = name.rfind(kind);
        if (at == std::string::npos || at == 0) continue;
        const pid_t pid = leftover_pid(name, name.substr(1, at - 1));
        if (pid > 0) return pid;
    }
    return 0;
}

unsigned temp_counter = 0;

// A hidden name beside the target no BBS pattern looks for, new to this process.
std::string temp_name(const target_file& t) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".kvnew-%ld-%u", static_cast<long>(::getpid()), temp_counter++);
    return path_in(t.dir, "." + t.base + suffix);
}

// A new file beside the target under a temporary name.
int create_beside(const target_file& t, std::string& temp) {
    file_io& io = host_io();
    for (int tries = 0; tries < 100; ++tries) {
        temp = temp_name(t);
        int fd = io.open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Names a file made by create_unnamed, once it is whole, for the rename;
// `temp` is set only when the name was taken.
bool name_unnamed(const target_file& t, int fd, std::string& temp) {
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = temp_name(t);
        if (host_io().link_unnamed(fd, name.c_str()) == 0) {
            temp = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Gives the new file the target's owner, group and mode; false when it cannot
// have all three (then renaming would change the file the BBS sees).
bool same_identity(int fd, const target_file& t) {
    file_io& io = host_io();
    struct stat now {};
    if (io.fstat(fd, &now) != 0 || now.st_dev != t.st.st_dev) return false;
    if (now.st_uid != t.st.st_uid || now.st_gid != t.st.st_gid) {
        // Root may give the file away; anyone may give it a group they are in.
        if (io.fchown(fd, t.st.st_uid, t.st.st_gid) != 0) return false;
    }
    // After the owner: a change of owner clears the set-id bits. A file system
    // without modes refuses even a change to the mode the file has: none is asked for then.
    if (io.fstat(fd, &now) != 0) return false;
    if ((now.st_mode & 07777) != (t.st.st_mode & 07777) && io.fchmod(fd, t.st.st_mode & 07777) != 0) return false;
    if (io.fstat(fd, &now) != 0) return false;
    return now.st_uid == t.st.st_uid && now.st_gid == t.st.st_gid && (now.st_mode & 07777) == (t.st.st_mode & 07777);
}

void flush_directory(const target_file& t, file_error& error) {
    file_io& io = host_io();
    io_fd dir(io.open(t.dir.empty() ? "." : t.dir.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dir.ok()) {
        error = file_error_now(t.path, "open directory");
        return;
    }
    if (io.fsync(dir.get()) != 0) error = file_error_now(t.path, "flush directory");
}

enum class attempt { done, failed, not_possible };

constexpr std::size_t IO_BLOCK = 1 << 20;

// The old bytes an in-place rewrite overwrites, kept to put back: the file
// from `from` on. Ranges of the target are read from here, never from the
// file being rewritten.
struct kept_old {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t from = 0;
    std::string_view bytes;
};

// Writes the new contents in blocks at increasing offsets of one file.
// Ranges of other files are read through a window, so many short ranges
// close together (packed entries) cost one read per block.
class block_writer final : public content_sink {
public:
    block_writer(int fd, off_t at, const kept_old* old) : fd_(fd), at_(at), old_(old) { out_.reserve(IO_BLOCK); }

    bool put(std::string_view bytes) override { return noted(put_bytes(bytes)); }
    bool copy(int from_fd, off_t offset, std::size_t length) override {
        return noted(copy_bytes(from_fd, offset, length));
    }
    // Whether a put or copy failed (else a failing producer gave up of itself).
    bool failed() const { return failed_; }

    bool flush() {
        step_ = "write";
        if (out_.empty()) return true;
        if (!write_now(out_)) return false;
        out_.clear();
        return true;
    }

    off_t end() const { return at_ + static_cast<off_t>(out_.size()); }
    const char* step() const { return step_; }
    void set_step(const char* step) { step_ = step; }

private:
    bool noted(bool ok) {
        failed_ = failed_ || !ok;
        return ok;
    }

    bool put_bytes(std::string_view bytes) {
        step_ = "write";
        if (out_.size() + bytes.size() > IO_BLOCK && !flush()) return false;
        if (bytes.size() >= IO_BLOCK) return write_now(bytes);
        out_.append(bytes);
        return true;
    }

    bool copy_bytes(int from_fd, off_t offset, std::size_t length) {
        bool target = false;
        if (old_ && !is_target(from_fd, target)) return false;
        if (target) return copy_target(from_fd, offset, length);
        return copy_through_window(from_fd, offset, length);
    }

    bool copy_through_window(int from_fd, off_t offset, std::size_t length) {
        while (length > 0) {
            std::string_view got;
            if (!view(from_fd, offset, length, got)) return false;
            if (!put_bytes(got)) return false;
            offset += static_cast<off_t>(got.size());
            length -= got.size();
        }
        return true;
    }

    // A new file is written in order from its start; an old one at the offset
    // reached. Each block starts on its way to the disk at once, so the flush
    // at the end waits for little more than the last one.
    bool write_now(std::string_view bytes) {
        file_io& io = host_io();
        const off_t n = static_cast<off_t>(bytes.size());
        const int rc =
            old_ ? io.pwrite_all(fd_, bytes.data(), bytes.size(), at_) : io.write_all(fd_, bytes.data(), bytes.size());
        if (rc != 0) return false;
        io.sync_file_range(fd_, at_, n, SYNC_FILE_RANGE_WRITE);  // only a hint: a refusal changes nothing
        at_ += n;
        return true;
    }

    bool is_target(int fd, bool& target) {
        if (fd != checked_fd_) {
            struct stat st {};
            if (host_io().fstat(fd, &st) != 0) {
                step_ = "stat";
                return false;
            }
            checked_fd_ = fd;
            checked_is_target_ = st.st_dev == old_->dev && st.st_ino == old_->ino;
        }
        target = checked_is_target_;
        return true;
    }

    // The target's bytes before the kept ones are never overwritten; the rest come from memory.
    bool copy_target(int fd, off_t offset, std::size_t length) {
        if (offset < old_->from) {
            std::size_t n = static_cast<std::size_t>(std::min<off_t>(old_->from - offset, static_cast<off_t>(length)));
            if (!copy_through_window(fd, offset, n)) return false;
            offset += static_cast<off_t>(n);
            length -= n;
        }
        if (length == 0) return true;
        std::size_t at = static_cast<std::size_t>(offset - old_->from);
        if (at > old_->bytes.size() || old_->bytes.size() - at < length) {
            step_ = "read";
            errno = EIO;  // the file shrank under us
            return false;
        }
        return put_bytes(old_->bytes.substr(at, length));
    }

    // Up to `want` bytes at `offset` of `fd`, from the window (refilled as needed).
    bool view(int fd, off_t offset, std::size_t want, std::string_view& got) {
        step_ = "read";
        const off_t end = window_at_ + static_cast<off_t>(window_.size());
        if (fd != window_fd_ || offset < window_at_ || offset >= end) {
            window_.resize(IO_BLOCK);
            ssize_t n = host_io().pread_full(fd, window_.data(), window_.size(), offset);
            if (n < 0) {
                window_fd_ = -1;
                window_.clear();
                return false;
            }
            window_.resize(static_cast<std::size_t>(n));
            window_fd_ = fd;
            window_at_ = offset;
            if (n == 0) {
                errno = EIO;  // the file shrank under us
                return false;
            }
        }
        std::size_t at = static_cast<std::size_t>(offset - window_at_);
        got = std::string_view(window_).substr(at, std::min(want, window_.size() - at));
        return true;
    }

    int fd_;
    off_t at_;
    const kept_old* old_;
    std::string out_;
    const char* step_ = "write";
    std::string window_;
    int window_fd_ = -1;
    off_t window_at_ = 0;
    int checked_fd_ = -1;
    bool checked_is_target_ = false;
    bool failed_ = false;
};

// Writes the pieces in order; false with errno set and the writer's step.
bool write_pieces(block_writer& w, std::span<const content_piece> pieces) {
    for (const content_piece& p : pieces) {
        bool ok = true;
        if (p.produce) {
            ok = (*p.produce)(w);
            if (!ok && errno == 0) errno = EIO;
            if (!ok && !w.failed()) w.set_step("make the new contents");
        } else if (p.from_fd >= 0) {
            ok = w.copy(p.from_fd, p.offset, p.length);
        } else {
            ok = w.put(p.bytes);
        }
        if (!ok) return false;
    }
    return w.flush();
}

// Step 3: a new file renamed over the target, when that keeps the file's identity.
// With `prepared`, the new file is left whole under its temporary name for
// the caller to rename later (its name goes to *prepared).
attempt replace_by_rename(const target_file& t, std::span<const content_piece> contents, bool want_fd,
                          replace_result& r, mode_t new_bits, std::string* prepared = nullptr) {
    file_io& io = host_io();
    if (t.exists && t.st.st_nlink != 1) return attempt::not_possible;
    // Unnamed while it is written where the file system allows: a kill then
    // leaves nothing; else under a temporary name the next save tidies away.
    std::string temp;
    io_fd fd(io.create_unnamed(t.path.c_str(), 0600));
    const bool unnamed = fd.ok();
    if (!unnamed) fd.reset(create_beside(t, temp));
    if (!fd.ok()) {
        if (t.exists) return attempt::not_possible;  // a directory that takes no new file: write in place
        r.error = file_error_now(t.path, "create");
        return attempt::failed;
    }
    auto drop = [&] {
        fd.reset();
        if (!temp.empty()) io.unlink(temp.c_str());
    };
    auto fail = [&](const char* step) {
        r.error = file_error_now(t.path, step);
        drop();
        return attempt::failed;
    };
    if (t.exists) {
        if (!same_identity(fd.get(), t)) {
            drop();
            return attempt::not_possible;
        }
    } else if (!give_new_file_identity(fd.get(), t.dir, new_bits)) {  // the bits and group of the BBS's files
        return fail("set mode");
    }
    block_writer w(fd.get(), 0, nullptr);
    errno = 0;
    if (!write_pieces(w, contents)) return fail(w.step());
    if (io.fsync(fd.get()) != 0) return fail("flush");
    if (unnamed && !name_unnamed(t, fd.get(), temp)) return fail("name the new file");
    if (prepared) {
        if (fd.close() != 0) return fail("close");
        *prepared = temp;
        return attempt::done;
    }
    if (!want_fd && fd.close() != 0) return fail("close");
    if (io.rename(temp.c_str(), t.path.c_str()) != 0) {
        if (errno == EXDEV && t.exists) {  // a mount point between them after all
            drop();
            return attempt::not_possible;
        }
        return fail("rename");
    }
    dir_cache_note_added(t.path);
    r.way = replace_way::renamed;
    r.replaced = true;
    flush_directory(t, r.error);
    if (want_fd && !r.error) r.fd = std::move(fd);
    return attempt::done;
}

// How many of the target's first bytes the new contents keep as they are:
// a first piece that is a range of the target itself from its start.
bool unchanged_start(std::span<const content_piece> pieces, const struct stat& st, off_t& keep, file_error& error,
                     const std::string& path) {
    keep = 0;
    if (pieces.empty() || pieces[0].from_fd < 0 || pieces[0].produce || pieces[0].offset != 0 ||
        static_cast<off_t>(pieces[0].length) > st.st_size)
        return true;
    struct stat from {};
    if (host_io().fstat(pieces[0].from_fd, &from) != 0) {
        error = file_error_now(path, "stat");
        return false;
    }
    if (from.st_dev == st.st_dev && from.st_ino == st.st_ino) keep = static_cast<off_t>(pieces[0].length);
    return true;
}

// Puts the kept old bytes back after a failed rewrite: written, cut, flushed.
bool put_back(int fd, const kept_old& old) {
    file_io& io = host_io();
    return io.pwrite_all(fd, old.bytes.data(), old.bytes.size(), old.from) == 0 &&
           io.ftruncate(fd, old.from + static_cast<off_t>(old.bytes.size())) == 0 && io.fsync(fd) == 0;
}

// Step 4: the old file rewritten through its own descriptor, the bytes it
// overwrites kept in memory to put back.
void replace_in_place(const target_file& t, std::span<const content_piece> pieces, bool want_fd, replace_result& r) {
    file_io& io = host_io();
    r.way = replace_way::rewritten;
    io_fd fd(io.open(t.path.c_str(), O_RDWR));
    if (!fd.ok()) {
        r.error = file_error_now(t.path, "open");
        return;
    }
    struct stat st {};
    if (io.fstat(fd.get(), &st) != 0) {
        r.error = file_error_now(t.path, "stat");
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = file_error{t.path, "replace (not a regular file)", EINVAL};
        return;
    }
    off_t keep = 0;
    if (!unchanged_start(pieces, st, keep, r.error, t.path)) return;
    if (keep > 0) pieces = pieces.subspan(1);
    const std::size_t size = static_cast<std::size_t>(st.st_size - keep);
    std::unique_ptr<char[]> kept = std::make_unique_for_overwrite<char[]>(size);
    ssize_t got = io.pread_full(fd.get(), kept.get(), size, keep);
    if (got < 0) {
        r.error = file_error_now(t.path, "read");
        return;
    }
    const kept_old old{st.st_dev, st.st_ino, keep, std::string_view(kept.get(), static_cast<std::size_t>(got))};
    block_writer w(fd.get(), keep, &old);
    errno = 0;
    const char* step = "";
    if (!write_pieces(w, pieces))
        step = w.step();
    else if (io.ftruncate(fd.get(), w.end()) != 0)
        step = "cut";
    else if (io.fsync(fd.get()) != 0)
        step = "flush";
    if (*step) {
        r.error = file_error_now(t.path, step);
        if (!put_back(fd.get(), old)) r.error.step = "write (the old contents could not be put back)";
        return;
    }
    r.replaced = true;
    if (want_fd) r.fd = std::move(fd);
}

}  // namespace

replace_result replace_file(const std::string& host_path, std::span<const content_piece> contents,
                            const replace_options& o) {
    replace_result r;
    target_file t;
    if (!find_target(host_path, t, r.error)) return r;                                                // 1. the file
    remove_leftovers(t, o);                                                                           // 2. tidy up
    if (replace_by_rename(t, contents, o.want_fd, r, o.new_bits) != attempt::not_possible) return r;  // 3. rename
    replace_in_place(t, contents, o.want_fd, r);                                                      // 4. in place
    return r;
}

replace_result replace_file(const std::string& host_path, std::span<const content_piece> contents, bool want_fd) {
    replace_options o;
    o.want_fd = want_fd;
    return replace_file(host_path, contents, o);
}

replace_result replace_file(const std::string& host_path, std::string_view contents, bool want_fd) {
    const content_piece whole[] = {{.bytes = contents, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr}};
    return replace_file(host_path, whole, want_fd);
}

prepared_replacement prepare_replacement(const std::string& host_path, std::span<const content_piece> contents,
                                         mode_t new_bits) {
    prepared_replacement p;
    target_file t;
    replace_result r;
    if (!find_target(host_path, t, p.error)) return p;
    p.target = t.path;
    p.existed = t.exists;
    remove_leftovers(t, replace_options{});
    if (replace_by_rename(t, contents, false, r, new_bits, &p.temp) == attempt::failed) p.error = r.error;
    p.ready = !p.error && !p.temp.empty();
    return p;
}

file_error complete_replacement(const std::string& temp, const std::string& target) {
    file_io& io = host_io();
    if (io.rename(temp.c_str(), target.c_str()) != 0) return file_error_now(target, "rename");
    dir_cache_note_added(target);
    target_file t;
    t.path = target;
    t.dir = directory_part_of(target);
    file_error e;
    flush_directory(t, e);
    return e;
}

long long write_content(int fd, off_t at, std::span<const content_piece> contents, const char*& step) {
    block_writer w(fd, at, nullptr);
    errno = 0;
    if (!write_pieces(w, contents)) {
        step = w.step();
        return -1;
    }
    return static_cast<long long>(w.end() - at);
}

void remove_dead_leftovers(const std::string& dir) {
    file_io& io = host_io();
    std::vector<std::string> names;
    const std::string d = dir.empty() ? std::string(".") : dir;
    if (!io.list_names(d.c_str(), names)) return;
    const pid_t self = ::getpid();
    for (const std::string& n : names) {
        const pid_t pid = any_leftover_pid(n);
        if (pid > 0 && pid != self && !io.process_exists(pid)) io.unlink(path_in(d, n).c_str());
    }
}
