#include "kvadpk/kvadpk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/ad_entry.h"
#include "bbsdata/data_path.h"
#include "bbsdata/packed_date.h"
#include "platform/file_lock.h"
#include "platform/host_file.h"
#include "platform/process.h"

namespace {

constexpr unsigned VERSION_MAJOR = 1;
constexpr unsigned VERSION_MINOR = 0;
constexpr std::size_t HEADER_SIZE = ad_entry::record_size;
constexpr std::size_t INPUT_WINDOW = 1 << 20;
constexpr std::size_t LINK_WINDOW = 1 << 14;
constexpr std::size_t OUTPUT_BUFFER = 1 << 20;

// Reads the advertisement file through one fixed window, so a chain kept in
// file order costs one read per window and memory stays the same for any file.
class input_window {
public:
    input_window(int fd, std::size_t size) : fd_(fd), buf_(size) {}

    // Up to `want` bytes at `off`: a pointer into the window and their count
    // (0 at end of file); nullptr on a read error.
    const std::uint8_t* view(off_t off, std::size_t want, std::size_t& got) {
        if (off < start_ || off >= start_ + static_cast<off_t>(len_)) {
            ssize_t n = host_io().pread_full(fd_, buf_.data(), buf_.size(), off);
            if (n < 0) return nullptr;
            start_ = off;
            len_ = static_cast<std::size_t>(n);
        }
        std::size_t at = static_cast<std::size_t>(off - start_);
        got = std::min(want, len_ - at);
        return buf_.data() + at;
    }

    // Copies exactly n bytes at `off` into dst; false on a read error or a short file.
    bool read(off_t off, void* dst, std::size_t n) {
        auto* out = static_cast<std::uint8_t*>(dst);
        while (n > 0) {
            std::size_t got = 0;
            const std::uint8_t* p = view(off, n, got);
            if (!p) return false;
            if (got == 0) {
                errno = EIO;  // the file shrank while it was read
                return false;
            }
            std::memcpy(out, p, got);
            out += got;
            off += static_cast<off_t>(got);
            n -= got;
        }
        return true;
    }

private:
    int fd_;
    std::vector<std::uint8_t> buf_;
    off_t start_ = 0;
    std::size_t len_ = 0;
};

// The .bak file, written through a buffer; bytes still in the buffer are
// patched in memory, older ones in place.
class output_file {
public:
    explicit output_file(int fd) : fd_(fd) { buf_.reserve(OUTPUT_BUFFER); }

    off_t size() const { return flushed_ + static_cast<off_t>(buf_.size()); }

    bool append(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        while (n > 0) {
            if (buf_.size() == OUTPUT_BUFFER && !flush()) return false;
            std::size_t take = std::min(n, OUTPUT_BUFFER - buf_.size());
            buf_.insert(buf_.end(), b, b + take);
            b += take;
            n -= take;
        }
        return true;
    }

    bool patch(off_t off, const void* p, std::size_t n) {
        if (off >= flushed_) {
            std::memcpy(buf_.data() + (off - flushed_), p, n);
            return true;
        }
        return host_io().pwrite_all(fd_, p, n, off) == 0;
    }

    bool flush() {
        if (buf_.empty()) return true;
        if (host_io().pwrite_all(fd_, buf_.data(), buf_.size(), flushed_) != 0) return false;
        // Start writing it out now, so the final flush to disk has little left to wait for.
        host_io().sync_file_range(fd_, flushed_, static_cast<off_t>(buf_.size()), SYNC_FILE_RANGE_WRITE);
        flushed_ += static_cast<off_t>(buf_.size());
        buf_.clear();
        return true;
    }

    // Starts the file again from nothing.
    bool reset() {
        buf_.clear();
        flushed_ = 0;
        return host_io().ftruncate(fd_, 0) == 0;
    }

private:
    int fd_;
    std::vector<std::uint8_t> buf_;
    off_t flushed_ = 0;
};

struct totals {
    unsigned long total = 0;            // entries read
    unsigned long deleted_by_date = 0;  // marked deleted by this run
    unsigned long purged = 0;           // dropped
};

enum class walk_end {
    done,       // the chain ended (normally, or at damage already warned about)
    looped,     // the chain came back to an entry already read
    read_fail,  // errno set
    write_fail  // errno set
};

struct walk_result {
    walk_end end = walk_end::done;
    off_t loop_offset = 0;     // for looped: the offset read twice
    unsigned long steps = 0;   // for looped: entries read before the repeat
};

// The packer's state for one run.
class packer {
public:
    packer(int in_fd, off_t in_size, int out_fd, const std::string& ad_name, packed_date today)
        : in_(in_fd, INPUT_WINDOW), links_(in_fd, LINK_WINDOW), out_(out_fd), in_size_(in_size),
          ad_name_(ad_name), today_(today) {}

