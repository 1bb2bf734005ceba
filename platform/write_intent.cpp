#include "platform/write_intent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "platform/host_path.h"
#include "platform/new_files.h"

const char* const INTENT_FILE_NAME = "kvintent.dat";

namespace {

// The record: "KVINTNT1", the state byte ('S' while staged, 'C' once
// committed), seven zero bytes, then per file:
//   u32 way (1 in place, 2 replaced, 3 appended), u32 length + path, u32 length + new file's name,
//   u64 device, u64 inode, u64 offset, u64 final length, u64 length + the new bytes;
// then "END!". Numbers little-endian.
constexpr char MAGIC[8] = {'K', 'V', 'I', 'N', 'T', 'N', 'T', '1'};
constexpr off_t STATE_AT = 8;
constexpr std::uint32_t IN_PLACE = 1, REPLACED = 2, APPENDED = 3;
constexpr std::size_t BLOCK = 1 << 20;

std::string join(const std::string& dir, const char* name) {
    if (dir.empty() || dir == ".") return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void put_u32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void put_u64(std::string& s, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void put_text(std::string& s, const std::string& t) {
    put_u32(s, static_cast<std::uint32_t>(t.size()));
    s += t;
}

// One file of a record as read back.
struct entry {
    std::uint32_t way = 0;
    std::string path, temp;
    std::uint64_t dev = 0, ino = 0, offset = 0, final_length = 0, data_length = 0;
    off_t data_at = 0;  // where its new bytes are in the record
};

// Reads the record's entries; false when it ends early (a kill while it was made).
class record_reader {
public:
    record_reader(int fd, off_t size) : fd_(fd), size_(size), at_(16) {}
    bool next(entry& e, bool& end) {
        char mark[4];
        end = false;
        if (size_ - at_ >= 4) {
            if (!read(mark, 4)) return false;
            if (std::memcmp(mark, "END!", 4) == 0) {
                end = true;
                return true;
            }
            at_ -= 4;
        }
        if (!u32(e.way) || !text(e.path) || !text(e.temp) || !u64(e.dev) || !u64(e.ino) || !u64(e.offset) ||
            !u64(e.final_length) || !u64(e.data_length))
            return false;
        e.data_at = at_;
        if (e.data_length > static_cast<std::uint64_t>(size_ - at_)) return false;
        at_ += static_cast<off_t>(e.data_length);
        return e.way == IN_PLACE || e.way == REPLACED || e.way == APPENDED;
    }

private:
    bool read(void* p, std::size_t n) {
        if (static_cast<off_t>(n) > size_ - at_) return false;
        if (host_io().pread_full(fd_, p, n, at_) != static_cast<ssize_t>(n)) return false;
        at_ += static_cast<off_t>(n);
        return true;
    }
    bool u32(std::uint32_t& v) {
        unsigned char b[4];
        if (!read(b, 4)) return false;
        v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    }
    bool u64(std::uint64_t& v) {
        unsigned char b[8];
        if (!read(b, 8)) return false;
        v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
        return true;
    }
    bool text(std::string& t) {
        std::uint32_t n = 0;
        if (!u32(n) || n > 65536) return false;
        t.resize(n);
        return read(t.data(), n);
    }
    int fd_;
    off_t size_, at_;
};

// The lock that lets one commit or recovery at a time use a directory's record.
class intent_lock {
public:
    // With `try_only`, a lock held elsewhere is not waited for (false, EWOULDBLOCK).
    bool take(const std::string& dir, lock_wait& wait, bool try_only = false) {
        fd_.reset(host_io().open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY));
        if (!fd_) return false;
        using clock = std::chrono::steady_clock;
        const auto until = clock::now() + std::chrono::milliseconds(lock_wait_limit_ms());
        bool waiting = false;
        for (;;) {
            if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) break;
            if ((errno != EWOULDBLOCK && errno != EINTR) || (try_only && errno == EWOULDBLOCK)) {
                if (waiting) wait.end();
                return false;
            }
            if (!waiting) wait.begin(join(dir, INTENT_FILE_NAME));
            waiting = true;
            if (clock::now() >= until || !wait.keep_waiting()) {
                wait.end();
                errno = EWOULDBLOCK;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (waiting) wait.end();
        return true;
    }
    int dir_fd() const { return fd_.get(); }

private:
    io_fd fd_;  // closing it lets go
};

// Copies an entry's new bytes from the record into its file, cuts the file
// to its length when it is not already that long, and flushes it.
file_error write_entry_in_place(int record, const entry& e, int fd) {
    file_io& io = host_io();
    std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(BLOCK);
    for (std::uint64_t done = 0; done < e.data_length;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, e.data_length - done));
        if (io.pread_full(record, buf.get(), n, e.data_at + static_cast<off_t>(done)) != static_cast<ssize_t>(n))
            return file_error{e.path, "read the record of intent", errno ? errno : EIO};
        if (io.pwrite_all(fd, buf.get(), n, static_cast<off_t>(e.offset + done)) != 0)
            return file_error_now(e.path, "write");
        done += n;
    }
    struct stat st {};
    if (io.fstat(fd, &st) != 0) return file_error_now(e.path, "stat");
    if (static_cast<std::uint64_t>(st.st_size) != e.final_length &&
        io.ftruncate(fd, static_cast<off_t>(e.final_length)) != 0)
        return file_error_now(e.path, "cut");
    if (io.fsync(fd) != 0) return file_error_now(e.path, "flush");
    return {};
}

// Finishes one entry of a committed record. `fd`, when given, is the file
// open and locked by the committer; else it is opened and locked here.
file_error finish_entry(int record, const entry& e, int fd, lock_wait& wait) {
    file_io& io = host_io();
    if (e.way == APPENDED) return {};  // on the disk before the commit
    if (e.way == REPLACED) {
        struct stat st {};
        if (io.stat(e.temp.c_str(), &st) != 0) return {};  // renamed already
        return complete_replacement(e.temp, e.path);
    }
    io_fd own;
    file_lock lock;
    if (fd < 0) {
        own.reset(io.open(e.path.c_str(), O_RDWR));
        if (!own) return file_error_now(e.path, "open");
        struct stat st {};
        if (io.fstat(own.get(), &st) != 0) return file_error_now(e.path, "stat");
        // Replaced by someone else meanwhile: the record no longer speaks of this file.
        if (st.st_dev != e.dev || st.st_ino != e.ino) return {};
        lock = lock_whole_file(own.get(), e.path, wait);
        if (!lock) return file_error{e.path, "lock", lock.error()};
        fd = own.get();
    }
    return write_entry_in_place(record, e, fd);
}

void flush_dir(int dir_fd) { host_io().fsync(dir_fd); }

// An append that was not committed: the file cut back to the length it had.
file_error cut_back(const entry& e, lock_wait& wait) {
    file_io& io = host_io();
    io_fd fd(io.open(e.path.c_str(), O_RDWR));
    if (!fd) return errno == ENOENT ? file_error{} : file_error_now(e.path, "open");
    struct stat st {};
    if (io.fstat(fd.get(), &st) != 0) return file_error_now(e.path, "stat");
    if (st.st_dev != e.dev || st.st_ino != e.ino) return {};
    file_lock lock = lock_whole_file(fd.get(), e.path, wait);
    if (!lock) return file_error{e.path, "lock", lock.error()};
    if (io.fstat(fd.get(), &st) != 0) return file_error_now(e.path, "stat");
    if (static_cast<std::uint64_t>(st.st_size) > e.offset && io.ftruncate(fd.get(), static_cast<off_t>(e.offset)) != 0)
        return file_error_now(e.path, "cut");
    if (io.fsync(fd.get()) != 0) return file_error_now(e.path, "flush");
    return {};
}

// What to do with the record found in a directory whose lock is held: a
// committed one is finished, any other removed with the new files it names.
file_error settle_record(const std::string& dir, int dir_fd, lock_wait& wait) {
    file_io& io = host_io();
    const std::string name = join(dir, INTENT_FILE_NAME);
    io_fd record(io.open(name.c_str(), O_RDONLY));
    if (!record) return errno == ENOENT ? file_error{} : file_error_now(name, "open");
    struct stat st {};
    if (io.fstat(record.get(), &st) != 0) return file_error_now(name, "stat");
    char head[9] = {};
    const bool has_head = io.pread_full(record.get(), head, 9, 0) == 9 && std::memcmp(head, MAGIC, 8) == 0;
    const bool committed = has_head && head[STATE_AT] == 'C';
    record_reader reader(record.get(), st.st_size);
    std::vector<entry> entries;
    for (bool end = false; has_head && !end;) {
        entry e;
        if (!reader.next(e, end)) break;
        if (!end) entries.push_back(std::move(e));
    }
    if (committed) {
        for (const entry& e : entries)
            if (file_error err = finish_entry(record.get(), e, -1, wait)) return err;
    } else {
        for (const entry& e : entries) {
            if (e.way == REPLACED) io.unlink(e.temp.c_str());
            if (e.way == APPENDED)
                if (file_error err = cut_back(e, wait)) return err;
        }
    }
    if (io.unlink(name.c_str()) != 0 && errno != ENOENT) return file_error_now(name, "remove");
    flush_dir(dir_fd);
    return {};
}

bool refuses_new_files(int err) { return err == EACCES || err == EROFS || err == EPERM; }

// One file of a commit as it is being staged.
struct staged {
    std::uint32_t way = 0;
    std::string path, temp;
    bool appending = false;  // bytes may have been added to the file
    io_fd own;               // opened here when the caller gave no descriptor
    int fd = -1;             // in place: the file
    off_t data_at = 0;
    entry e;
};

class commit {
public:
    commit(std::span<const intent_file> files, lock_wait& wait) : files_(files), wait_(wait) {}

