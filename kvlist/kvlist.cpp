#include "kvlist/kvlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/records.h"
#include "platform/host_file.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace {

constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 0;
constexpr std::size_t UPLOADER_MAX = 39;
// Records and lines go out, and old contents are copied, in blocks of this size.
constexpr std::size_t IO_BLOCK = 1 << 20;
// filelist.bbs is read this many records at a time.
constexpr std::size_t RECORDS_PER_READ = 2048;

// Run settings, all taken from the command line before any file is opened.
struct run_settings {
    unsigned area_wanted = 0;
    bool to_filelist = true;
    bool use_today = false;
    packed_date today = 0;
    bool kill_files_bbs = false;
    std::string uploader_text;
};

void print_banner() {
    std::fprintf(stderr, "KVLIST (Version %d.%02d of %s): Korvane File Area Listing Compiler.\n", VERSION_MAJOR,
                 VERSION_MINOR, __DATE__);
    std::fputs("Copyright (C) 1993 Korvane Software.\n", stderr);
    std::fputs("All Rights Reserved.\n", stderr);
    std::fputs("\n", stderr);
}

void print_usage() {
    std::fputs("Usage is: KVLIST [-options] FileAreaNum\n", stderr);
    std::fputs("   where options can be:\n", stderr);
    std::fputs("          -d               use current date as upload date.\n", stderr);
    std::fputs("          -k               kill \"files.bbs\" after transferring data.\n", stderr);
    std::fputs("          -uuploader_name  set uploader name to \"uploader name\".\n", stderr);
    std::fputs("   otherwise:\n", stderr);
    std::fputs("          -f               create a files.bbs listing from filelist.bbs.\n", stderr);
    std::fputs("          FileAreaNum = file area to convert.\n\n", stderr);
}

void parse_arguments(int argc, char** argv, run_settings& s) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] == '-' || a[0] == '/') {
            switch (std::tolower(static_cast<unsigned char>(a[1]))) {
            case 'd':
                s.use_today = true;
                s.today = packed_date_today();
                std::fputs("Notice: Using today's date as upload date.\n", stderr);
                continue;
            case 'k':
                s.kill_files_bbs = true;
                std::fputs("Notice: Killing \"files.bbs\" after data transfer.\n", stderr);
                continue;
            case 'u':
                if (a[2] == 0) continue;  // a bare -u is ignored
                s.uploader_text.clear();
                for (const char* p = a + 2; *p && s.uploader_text.size() < UPLOADER_MAX; ++p)
                    s.uploader_text += *p == '_' ? ' ' : *p;
                std::fprintf(stderr, "Notice: Setting uploader to \"%s\".\n", s.uploader_text.c_str());
                continue;
            case 'f':
                s.to_filelist = false;
                std::fputs("Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n", stderr);
                continue;
            default:
                break;
            }
        } else if (a[0] >= '0' && a[0] <= '9') {
            std::uint16_t n = 0;  // kept to 16 bits, as the BBS stores area numbers
            for (const char* p = a; *p >= '0' && *p <= '9'; ++p)
                n = static_cast<std::uint16_t>(n * 10u + static_cast<unsigned>(*p - '0'));
            s.area_wanted = n;
            continue;
        }
        std::fprintf(stderr, "Warning: Invalid argument \"%s\" on command line.\n", a);
    }
}

void notice_if_unmapped(const resolved_path& res) {
    if (res.status == resolve_status::unmapped_drive) std::fputs(unmapped_drive_notice(res.drive).c_str(), stderr);
}

int fatal(const char* message) {
    std::fputs(message, stderr);
    return 1;
}