    // Packs the whole chain. False on a read or write failure (errno set;
    // `write_failed` tells which).
    bool run() {
        walk_result r = walk(~0ul, true);
        if (r.end == walk_end::looped) {
            off_t repeat = 0;
            unsigned long distinct = distinct_entries(r.loop_offset, repeat);
            if (distinct == ~0ul) return false;  // a read failed (errno set)
            std::fprintf(stderr,
                         "Warning: \"%s\" is damaged: its chain of entries loops back to offset %lld; "
                         "packing stops before the repeat.\n",
                         ad_name_.c_str(), static_cast<long long>(repeat));
            if (distinct < r.steps) {
                // Entries were copied twice before the loop showed: start again
                // and take each entry once.
                if (!out_.reset()) {
                    write_failed = true;
                    return false;
                }
                counts = totals{};
                last_kept_ = -1;
                r = walk(distinct, false);
            } else {
                r.end = walk_end::done;
            }
        }
        if (r.end == walk_end::read_fail) return false;
        if (r.end == walk_end::write_fail) {
            write_failed = true;
            return false;
        }
        if (!finish()) {
            write_failed = true;
            return false;
        }
        return true;
    }

    totals counts;
    bool write_failed = false;

private:
    void warn(const char* what, off_t at, off_t to = 0) {
        std::fprintf(stderr, "Warning: \"%s\" is damaged: ", ad_name_.c_str());
        std::fprintf(stderr, what, static_cast<long long>(at), static_cast<long long>(to));
        std::fputc('\n', stderr);
    }

    // A header can be read whole at `off`.
    bool header_fits(off_t off) const { return off >= 0 && off + static_cast<off_t>(HEADER_SIZE) <= in_size_; }

    // Follows the chain from offset 0 for at most `limit` entries. With
    // `detect_loop` a chain that comes back on itself is noticed.
    walk_result walk(unsigned long limit, bool detect_loop) {
        walk_result r;
        if (in_size_ == 0) return r;
        off_t off = 0, remembered = 0;
        unsigned long power = 1, distance = 0;
        for (unsigned long step = 0; step < limit; ++step) {
            if (!header_fits(off)) {
                warn("the entry at offset %lld is cut short by the end of the file; packing stops before it.",
                     off);
                return r;
            }
            ad_entry h;
            if (!in_.read(off, h.data(), HEADER_SIZE)) return fail(r, walk_end::read_fail);
            std::int32_t body = h.get(ad_entry::body_length);
            std::int32_t next = h.get(ad_entry::next_offset);
            off_t body_at = off + static_cast<off_t>(HEADER_SIZE);
            // A dropped entry's body is never read, so only a kept one can be cut short.
            bool expires = !ad_is_deleted(h) && ad_has_expired(h, today_);
            if (!expires && !ad_is_deleted(h) && (body < 0 || body > in_size_ - body_at)) {
                warn("the entry at offset %lld is cut short by the end of the file; packing stops before it.",
                     off);
                return r;
            }
            if (expires) {
                h.set_bit(ad_entry::ad_flags, AD_DELETED_BIT, true);
                ++counts.deleted_by_date;
            }
            if (ad_is_deleted(h)) {
                ++counts.total;
                ++counts.purged;
            } else {
                off_t here = out_.size();
                if (here + static_cast<off_t>(HEADER_SIZE) + body > INT32_MAX) {
                    warn("the entry at offset %lld would lie beyond the offsets a link can hold; packing "
                         "stops before it.",
                         off);
                    return r;
                }
                ++counts.total;
                walk_end e = copy_entry(h, body_at, body, here);
                if (e != walk_end::done) return fail(r, e);
            }

            if (next == AD_NO_LINK) return r;
            if (next < 0 || next >= in_size_) {
                warn("the entry at offset %lld links to offset %lld, outside the file; packing stops after it.",
                     off, next);
                return r;
            }
            off = next;
            if (detect_loop) {
                // Brent's method: compare with one remembered offset, moved up
                // to the current entry whenever the distance reaches a power of
                // two. No extra reads, and a loop shows within a few rounds of it.
                ++distance;
                if (off == remembered) {
                    r.end = walk_end::looped;
                    r.loop_offset = off;
                    r.steps = step + 1;
                    return r;
                }
                if (distance == power) {
                    remembered = off;
                    power *= 2;
                    distance = 0;
                }
            }
        }
        return r;
    }