    commit_result run(const std::string& intent_dir) {
        std::string dir = intent_dir.empty() ? std::string(".") : intent_dir;
        if (!open_record(dir)) {
            // A data directory this account may not write into: the record goes beside the file.
            const int err = result_.error.err;
            const std::string beside = files_.empty() ? dir : directory_of(files_[0].host_path);
            if (beside == dir || !refuses_new_files(err)) return result_;
            result_.error.clear();
            lock_ = intent_lock{};
            if (!open_record(beside)) return result_;
        }
        if (!stage()) {
            undo();
            return result_;
        }
        file_io& io = host_io();
        const char c = 'C';
        if (io.pwrite_all(record_.get(), &c, 1, STATE_AT) != 0 || io.fdatasync(record_.get()) != 0) {
            result_.error = file_error_now(name_, "write the record of intent");
            undo();
            return result_;
        }
        // Committed: from here on every file becomes new, now or at the next program's look.
        result_.nothing_written = false;
        for (staged& s : staged_) {
            if (file_error err = finish_entry(record_.get(), s.e, s.fd, wait_)) {
                result_.error = err;
                result_.pending = true;
                return result_;
            }
        }
        if (io.unlink(name_.c_str()) != 0) {
            result_.error = file_error_now(name_, "remove");
            result_.pending = true;
            return result_;
        }
        flush_dir(lock_.dir_fd());
        return result_;
    }

private:
    // Takes the directory's lock, settles a record left there, starts a new one.
    bool open_record(const std::string& dir) {
        file_io& io = host_io();
        name_ = join(dir, INTENT_FILE_NAME);
        if (!lock_.take(dir, wait_)) {
            result_.error = errno == EWOULDBLOCK ? file_error{name_, "lock (in use by another program)", EWOULDBLOCK}
                                                 : file_error_now(name_, "open directory");
            return false;
        }
        if (file_error err = settle_record(dir, lock_.dir_fd(), wait_)) {
            result_.error = err;
            return false;
        }
        record_.reset(io.open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
        if (!record_) {
            result_.error = file_error_now(name_, "create the record of intent");
            return false;
        }
        give_new_file_identity(record_.get(), dir);
        std::string head(MAGIC, 8);
        head += 'S';
        head.append(7, '\0');
        if (io.write_all(record_.get(), head.data(), head.size()) != 0) {
            fail(name_, "write the record of intent");
            undo();
            return false;
        }
        at_ = static_cast<off_t>(head.size());
        // The record's name is on the disk before any file is touched.
        if (io.fsync(record_.get()) != 0 || io.fsync(lock_.dir_fd()) != 0) {
            fail(name_, "flush the record of intent");
            undo();
            return false;
        }
        return true;
    }

    bool fail(const std::string& path, const char* step) {
        result_.error = file_error_now(path, step);
        return false;
    }

    bool put(const std::string& bytes) {
        if (host_io().write_all(record_.get(), bytes.data(), bytes.size()) != 0)
            return fail(name_, "write the record of intent");
        at_ += static_cast<off_t>(bytes.size());
        return true;
    }

    bool stage() {
        file_io& io = host_io();
        staged_.resize(files_.size());
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (!stage_one(files_[i], staged_[i])) return false;
        if (!put("END!")) return false;
        if (io.fsync(record_.get()) != 0) return fail(name_, "flush the record of intent");
        return true;
    }

    bool stage_one(const intent_file& f, staged& s) {
        file_io& io = host_io();
        s.path = f.host_path;
        struct stat st {};
        bool exists = f.fd >= 0 || io.stat(f.host_path.c_str(), &st) == 0;
        off_t keep = f.keep;
        if (!f.in_place || !exists) {
            prepared_replacement p = prepare_replacement(f.host_path, f.contents, f.new_bits);
            if (p.error) {
                result_.error = p.error;
                return false;
            }
            if (p.ready) {
                s.way = REPLACED;
                s.path = p.target;
                s.temp = p.temp;
                return put_entry(s, 0, 0, 0, 0);
            }
            keep = 0;  // a rename would change what the file is: written in place
        }
        s.way = IN_PLACE;
        s.fd = f.fd;
        if (s.fd < 0) {
            s.own.reset(io.open(f.host_path.c_str(), O_RDWR));
            if (!s.own) return fail(f.host_path, "open");
            s.fd = s.own.get();
        }
        if (io.fstat(s.fd, &st) != 0) return fail(f.host_path, "stat");
        if (!S_ISREG(st.st_mode)) {
            result_.error = file_error{f.host_path, "write (not a regular file)", EINVAL};
            return false;
        }
        // Bytes added after the last: written to the file at once (undone by
        // cutting it back), where the file system can cut a file.
        if (keep == st.st_size && io.ftruncate(s.fd, st.st_size) == 0) return stage_append(f, s, st);
        if (!put_entry(s, st.st_dev, st.st_ino, keep, 0)) return false;
        const char* step = "write";
        long long n = write_content(record_.get(), at_, f.contents, step);
        if (n < 0) {
            // A failed write is the record's; reading the file or making its bytes, the file's.
            const bool record_fault = std::string_view(step) == "write";
            result_.error =
                file_error_now(record_fault ? name_ : f.host_path, record_fault ? "write the record of intent" : step);
            return false;
        }
        at_ += static_cast<off_t>(n);
        const std::uint64_t final_length = static_cast<std::uint64_t>(keep) + static_cast<std::uint64_t>(n);
        if (!patch_lengths(s, final_length, static_cast<std::uint64_t>(n))) return false;
        return check_room(s, st, final_length);
    }

    bool stage_append(const intent_file& f, staged& s, const struct stat& st) {
        file_io& io = host_io();
        s.way = APPENDED;
        if (!put_entry(s, st.st_dev, st.st_ino, st.st_size, 0)) return false;
        if (io.fdatasync(record_.get()) != 0) return fail(name_, "flush the record of intent");
        s.appending = true;  // from here a failure cuts the file back
        const char* step = "write";
        if (io.lseek(s.fd, st.st_size, SEEK_SET) < 0) return fail(f.host_path, "seek");
        const long long n = write_content(s.fd, st.st_size, f.contents, step);
        if (n < 0) return fail(f.host_path, step);
        if (io.fsync(s.fd) != 0) return fail(f.host_path, "flush");
        return patch_lengths(s, static_cast<std::uint64_t>(st.st_size) + static_cast<std::uint64_t>(n), 0);
    }

    // Writes an entry's head; its lengths are set once its bytes are in.
    bool put_entry(staged& s, dev_t dev, ino_t ino, off_t offset, std::uint64_t data_length) {
        std::string h;
        put_u32(h, s.way);
        put_text(h, s.path);
        put_text(h, s.temp);
        put_u64(h, dev);
        put_u64(h, ino);
        put_u64(h, static_cast<std::uint64_t>(offset));
        s.data_at = at_ + static_cast<off_t>(h.size());  // the final length, then the data length
        put_u64(h, data_length);
        put_u64(h, data_length);
        s.e.way = s.way;
        s.e.path = s.path;
        s.e.temp = s.temp;
        s.e.dev = dev;
        s.e.ino = ino;
        s.e.offset = static_cast<std::uint64_t>(offset);
        if (!put(h)) return false;
        s.e.data_at = at_;
        return true;
    }

    bool patch_lengths(staged& s, std::uint64_t final_length, std::uint64_t data_length) {
        std::string b;
        put_u64(b, final_length);
        put_u64(b, data_length);
        s.e.final_length = final_length;
        s.e.data_length = data_length;
        if (host_io().pwrite_all(record_.get(), b.data(), b.size(), s.data_at) != 0)
            return fail(name_, "write the record of intent");
        return true;
    }

    // What the write needs of the file system is had before anything is
    // committed: room for the bytes beyond the end (reserved, the file's
    // length unchanged) and, when the file gets shorter, a way to cut it.
    bool check_room(staged& s, const struct stat& st, std::uint64_t final_length) {
        file_io& io = host_io();
        const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        if (final_length > size &&
            ::fallocate(s.fd, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(final_length - size)) != 0 &&
            errno != EOPNOTSUPP && errno != ENOSYS)
            return fail(s.path, "make room");
        if (final_length < size && io.ftruncate(s.fd, st.st_size) != 0) {
            result_.error = file_error_now(s.path, "cut (this file system cannot make a file shorter)");
            return false;
        }
        return true;
    }

    // Nothing was committed: the record and the new files go, the files are as they were.
    void undo() {
        file_io& io = host_io();
        for (staged& s : staged_) {
            if (!s.temp.empty()) io.unlink(s.temp.c_str());
            if (s.appending && (io.ftruncate(s.fd, static_cast<off_t>(s.e.offset)) != 0 || io.fsync(s.fd) != 0))
                result_.nothing_written = false;  // the record stays: the next program cuts it back
        }
        if (!result_.nothing_written) {
            result_.pending = true;
            return;
        }
        if (record_) {
            record_.reset();
            io.unlink(name_.c_str());
            if (lock_.dir_fd() >= 0) flush_dir(lock_.dir_fd());
        }
    }

    std::span<const intent_file> files_;
    lock_wait& wait_;
    intent_lock lock_;
    io_fd record_;
    std::string name_;
    off_t at_ = 0;
    std::vector<staged> staged_;
    commit_result result_;
};

}  // namespace

commit_result commit_files(const std::string& intent_dir, std::span<const intent_file> files, lock_wait& wait) {
    commit c(files, wait);
    return c.run(intent_dir);
}

file_error finish_interrupted_writes(const std::string& intent_dir, lock_wait& wait) {
    const std::string dir = intent_dir.empty() ? std::string(".") : intent_dir;
    struct stat st {};
    if (host_io().stat(join(dir, INTENT_FILE_NAME).c_str(), &st) != 0) return {};
    intent_lock lock;
    // Held: a program that runs is writing, and has the files it writes locked.
    if (!lock.take(dir, wait, true)) return errno == EWOULDBLOCK ? file_error{} : file_error_now(dir, "open directory");
    file_error e = settle_record(dir, lock.dir_fd(), wait);
    // A new file may have had its name a moment before the record named it.
    if (!e) remove_dead_leftovers(dir);
    return e;
}

std::string data_dir_host(const std::string& bbs_path) {
    if (bbs_path.empty()) return ".";
    resolved_path r = resolve_existing(bbs_path);
    return r.ok() && !r.host.empty() ? r.host : std::string(".");
}

bool settle_data_dir(const std::string& bbs_path, lock_wait& wait, std::string& message) {
    const std::string dir = data_dir_host(bbs_path);
    set_new_file_model(join(dir, "config.bbs"));
    const file_error e = finish_interrupted_writes(dir, wait);
    if (e) message = "An interrupted write could not be finished: " + e.message();
    return !e;
}