int not_regular(const char* file) {
    std::fprintf(stderr, "Fatal Error: \"%s\" is not a regular file!\n", file);
    return 1;
}

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool has_lower(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

std::string join(const std::string& dir, std::string_view name) {
    std::string r = dir.empty() || dir == "." ? std::string() : dir;
    if (!r.empty() && r.back() != '/') r += '/';
    r += name;
    return r;
}

std::string dir_of(const std::string& host) {
    std::size_t p = host.rfind('/');
    if (p == std::string::npos) return ".";
    if (p == 0) return "/";
    return host.substr(0, p);
}

// One reading of a directory, answering every look-up of the run: the names in
// one block (a type byte, a length byte, the name, a NUL), found through an open-addressing
// table of offsets hashed on the folded name. Whether a name is a regular file
// comes from the listing's type where the file system gives one.
class directory_table {
public:
    bool load(const std::string& host_dir) {
        dir_ = host_dir.empty() ? "." : host_dir;
        block_.clear();
        std::size_t count = 0;
        bool ok = host_io().list_entries(dir_.c_str(), [&](const char* name, unsigned char type) {
            std::size_t n = std::strlen(name);
            if (n > 255) return;  // longer than a host file name can be
            block_ += static_cast<char>(type);
            block_ += static_cast<char>(n);
            block_.append(name, n + 1);
            ++count;
        });
        if (!ok) return false;
        std::size_t size = 16;
        while (size < count * 2) size *= 2;
        slots_.assign(size, 0);
        for (std::size_t at = 0; at < block_.size();) {
            std::string_view n = name_at(static_cast<std::uint32_t>(at + 2));
            place(static_cast<std::uint32_t>(at + 2), n);
            at += n.size() + 3;
        }
        loaded_ = true;
        return true;
    }

    // The real spelling of `name` (exact, else all upper case, else the
    // smallest of the names that fold alike), with its listed type.
    bool lookup(std::string_view name, std::string_view& real, unsigned char& type) const {
        if (!loaded_ || slots_.empty()) return false;
        const char* best = nullptr;
        bool best_upper = false;
        std::size_t mask = slots_.size() - 1;
        std::string_view best_name;
        for (std::size_t i = hash(name) & mask; slots_[i]; i = (i + 1) & mask) {
            const char* n = block_.data() + slots_[i];
            std::string_view c = name_at(slots_[i]);
            if (!same_folded(c, name)) continue;
            if (c == name) {
                best = n;
                best_name = c;
                break;
            }
            bool upper = !has_lower(c);
            if (!best || (upper && !best_upper) || (upper == best_upper && c < best_name)) {
                best = n;
                best_name = c;
                best_upper = upper;
            }
        }
        if (!best) return false;
        real = best_name;
        type = static_cast<unsigned char>(best[-2]);
        return true;
    }

    const std::string& dir() const { return dir_; }

    template <typename F>
    void for_each_name(F f) const {
        for (std::size_t at = 0; at < block_.size();) {
            std::string_view n = name_at(static_cast<std::uint32_t>(at + 2));
            f(n);
            at += n.size() + 3;
        }
    }

private:
    // A name in the block: its length byte stands just before it.
    std::string_view name_at(std::uint32_t at) const {
        return std::string_view(block_.data() + at, static_cast<unsigned char>(block_[at - 1]));
    }
    static bool same_folded(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (fold(a[i]) != fold(b[i])) return false;
        return true;
    }
    static std::size_t hash(std::string_view s) {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(fold(c))) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    void place(std::uint32_t at, std::string_view name) {
        std::size_t mask = slots_.size() - 1;
        std::size_t i = hash(name) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = at;
    }

    std::string dir_;
    std::string block_;
    std::vector<std::uint32_t> slots_;  // offset of a name in block_; 0 = empty
    bool loaded_ = false;
};

// The download directory: "find one file" for every files.bbs line, from one
// reading. A name is stat'ed only for its date, or when the listing can't tell
// whether it is a regular file (a link, or a file system without types).
class download_directory {
public:
    bool load(const std::string& host_dir) {
        if (!table_.load(host_dir)) return false;
        dir_fd_.reset(host_io().open(table_.dir().c_str(), O_RDONLY | O_DIRECTORY));
        return true;
    }
    const directory_table& table() const { return table_; }

    bool find(std::string_view name, bool want_date, packed_date& date) const {
        if (name.empty() || name[0] == '.' || name.find('/') != std::string_view::npos ||
            name.find('\\') != std::string_view::npos)
            return false;
        std::string_view real;
        unsigned char type = DT_UNKNOWN;
        if (!table_.lookup(name, real, type)) return false;
        if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) return false;
        if (type == DT_REG && !want_date) return true;
        struct stat st {};
        std::string n(real);
        int rc = dir_fd_ ? host_io().fstatat(dir_fd_.get(), n.c_str(), &st, 0)
                         : host_io().stat(join(table_.dir(), n).c_str(), &st);
        if (rc != 0 || !S_ISREG(st.st_mode)) return false;
        date = packed_date_from_time(st.st_mtime);
        return true;
    }

private:
    directory_table table_;
    unique_fd dir_fd_;
};