    walk_result fail(walk_result r, walk_end e) {
        r.end = e;
        return r;
    }

    // The entry's header goes out linked to the previous kept one and, for
    // now, to the place right behind its own body; the last one is unlinked at the end.
    walk_end copy_entry(ad_entry& h, off_t body_at, std::int32_t body, off_t here) {
        h.set(ad_entry::prev_offset, static_cast<std::int32_t>(last_kept_));
        h.set(ad_entry::next_offset, static_cast<std::int32_t>(here + static_cast<off_t>(HEADER_SIZE) + body));
        if (!out_.append(h.data(), HEADER_SIZE)) return walk_end::write_fail;
        last_kept_ = here;
        std::size_t remaining = static_cast<std::size_t>(body);
        while (remaining > 0) {
            std::size_t got = 0;
            const std::uint8_t* p = in_.view(body_at, remaining, got);
            if (!p) return walk_end::read_fail;
            if (got == 0) {
                errno = EIO;  // the file shrank while it was read
                return walk_end::read_fail;
            }
            if (!out_.append(p, got)) return walk_end::write_fail;
            body_at += static_cast<off_t>(got);
            remaining -= got;
        }
        return walk_end::done;
    }

    bool next_link(off_t off, off_t& next) {
        std::uint8_t link[4];
        if (!links_.read(off + static_cast<off_t>(ad_entry::next_offset.off), link, sizeof link)) return false;
        next = static_cast<std::int32_t>(load_u32(link));
        return true;
    }

    // How many different entries the chain holds when it loops through
    // `meeting`: the length of the loop plus the entries leading into it; and
    // the offset the chain comes back to. Every entry on the way was already
    // read, so its link is sound.
    unsigned long distinct_entries(off_t meeting, off_t& repeat) {
        repeat = meeting;
        unsigned long loop = 0;
        off_t p = meeting;
        do {
            if (!next_link(p, p)) return ~0ul;
            ++loop;
        } while (p != meeting);
        off_t a = 0, b = 0;
        for (unsigned long i = 0; i < loop; ++i)
            if (!next_link(b, b)) return ~0ul;
        unsigned long lead = 0;
        while (a != b) {
            if (!next_link(a, a) || !next_link(b, b)) return ~0ul;
            ++lead;
        }
        repeat = a;
        return lead + loop;
    }

    bool finish() {
        if (last_kept_ >= 0) {
            std::uint8_t link[4];
            store_u32(link, static_cast<std::uint32_t>(AD_NO_LINK));
            if (!out_.patch(last_kept_ + static_cast<off_t>(ad_entry::next_offset.off), link, sizeof link))
                return false;
        }
        return out_.flush();
    }

    input_window in_;
    input_window links_;
    output_file out_;
    off_t in_size_;
    std::string ad_name_;
    packed_date today_;
    off_t last_kept_ = -1;
};

void print_banner() {
    std::fprintf(stderr, "KVADPK (v %u.%02u of %s): Korvane Advertising File Packing Utility.\n", VERSION_MAJOR,
                 VERSION_MINOR, __DATE__);
    std::fputs("Copyright (C) 1993 Korvane Software.\n", stderr);
    std::fputs("All Rights Reserved.\n", stderr);
    std::fputs("\n", stderr);
}

void print_notice(const resolved_path& res) {
    if (res.status != resolve_status::unmapped_drive) return;
    std::string notice = unmapped_drive_notice(res.drive);
    if (notice.empty() || notice.back() != '\n') notice += '\n';
    std::fputs(notice.c_str(), stderr);
}

int fatal(const char* what, const std::string& name, int err) {
    if (err)
        std::fprintf(stderr, "Fatal Error: Unable to %s \"%s\" (%s)...\n", what, name.c_str(), std::strerror(err));
    else
        std::fprintf(stderr, "Fatal Error: Unable to %s \"%s\"...\n", what, name.c_str());
    return 1;
}

void sync_directory(const std::string& host_path) {
    std::size_t slash = host_path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
    int fd = host_io().open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    host_io().fsync(fd);
    host_io().close(fd);
}

}  // namespace

