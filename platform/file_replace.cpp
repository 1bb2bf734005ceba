#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/bbs_path.h"

namespace {

std::string dir_of(const std::string& path) {
    std::size_t p = path.rfind('/');
    if (p == std::string::npos) return "";
    if (p == 0) return "/";
    return path.substr(0, p);
}

std::string base_of(const std::string& path) {
    std::size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

file_error error_of(const std::string& path, const char* step, int err) {
    file_error e;
    e.path = path;
    e.step = step;
    e.err = err;
    return e;
}

// The file a replacement writes: the end of any chain of symbolic links.
struct target_file {
    std::string path, dir, base;
    bool exists = false;
    struct stat st{};
};

// Step 1.
bool find_target(const std::string& host_path, target_file& t, file_error& error) {
    file_io& io = host_io();
    std::string p = host_path;
    for (int depth = 0;; ++depth) {
        struct stat st{};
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
            error = error_of(host_path, "follow link", ELOOP);
            return false;
        }
        if (!io.readlink(p.c_str(), link)) {
            error = file_error_now(p, "follow link");
            return false;
        }
        p = link.empty() || link[0] == '/' ? link : join(dir_of(p), link);
    }
    t.path = p;
    t.dir = dir_of(p);
    t.base = base_of(p);
    t.exists = io.stat(p.c_str(), &t.st) == 0;
    if (!t.exists && errno != ENOENT) {
        error = file_error_now(p, "stat");
        return false;
    }
    if (t.exists && !S_ISREG(t.st.st_mode)) {
        error = error_of(p, "replace (not a regular file)", EINVAL);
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
void remove_leftovers(const target_file& t) {
    file_io& io = host_io();
    std::vector<std::string> names;
    if (!io.list_names(t.dir.empty() ? "." : t.dir.c_str(), names)) return;  // not listable: nothing to tidy
    const pid_t self = ::getpid();
    for (const std::string& n : names) {
        pid_t pid = leftover_pid(n, t.base);
        if (pid > 0 && pid != self && !io.process_exists(pid)) io.unlink(join(t.dir, n).c_str());
    }
}

unsigned temp_counter = 0;

// A new file beside the target, under a hidden name no BBS pattern looks for.
int create_beside(const target_file& t, std::string& temp) {
    file_io& io = host_io();
    for (int tries = 0; tries < 100; ++tries) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".kvnew-%ld-%u", static_cast<long>(::getpid()), temp_counter++);
        temp = join(t.dir, "." + t.base + suffix);
        int fd = io.open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the new file the target's owner, group and mode; false when it cannot
// have all three (then renaming would change the file the BBS sees).
bool same_identity(int fd, const target_file& t) {
    file_io& io = host_io();
    struct stat now{};
    if (io.fstat(fd, &now) != 0 || now.st_dev != t.st.st_dev) return false;
    if (now.st_uid != t.st.st_uid || now.st_gid != t.st.st_gid) {
        // Root may give the file away; anyone may give it a group they are in.
        if (io.fchown(fd, t.st.st_uid, t.st.st_gid) != 0) return false;
    }
    // After the owner: a change of owner clears the set-id bits.
    if (io.fchmod(fd, t.st.st_mode & 07777) != 0) return false;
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

// Writes the pieces in order to the new file; a range of another file is
// copied through a small buffer, so the contents need not be in memory.
bool write_pieces(int fd, std::span<const content_piece> pieces, const char*& step) {
    file_io& io = host_io();
    std::vector<char> buf;
    for (const content_piece& p : pieces) {
        if (p.from_fd < 0) {
            step = "write";
            if (io.write_all(fd, p.bytes.data(), p.bytes.size()) != 0) return false;
            continue;
        }
        buf.resize(std::min<std::size_t>(p.length, 1 << 20));
        for (std::size_t done = 0; done < p.length;) {
            std::size_t n = std::min(buf.size(), p.length - done);
            step = "read";
            ssize_t got = io.pread_full(p.from_fd, buf.data(), n, p.offset + static_cast<off_t>(done));
            if (got < 0) return false;
            if (static_cast<std::size_t>(got) != n) {
                errno = EIO;  // the file shrank under us
                return false;
            }
            step = "write";
            if (io.write_all(fd, buf.data(), n) != 0) return false;
            done += n;
        }
    }
    return true;
}

// The pieces as one block of memory (ranges of files read now).
bool gather_pieces(std::span<const content_piece> pieces, std::string& out) {
    std::size_t size = 0;
    for (const content_piece& p : pieces) size += p.from_fd < 0 ? p.bytes.size() : p.length;
    out.resize(size);
    std::size_t at = 0;
    for (const content_piece& p : pieces) {
        if (p.from_fd < 0) {
            std::copy(p.bytes.begin(), p.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
            at += p.bytes.size();
            continue;
        }
        ssize_t got = host_io().pread_full(p.from_fd, out.data() + at, p.length, p.offset);
        if (got < 0) return false;
        if (static_cast<std::size_t>(got) != p.length) {
            errno = EIO;
            return false;
        }
        at += p.length;
    }
    return true;
}

// Step 3: a new file renamed over the target, when that keeps the file's identity.
attempt replace_by_rename(const target_file& t, std::span<const content_piece> contents, bool want_fd,
                          replace_result& r) {
    file_io& io = host_io();
    if (t.exists && t.st.st_nlink != 1) return attempt::not_possible;
    std::string temp;
    io_fd fd(create_beside(t, temp));
    if (!fd.ok()) {
        if (t.exists) return attempt::not_possible;  // a directory that takes no new file: write in place
        r.error = file_error_now(t.path, "create");
        return attempt::failed;
    }
    auto fail = [&](const char* step) {
        r.error = file_error_now(t.path, step);
        fd.reset();
        io.unlink(temp.c_str());
        return attempt::failed;
    };
    if (t.exists) {
        if (!same_identity(fd.get(), t)) {
            fd.reset();
            io.unlink(temp.c_str());
            return attempt::not_possible;
        }
    } else if (io.fchmod(fd.get(), 0666 & ~io.umask_value()) != 0) {
        return fail("set mode");
    }
    const char* step = "write";
    if (!write_pieces(fd.get(), contents, step)) return fail(step);
    if (io.fsync(fd.get()) != 0) return fail("flush");
    if (!want_fd && fd.close() != 0) return fail("close");
    if (io.rename(temp.c_str(), t.path.c_str()) != 0) {
        if (errno == EXDEV && t.exists) {  // a mount point between them after all
            fd.reset();
            io.unlink(temp.c_str());
            return attempt::not_possible;
        }
        return fail("rename");
    }
    dir_cache_note_added(t.path);
    r.way = replace_way::renamed;
    flush_directory(t, r.error);
    if (want_fd && !r.error) r.fd = std::move(fd);
    return attempt::done;
}

// Writes `bytes` as the whole contents of the open file: write, cut, flush.
bool rewrite(int fd, std::string_view bytes, const char*& step) {
    file_io& io = host_io();
    step = "write";
    if (io.pwrite_all(fd, bytes.data(), bytes.size(), 0) != 0) return false;
    step = "cut";
    if (io.ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return false;
    step = "flush";
    return io.fsync(fd) == 0;
}

// Step 4: the old file rewritten through its own descriptor, the old contents
// kept in memory to put back.
void replace_in_place(const target_file& t, std::span<const content_piece> pieces, bool want_fd,
                      replace_result& r) {
    file_io& io = host_io();
    r.way = replace_way::rewritten;
    io_fd fd(io.open(t.path.c_str(), O_RDWR));
    if (!fd.ok()) {
        r.error = file_error_now(t.path, "open");
        return;
    }
    struct stat st{};
    if (io.fstat(fd.get(), &st) != 0) {
        r.error = file_error_now(t.path, "stat");
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = error_of(t.path, "replace (not a regular file)", EINVAL);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<char[]> kept = std::make_unique_for_overwrite<char[]>(size);
    ssize_t got = io.pread_full(fd.get(), kept.get(), size, 0);
    if (got < 0) {
        r.error = file_error_now(t.path, "read");
        return;
    }
    const std::string_view old(kept.get(), static_cast<std::size_t>(got));
    // Ranges of the file itself must be read before it is overwritten.
    std::string gathered;
    std::string_view contents = pieces.size() == 1 && pieces[0].from_fd < 0 ? pieces[0].bytes : std::string_view();
    if (pieces.size() != 1 || pieces[0].from_fd >= 0) {
        if (!gather_pieces(pieces, gathered)) {
            r.error = file_error_now(t.path, "read");
            return;
        }
        contents = gathered;
    }
    const char* step = "";
    if (!rewrite(fd.get(), contents, step)) {
        r.error = file_error_now(t.path, step);
        const char* ignored = "";
        if (!rewrite(fd.get(), old, ignored)) r.error.step = "write (the old contents could not be put back)";
        return;
    }
    if (want_fd) r.fd = std::move(fd);
}

}  // namespace

replace_result replace_file(const std::string& host_path, std::span<const content_piece> contents, bool want_fd) {
    replace_result r;
    target_file t;
    if (!find_target(host_path, t, r.error)) return r;                                  // 1. the file
    remove_leftovers(t);                                                                // 2. tidy up
    if (replace_by_rename(t, contents, want_fd, r) != attempt::not_possible) return r;  // 3. rename
    replace_in_place(t, contents, want_fd, r);                                          // 4. in place
    return r;
}

replace_result replace_file(const std::string& host_path, std::string_view contents, bool want_fd) {
    const content_piece whole[] = {{.bytes = contents, .from_fd = -1, .offset = 0, .length = 0}};
    return replace_file(host_path, whole, want_fd);
}

bool replace_file_contents(const std::string& host_path, const void* data, std::size_t n, std::string& error) {
    replace_result r = replace_file(host_path, std::string_view(static_cast<const char*>(data), n));
    error = r.ok() ? std::string() : r.error.message();
    return r.ok();
}