// The listing directory of the area and the real spellings of its two files,
// from one reading: the download directory's own when the two are one, else
// one pass over the listing directory that keeps nothing but the two names.
struct listing_place {
    resolved_path dir;  // the listing directory itself
    std::string files_bbs, filelist_bbs;  // real names; empty when there is none
    const directory_table* listed = nullptr;
    std::vector<std::string> new_files;  // ".NAME.kvnew-..." names the pass came across
};

// Whether `candidate` (folding like `wanted`) is a better spelling than `best`:
// the exact one, else the all-upper-case one, else the smallest.
bool better_spelling(std::string_view candidate, std::string_view wanted, const std::string& best) {
    if (best.empty()) return true;
    if (best == wanted) return false;
    if (candidate == wanted) return true;
    bool up = !has_lower(candidate), best_up = !has_lower(best);
    return up != best_up ? up : candidate < std::string_view(best);
}

bool same_folded_names(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

listing_place find_listing_place(const std::string& listing_dir, const download_directory* dl,
                                 const resolved_path& dl_res) {
    listing_place p;
    p.dir = resolve_existing(listing_dir);
    if (!p.dir.ok()) return p;
    if (p.dir.host == ".") p.dir.host.clear();
    if (dl && dl_res.ok() && p.dir.host == (dl_res.host == "." ? std::string() : dl_res.host)) {
        std::string_view real;
        unsigned char type = DT_UNKNOWN;
        if (dl->table().lookup("files.bbs", real, type)) p.files_bbs = real;
        if (dl->table().lookup("filelist.bbs", real, type)) p.filelist_bbs = real;
        p.listed = &dl->table();
        return p;
    }
    std::string dir = p.dir.host.empty() ? "." : p.dir.host;
    bool ok = host_io().list_entries(dir.c_str(), [&](const char* name, unsigned char) {
        std::string_view n(name);
        if (same_folded_names(n, "files.bbs") && better_spelling(n, "files.bbs", p.files_bbs)) p.files_bbs = n;
        if (same_folded_names(n, "filelist.bbs") && better_spelling(n, "filelist.bbs", p.filelist_bbs))
            p.filelist_bbs = n;
        if (n[0] == '.' && n.find(".kvnew-") != std::string_view::npos) p.new_files.emplace_back(n);
    });
    if (!ok) {
        // A directory that may be searched but not listed: the exact spellings still work.
        p.files_bbs = "files.bbs";
        p.filelist_bbs = "filelist.bbs";
    }
    return p;
}

// One listing file as a host path; one not there yet is "ok" only to create.
resolved_path listing_file(const listing_place& p, const std::string& real, const char* name, bool for_create) {
    if (!p.dir.ok()) return p.dir;
    resolved_path r;
    r.status = !real.empty() || for_create ? resolve_status::ok : resolve_status::not_found;
    r.err = real.empty() ? ENOENT : 0;
    r.host = join(p.dir.host, real.empty() ? std::string_view(name) : std::string_view(real));
    return r;
}

// New files left beside `target` by runs that were killed (".NAME.kvnew-PID-N"
// whose process is gone) are removed, found in the reading of the directory
// already made where there is one.
void remove_leftovers(const std::string& target, const listing_place* place) {
    std::string dir = dir_of(target);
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
    for (const std::string& n : gone) host_io().unlink(join(dir, n).c_str());
}

// Opening a listing file of the area without waiting on a FIFO: opened non-
// blocking, then anything but a regular file is refused.
enum class open_result { opened, missing, not_regular, failed };

open_result open_listing_file(const resolved_path& res, int flags, unique_fd& fd, struct stat& st) {
    if (!res.ok()) return res.status == resolve_status::not_found ? open_result::missing : open_result::failed;
    fd.reset(host_io().open(res.host.c_str(), flags | O_NONBLOCK));
    if (!fd) return errno == ENOENT ? open_result::missing : open_result::failed;
    if (host_io().fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return open_result::failed;
    if (!S_ISREG(st.st_mode)) return open_result::not_regular;
    int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return open_result::opened;
}

// Adds data at the end of a listing file so that it shows all of it or none.
// Where a new file beside the old one can take its place unchanged (same owner,
// group and mode, one link, a directory that takes a new file), the old
// contents and the new data go to that file, which is renamed over the old one
// once it is on disk: a kill at any moment leaves the old file or the new. Else
// the data is appended in place and cut off again on any failure.
class listing_writer {
public:
    // `existing` is the open file or -1 when there is none yet; `align` > 1
    // drops a trailing fragment shorter than one record.
    bool start(const std::string& host, int existing, const struct stat* st, std::size_t align,
               const listing_place* listed) {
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
        remove_leftovers(target_, listed);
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
    bool dropped_fragment() const { return keep_ != old_size_; }
    // The last byte the file held before the run: -1 for an empty file, -2 on a read error.
    int last_byte() const {
        if (old_size_ == 0) return -1;
        unsigned char c = 0;
        if (host_io().pread_full(old_fd_, &c, 1, old_size_ - 1) != 1) return -2;
        return c;
    }

    bool add(const void* data, std::size_t n) {
        pending_.append(static_cast<const char*>(data), n);
        return pending_.size() < IO_BLOCK || flush();
    }

    // On disk and visible. `dir_flushed` tells whether the directory entry is
    // on disk too (only then may files.bbs go).
    bool commit(bool& dir_flushed) {
        dir_flushed = false;
        if (!flush()) return false;
        int fd = in_place_ ? old_fd_ : new_fd_.get();
        if (host_io().fsync(fd) != 0) return false;
        if (in_place_) {
            dir_flushed = true;
            return true;
        }
        if (new_fd_.close() != 0) return false;
        if (host_io().rename(temp_.c_str(), target_.c_str()) != 0) return false;
        temp_.clear();
        unique_fd dir(host_io().open(dir_of(target_).c_str(), O_RDONLY | O_DIRECTORY));
        dir_flushed = dir && host_io().fsync(dir.get()) == 0;
        return true;
    }

    // Leaves the file as it was; false (errno set) when that failed.
    bool abandon() {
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

    ~listing_writer() {
        if (!temp_.empty()) abandon();
    }

private:
    // A new file beside the target that will look like the old one to the BBS.
    bool open_beside(const struct stat* st) {
        if (st && (!S_ISREG(st->st_mode) || st->st_nlink != 1)) return false;
        std::string dir = dir_of(target_);
        std::string base = target_.substr(target_.rfind('/') + 1);
        static unsigned counter = 0;
        for (int tries = 0; tries < 100 && !new_fd_; ++tries) {
            char suffix[48];
            std::snprintf(suffix, sizeof suffix, ".kvnew-%ld-%u", static_cast<long>(::getpid()), counter++);
            temp_ = join(dir, "." + base + suffix);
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

    bool copy_old() {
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

    bool flush() {
        if (pending_.empty()) return true;
        int fd = in_place_ ? old_fd_ : new_fd_.get();
        if (host_io().pwrite_all(fd, pending_.data(), pending_.size(), write_at_) != 0) return false;
        write_at_ += static_cast<off_t>(pending_.size());
        pending_.clear();
        return true;
    }

    int old_fd_ = -1;
    off_t old_size_ = 0;
    off_t keep_ = 0;  // old bytes the result starts with
    off_t write_at_ = 0;
    std::string target_;
    std::string temp_;
    unique_fd new_fd_;
    bool in_place_ = false;
    bool started_ = false;
    std::string fragment_;
    std::string pending_;
};

void report_restore(listing_writer& out, const char* file) {
    if (!out.abandon())
        std::fprintf(stderr, "\nFatal Error: Unable to restore \"%s\" (%s)!\n", file, std::strerror(errno));
}

void warn_directory_not_flushed(const char* file) {
    std::fprintf(stderr, "Warning: \"%s\" is written but its directory could not be flushed to disk.\n", file);
}

// Builds one entry per files.bbs line naming a file of the download directory.
bool compile_lines(const run_settings& s, const file_area& area, int in, const download_directory* dl,
                   listing_writer& out, bool& read_failed) {
    files_bbs_reader reader(in);
    std::string line, name, description;
    packed_date date = 0;
    while (reader.next(line)) {
        if (!parse_files_bbs_line(line, name, description)) continue;
        if (!dl || !dl->find(name, !s.use_today, date)) continue;
        file_entry e = new_file_entry(area);
        e.set(file_entry::file_name, name);
        e.set(file_entry::description, description);
        e.set(file_entry::upload_date, s.use_today ? s.today : date);
        e.set(file_entry::uploader, s.uploader_text);
        if (!out.add(e.data(), file_entry::record_size)) return false;
    }
    read_failed = reader.error();
    return true;
}

// Opens the file a conversion reads: 0, or the exit status after its message.
int open_source(const resolved_path& res, int flags, const char* name, const char* refused, unique_fd& fd) {
    struct stat st {};
    switch (open_listing_file(res, flags, fd, st)) {
    case open_result::opened:
        std::fprintf(stdout, "Opened \"%s\"...\n", name);
        return 0;
    case open_result::not_regular:
        return not_regular(name);
    default:
        notice_if_unmapped(res);
        return fatal(refused);
    }
}

// Opens the file a conversion adds to (none there yet is fine) and starts
// the writer on it: 0, or the exit status after its message.
int open_target(const resolved_path& res, const char* name, const char* refused, std::size_t align,
                const listing_place& place, unique_fd& old, listing_writer& out) {
    struct stat st {};
    open_result o = open_listing_file(res, O_RDWR, old, st);
    if (o == open_result::not_regular) return not_regular(name);
    bool there = o == open_result::opened;
    if (o == open_result::failed || (o == open_result::missing && !res.ok()) ||
        !out.start(res.host, there ? old.get() : -1, there ? &st : nullptr, align, &place)) {
        notice_if_unmapped(res);
        return fatal(refused);
    }
    std::fprintf(stdout, "Opened \"%s\"...\n", name);
    std::fflush(stdout);
    return 0;
}

struct conversion_messages {
    const char* written;       // the file added to
    const char* write_failed;  // said when adding to it failed
    const char* read_failed;   // said when the source could not be read whole
};

// Ends a conversion: the new data made durable and visible, or the file put
// back as it was. `durable` tells whether the result and its directory entry
// are surely on disk (only then may the source go).
int finish_conversion(listing_writer& out, bool failed, bool read_failed, const conversion_messages& m,
                      bool& durable) {
    durable = false;
    if (!failed && !read_failed && !out.commit(durable)) failed = true;
    if (failed || read_failed) {
        // A source read only in part is not a conversion either: the file stays as it was.
        std::fputs(failed ? m.write_failed : m.read_failed, stderr);
        report_restore(out, m.written);
        return 1;
    }
    if (!durable) warn_directory_not_flushed(m.written);
    return 0;
}

int files_bbs_to_filelist(const run_settings& s, const file_area& area) {
    std::string listing_dir = with_trailing_backslash(listing_directory(area));
    std::string download_dir = with_trailing_backslash(std::string(area.text(file_area::path)));

    // The download directory is read once; when it also holds the listing,
    // that one reading finds the listing files too.
    resolved_path dir_res = resolve_existing(download_dir);
    download_directory dl;
    bool have_dl = dir_res.ok() && dl.load(dir_res.host == "." ? std::string() : dir_res.host);
    listing_place place = find_listing_place(listing_dir, have_dl ? &dl : nullptr, dir_res);

    resolved_path in_res = listing_file(place, place.files_bbs, "files.bbs", false);
    unique_fd in, old;
    listing_writer out;
    if (int status = open_source(in_res, O_RDWR, "files.bbs", "Fatal Error: Unable to find/open \"files.bbs\"!\n", in))
        return status;
    if (int status = open_target(listing_file(place, place.filelist_bbs, "filelist.bbs", true), "filelist.bbs",
                                 "Fatal Error: Unable to open/create \"filelist.bbs\"!\n", file_entry::record_size,
                                 place, old, out))
        return status;
    if (out.dropped_fragment())
        std::fputs("Warning: \"filelist.bbs\" ends in a partial record; new entries replace it.\n", stderr);
    notice_if_unmapped(dir_res);

    bool read_failed = false, durable = false;
    bool failed = !compile_lines(s, area, in.get(), have_dl ? &dl : nullptr, out, read_failed);
    const conversion_messages m = {
        "filelist.bbs", "Fatal Error: Unable to write to \"filelist.bbs\" - restoring file to original size!",
        "Fatal Error: Unable to read \"files.bbs\" - restoring \"filelist.bbs\" to original size!\n"};
    if (finish_conversion(out, failed, read_failed, m, durable) != 0) return 1;
    // files.bbs goes only once the listing is surely on disk.
    in.reset();
    if (durable && s.kill_files_bbs && host_io().unlink(in_res.host.c_str()) != 0)
        std::fprintf(stderr, "Warning: Unable to delete \"files.bbs\" (%s).\n", std::strerror(errno));
    return 0;
}

// Writes one files.bbs line per whole record of filelist.bbs.
bool write_lines(int in, listing_writer& out, bool& read_failed) {
    std::vector<std::uint8_t> buf(RECORDS_PER_READ * file_entry::record_size);
    file_entry e;
    for (;;) {
        ssize_t n = host_io().read_full(in, buf.data(), buf.size());
        if (n < 0) {
            read_failed = true;
            return true;
        }
        std::size_t whole = static_cast<std::size_t>(n) / file_entry::record_size;
        for (std::size_t i = 0; i < whole; ++i) {
            std::memcpy(e.data(), buf.data() + i * file_entry::record_size, file_entry::record_size);
            std::string text = files_bbs_line(e);
            if (!out.add(text.data(), text.size())) return false;
        }
        // A short read is the end of the file; a trailing fragment is not an entry.
        if (static_cast<std::size_t>(n) < buf.size()) return true;
    }
}

int filelist_to_files_bbs(const file_area& area) {
    listing_place place = find_listing_place(with_trailing_backslash(listing_directory(area)), nullptr, {});
    unique_fd in, old;
    listing_writer out;
    if (int status = open_source(listing_file(place, place.filelist_bbs, "filelist.bbs", false), O_RDONLY,
                                 "filelist.bbs", "Fatal Error: Unable to find/open \"filelist.bbs\"!\n", in))
        return status;
    if (int status = open_target(listing_file(place, place.files_bbs, "files.bbs", true), "files.bbs",
                                 "Fatal Error: Unable to find/open \"files.bbs\"!\n", 1, place, old, out))
        return status;

    // A last line without its line end would run into the first new one.
    int last = out.last_byte();
    bool failed = last == -2 || (last >= 0 && last != '\n' && !out.add("\r\n", 2));
    bool read_failed = false, durable = false;
    if (!failed) failed = !write_lines(in.get(), out, read_failed);
    const conversion_messages m = {
        "files.bbs", "Fatal Error: Unable to write to \"files.bbs\" - restoring file to original size!\n",
        "Fatal Error: Unable to read \"filelist.bbs\" - restoring \"files.bbs\" to original size!\n"};
    return finish_conversion(out, failed, read_failed, m, durable);
}

}  // namespace

int kvlist_main(int argc, char** argv) {
    print_banner();
    if (argc < 2) {
        print_usage();
        return 0;
    }
    run_settings s;
    parse_arguments(argc, argv, s);
    if (s.area_wanted == 0) return fatal("Fatal Error: No area number provided on command line!\n");

    char bbs_path[BBS_PATH_SIZE_LISTER];
    std::string error;
    if (bbs_path_init(bbs_path, sizeof bbs_path, error) != 0) return fatal(error.c_str());
    // Ctrl-C and Ctrl-Break (here also Ctrl-\) must not cut a conversion short.
    ignore_interrupt_signals();

    resolved_path res;
    std::string filearea = std::string(bbs_path) + "filearea.bbs";
    unique_fd areas(open_stored(filearea, "rb", &res));
    if (!areas) {
        notice_if_unmapped(res);
        return fatal("Fatal Error: Unable to find/open \"filearea.bbs\"!\n");
    }
    file_area area;
    int found = find_file_area(areas.get(), static_cast<std::uint16_t>(s.area_wanted), area);
    if (found <= 0) {
        if (found < 0) {
            std::fprintf(stderr, "Fatal Error: Unable to read \"filearea.bbs\" (%s)!\n", std::strerror(errno));
            return 1;
        }
        std::fprintf(stderr, "Fatal Error: Unable to find area # %u!\n", s.area_wanted);
        return 1;
    }
    std::fprintf(stdout, "Preparing to convert area %d: \"%s\"....\n", area.get(file_area::area_number),
                 std::string(area.text(file_area::name)).c_str());

    int status = s.to_filelist ? files_bbs_to_filelist(s, area) : filelist_to_files_bbs(area);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