int kvadpk_main(int argc, char** argv) {
    print_banner();
    if (argc != 2) {
        std::fputs("Usage is: KVADPK filename[.ad]\n\n", stdout);
        std::fflush(stdout);
        return 1;
    }

    char bbs_path[BBS_PATH_SIZE_PACKER];
    std::string error;
    if (bbs_path_init(bbs_path, sizeof bbs_path, error) != 0) {
        std::fputs(error.c_str(), stderr);
        return 1;
    }
    std::string base = file_base_name(argv[1]);
    std::string ad_name = std::string(bbs_path) + base + ".ad";
    std::string bak_name = std::string(bbs_path) + base + ".bak";

    ignore_interrupt_signals();

    file_io& io = host_io();
    resolved_path ad_res;
    int in = open_stored(ad_name, "rb", &ad_res);
    if (in < 0) {
        print_notice(ad_res);
        return fatal("open", ad_name, 0);
    }
    struct stat st {};
    if (io.fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        io.close(in);
        return fatal("open", ad_name, 0);
    }
    // Locked whole for the pack, so the BBS's writers wait for it (and it for them).
    stderr_lock_wait lock_wait;
    file_lock_by_path lock(ad_res.host, base + ".ad", lock_wait);
    if (!lock.held()) {
        io.close(in);
        return fatal("lock", ad_name, lock.error() == EWOULDBLOCK ? 0 : lock.error());
    }

    // The .bak name is the packer's own scratch file: a leftover of an earlier
    // run is replaced, never written through (a symbolic link there would have
    // the pack overwrite the file it names, and then take the .ad name itself).
    resolved_path bak_res = resolve_for_create(bak_name);
    int out = -1;
    if (bak_res.ok()) {
        struct stat old {};
        if (io.fstatat(AT_FDCWD, bak_res.host.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(old.st_mode))
            io.unlink(bak_res.host.c_str());
        out = io.open(bak_res.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0) {
            bak_res.status = resolve_status::error;
            bak_res.err = errno;
        }
    }
    if (out < 0) {
        print_notice(bak_res);
        io.close(in);
        return fatal("create", bak_name, 0);
    }
    // The packed file takes the advertisement file's place, so it takes its mode too.
    io.fchmod(out, st.st_mode & 07777);

    auto give_up = [&](const char* what, const std::string& name, int err) {
        if (out >= 0) io.close(out);
        io.close(in);
        io.unlink(bak_res.host.c_str());
        return fatal(what, name, err);
    };

    packer pk(in, st.st_size, out, ad_name, packed_date_today());
    if (!pk.run()) return give_up(pk.write_failed ? "write" : "read", pk.write_failed ? bak_name : ad_name, errno);
    if (io.fsync(out) != 0) return give_up("write", bak_name, errno);
    int rc = io.close(out);
    out = -1;
    if (rc != 0) return give_up("close", bak_name, errno);
    io.close(in);
    in = -1;
    // One rename swaps the packed file in: at every moment the name holds
    // either the old file or the new one. A symbolic link stays a link and the
    // file it names is the one replaced.
    std::string target = ad_res.host;
    if (std::string real; io.realpath(ad_res.host.c_str(), real)) target = real;
    if (io.rename(bak_res.host.c_str(), target.c_str()) != 0) {
        int e = errno;
        io.unlink(bak_res.host.c_str());
        std::fprintf(stderr, "Fatal Error: Unable to rename \"%s\" to \"%s\" (%s)...\n", bak_name.c_str(),
                     ad_name.c_str(), std::strerror(e));
        return 1;
    }
    sync_directory(target);

    const totals& t = pk.counts;
    std::printf("Total entries originally in file: %lu\n", t.total);
    std::printf("   Total entries deleted by date: %lu\n", t.deleted_by_date);
    std::printf("            Total entries purged: %lu\n", t.purged);
    std::printf("         Total entries remaining: %lu\n\n", t.total - t.purged);
    std::fflush(stdout);
    return 0;
}
