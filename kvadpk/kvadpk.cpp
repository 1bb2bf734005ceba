#include "kvadpk/kvadpk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "bbsdata/ad_entry.h"
#include "bbsdata/change_journal.h"
#include "bbsdata/data_path.h"
#include "bbsdata/packed_date.h"
#include "bbsdata/record_file.h"
#include "bbsdata/shared_file.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/packed_date.h"
#include "platform/process.h"
#include "platform/write_intent.h"

namespace {

constexpr unsigned VERSION_MAJOR = 1;
constexpr unsigned VERSION_MINOR = 0;
constexpr off_t HEADER_SIZE = ad_entry::record_size;
constexpr std::size_t INPUT_WINDOW = 1 << 20;
constexpr std::size_t JUMP_READ = 1 << 14;

// Reads the advertisement file through one window: a large read where the
// reading goes on in file order (one read per window for a chain kept in file
// order), a small one where it jumps (a chain out of file order).
class input_window {
public:
    input_window(int fd, std::size_t size) : fd_(fd), buf_(size) {}

    // Up to `want` bytes at `off`: a pointer into the window and their count
    // (0 at end of file); nullptr on a read error.
    const std::uint8_t* view(off_t off, std::size_t want, std::size_t& got) {
        off_t end = start_ + static_cast<off_t>(len_);
        if (off < start_ || off >= end) {
            bool onward = off >= end && off < end + static_cast<off_t>(buf_.size());
            std::size_t span = onward ? buf_.size() : std::min(buf_.size(), std::max(JUMP_READ, want));
            ssize_t n = host_io().pread_full(fd_, buf_.data(), span, off);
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

struct totals {
    unsigned long total = 0;            // entries read
    unsigned long deleted_by_date = 0;  // marked deleted by this run
    unsigned long purged = 0;           // dropped
};

// One entry reached through the chain, as far as packing needs it.
struct chain_entry {
    off_t at = 0;              // offset of its header
    std::int32_t body = 0;     // body length as stored
    bool was_deleted = false;  // marked deleted before this run
    bool expired = false;      // its date has come
    bool kept = false;
    off_t own = 0;  // body bytes that are really its own
};

// A header's links come last: the bytes before them are copied as they are.
constexpr std::size_t LINKS_AT = ad_entry::prev_offset.off;
static_assert(ad_entry::next_offset.off == LINKS_AT + 4 && ad_entry::body_length.off == LINKS_AT + 8 &&
              LINKS_AT + 12 == ad_entry::record_size);

// Packs one advertisement file in three steps: walk the chain reading only
// headers; decide what each entry keeps (a body never reaches past the end of
// the file or into another entry's header, so the result is never larger
// than the file); then, while the file layer writes the packed file, hand
// it the kept entries back to back: each header's bytes as they are with
// new links, and its body, as ranges of the file.
class packer {
public:
    packer(int fd, off_t size, const std::string& ad_name, packed_date today)
        : in_(fd, INPUT_WINDOW), fd_(fd), size_(size), ad_name_(ad_name), today_(today) {}

    // False on a read failure (errno set).
    bool plan() {
        if (!read_chain()) return false;
        drop_overlapping_headers();
        measure_bodies();
        return true;
    }

    // The kept entries in chain order, each linked to its neighbours.
    bool write_kept(content_sink& out) const {
        std::size_t last = chain_.size();
        for (std::size_t i = 0; i < chain_.size(); ++i)
            if (chain_[i].kept) last = i;
        off_t prev = -1, here = 0;
        for (std::size_t i = 0; i < chain_.size(); ++i) {
            const chain_entry& e = chain_[i];
            if (!e.kept) continue;
            ad_entry h;
            h.set(ad_entry::prev_offset, static_cast<std::int32_t>(prev));
            std::int32_t next = i == last ? AD_NO_LINK : static_cast<std::int32_t>(here + HEADER_SIZE + e.own);
            h.set(ad_entry::next_offset, next);
            h.set(ad_entry::body_length, static_cast<std::int32_t>(e.own));
            if (!out.copy(fd_, e.at, LINKS_AT) ||
                !out.put(std::string_view(reinterpret_cast<const char*>(h.data()) + LINKS_AT, 12)) ||
                !out.copy(fd_, e.at + HEADER_SIZE, static_cast<std::size_t>(e.own)))
                return false;
            prev = here;
            here += HEADER_SIZE + e.own;
        }
        return true;
    }

    totals counts;

private:
    void warn(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        std::fprintf(stderr, "Warning: \"%s\" is damaged: ", ad_name_.c_str());
        va_list ap;
        va_start(ap, format);
        std::vfprintf(stderr, format, ap);
        va_end(ap);
        std::fputc('\n', stderr);
    }

    bool header_fits(off_t off) const { return off >= 0 && off + HEADER_SIZE <= size_; }

    // Follows next_offset from offset 0 until the chain ends, leaves the file,
    // comes back to an entry already read, or reaches a header cut short.
    bool read_chain() {
        if (size_ == 0) return true;
        // Offsets already read, kept only once a link has gone back: while
        // every link leads further on, none can come back to an entry read.
        std::unordered_set<off_t> seen;
        bool onward = true;
        off_t off = 0;
        for (;;) {
            if (!header_fits(off)) {
                warn("the entry at offset %lld is cut short by the end of the file; packing stops before it.",
                     static_cast<long long>(off));
                return true;
            }
            ad_entry h;
            if (!in_.read(off, h.data(), ad_entry::record_size)) return false;
            if (!onward) seen.insert(off);
            chain_entry e;
            e.at = off;
            e.body = h.get(ad_entry::body_length);
            e.was_deleted = ad_is_deleted(h);
            e.expired = !e.was_deleted && ad_has_expired(h, today_);
            e.kept = !e.was_deleted && !e.expired;
            chain_.push_back(e);

            std::int32_t next = h.get(ad_entry::next_offset);
            if (next == AD_NO_LINK) return true;
            if (next < 0 || next >= size_) {
                warn("the entry at offset %lld links to offset %lld, outside the file; packing stops after it.",
                     static_cast<long long>(off), static_cast<long long>(next));
                return true;
            }
            if (onward && next <= off) {
                onward = false;
                for (const chain_entry& c : chain_) seen.insert(c.at);
            }
            if (!onward && seen.count(next)) {
                warn("its chain of entries loops back to offset %lld; packing stops before the repeat.",
                     static_cast<long long>(next));
                return true;
            }
            off = next;
        }
    }

    // Two kept headers sharing bytes can't both be copied without the result
    // outgrowing the file: the one further on is dropped.
    void drop_overlapping_headers() {
        by_offset_.resize(chain_.size());
        for (std::size_t i = 0; i < chain_.size(); ++i) by_offset_[i] = chain_[i].at;
        if (!std::is_sorted(by_offset_.begin(), by_offset_.end())) std::sort(by_offset_.begin(), by_offset_.end());
        std::vector<chain_entry*> kept;
        for (chain_entry& e : chain_)
            if (e.kept) kept.push_back(&e);
        auto before = [](const chain_entry* a, const chain_entry* b) { return a->at < b->at; };
        if (!std::is_sorted(kept.begin(), kept.end(), before)) std::sort(kept.begin(), kept.end(), before);
        const chain_entry* last = nullptr;
        for (chain_entry* e : kept) {
            if (last && last->at + HEADER_SIZE > e->at) {
                warn("the entry at offset %lld overlaps the entry at offset %lld; it is dropped.",
                     static_cast<long long>(e->at), static_cast<long long>(last->at));
                e->kept = false;
                continue;
            }
            last = e;
        }
    }

    // The first header of the chain after `at` in file order, else the end of the file.
    off_t next_header_after(off_t at) const {
        auto it = std::upper_bound(by_offset_.begin(), by_offset_.end(), at);
        return it == by_offset_.end() ? size_ : *it;
    }

    void measure_bodies() {
        off_t out_size = 0;
        for (std::size_t i = 0; i < chain_.size(); ++i) {
            chain_entry& e = chain_[i];
            if (e.kept) {
                e.own = own_body(e);
                if (out_size + HEADER_SIZE + e.own > INT32_MAX) {
                    warn(
                        "the entry at offset %lld would lie beyond the offsets a link can hold; packing stops "
                        "before it.",
                        static_cast<long long>(e.at));
                    chain_.resize(i);
                    return;
                }
                out_size += HEADER_SIZE + e.own;
            }
            ++counts.total;
            if (e.expired) ++counts.deleted_by_date;
            if (!e.kept) ++counts.purged;
        }
    }

    off_t own_body(const chain_entry& e) {
        off_t body_at = e.at + HEADER_SIZE;
        off_t limit = next_header_after(e.at);
        off_t room = std::max<off_t>(0, limit - body_at);
        if (e.body < 0) {
            warn("the entry at offset %lld has a body length of %lld; it is kept with an empty body.",
                 static_cast<long long>(e.at), static_cast<long long>(e.body));
            return 0;
        }
        if (e.body <= room) return e.body;
        if (limit < size_)
            warn(
                "the body of the entry at offset %lld runs into the entry at offset %lld; it keeps the %lld "
                "bytes before it.",
                static_cast<long long>(e.at), static_cast<long long>(limit), static_cast<long long>(room));
        else
            warn(
                "the entry at offset %lld is cut short by the end of the file; it keeps the %lld bytes of its "
                "body that are there.",
                static_cast<long long>(e.at), static_cast<long long>(room));
        return room;
    }

    input_window in_;
    int fd_;
    off_t size_;
    std::string ad_name_;
    packed_date today_;
    std::vector<chain_entry> chain_;
    std::vector<off_t> by_offset_;
};

void print_banner() {
    std::fprintf(stderr, "KVADPK (v %u.%02u of %s): Korvane Advertising File Packing Utility.\n", VERSION_MAJOR,
                 VERSION_MINOR, __DATE__);
    std::fputs("Copyright (C) 1993 Korvane Software.\n", stderr);
    std::fputs("All Rights Reserved.\n", stderr);
    std::fputs("\n", stderr);
}

int print_usage() {
    std::fputs("Usage is: KVADPK filename[.ad]\n\n", stdout);
    std::fflush(stdout);
    return 1;
}

int fatal(const char* what, const std::string& name, const char* why = nullptr) {
    if (why)
        std::fprintf(stderr, "Fatal Error: Unable to %s \"%s\" (%s)...\n", what, name.c_str(), why);
    else
        std::fprintf(stderr, "Fatal Error: Unable to %s \"%s\"...\n", what, name.c_str());
    return 1;
}

void print_totals(const totals& t) {
    std::printf("Total entries originally in file: %lu\n", t.total);
    std::printf("   Total entries deleted by date: %lu\n", t.deleted_by_date);
    std::printf("            Total entries purged: %lu\n", t.purged);
    std::printf("         Total entries remaining: %lu\n\n", t.total - t.purged);
    std::fflush(stdout);
}

struct pack_names {
    std::string ad;   // the file packed
    std::string bak;  // where earlier versions left their scratch copy
};

bool make_names(const char* arg, pack_names& names) {
    char bbs_path[BBS_PATH_SIZE_PACKER];
    std::string error;
    if (bbs_path_init(bbs_path, sizeof bbs_path, error) != 0) {
        std::fputs(error.c_str(), stderr);
        return false;
    }
    stderr_lock_wait wait;
    if (!settle_data_dir(bbs_path, wait, error)) {
        std::fprintf(stderr, "Fatal Error: %s!\n", error.c_str());
        return false;
    }
    journal_configure_bbs("kvadpk", bbs_path);
    std::string base = file_base_name(arg);
    names.ad = std::string(bbs_path) + base + ".ad";
    names.bak = std::string(bbs_path) + base + ".bak";
    return true;
}

// Opens the advertisement file, locked whole for the pack so the BBS's
// writers wait for it (and it for them), and sizes it only then: an ad the
// BBS posted while this waited, in place or in a new copy put under the
// name, is packed with the rest. Only a regular file is packed (a FIFO is
// refused without waiting for a writer). 0, or the exit status after the message.
int open_advertisement(const std::string& ad_name, locked_file& ad) {
    resolved_path res = resolve_existing(ad_name);
    if (!res.ok()) {
        std::fputs(missing_file_notice(ad_name, res).c_str(), stderr);
        return fatal("open", ad_name);
    }
    interruptible_lock_wait wait;
    const file_error e = open_locked(res.host, ad_name.substr(ad_name.find_last_of("\\/") + 1), wait, ad);
    if (!e) return 0;
    const std::string_view step = e.step;
    if (step == "open" && (e.err == EISDIR || e.err == EINVAL)) return fatal("open", ad_name, "not a regular file");
    if (step == STEP_LOCK && wait.interrupted()) return fatal("lock", ad_name, "interrupted while waiting");
    if (step == STEP_LOCK)
        return fatal("lock", ad_name, e.err == EWOULDBLOCK ? "in use by another program" : std::strerror(e.err));
    if (step == STEP_REOPEN) return fatal("open", ad_name, std::strerror(e.err));
    return fatal("open", ad_name);
}

// A scratch copy at the .bak name, left by an earlier version of the packer,
// goes as it went before (overwritten, then renamed away); a link there is
// removed, never followed, and a directory is left alone.
void remove_leftover_backup(const std::string& bak_name) {
    resolved_path r = resolve_existing(bak_name);
    struct stat st {};
    if (!r.ok() || host_io().fstatat(AT_FDCWD, r.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) unlink_stored(bak_name);
}

// The packed bytes in memory, for the journal.
class memory_sink : public content_sink {
public:
    explicit memory_sink(std::string& out) : out_(out) {}
    bool put(std::string_view bytes) override {
        out_.append(bytes);
        return true;
    }
    bool copy(int from_fd, off_t offset, std::size_t length) override {
        const std::size_t at = out_.size();
        out_.resize(at + length);
        const ssize_t n = host_io().pread_full(from_fd, out_.data() + at, length, offset);
        if (n < 0 || static_cast<std::size_t>(n) != length) {
            if (n >= 0) errno = EIO;
            return false;
        }
        return true;
    }

private:
    std::string& out_;
};

}  // namespace

int kvadpk_main(int argc, char** argv) {
    print_banner();
    if (argc != 2) return print_usage();
    pack_names names;
    if (!make_names(argv[1], names)) return 1;
    ignore_interrupt_signals();

    locked_file ad;
    if (int status = open_advertisement(names.ad, ad)) return status;
    packer pk(ad.fd.get(), ad.st.st_size, names.ad, packed_date_today());
    if (!pk.plan()) return fatal("read", names.ad, std::strerror(errno));

    // The file layer's one replacement keeps what the BBS sees of the file:
    // at every moment the name holds the old contents or the packed ones.
    const content_producer produce = [&pk](content_sink& out) { return pk.write_kept(out); };
    const content_piece packed[] = {{.bytes = {}, .from_fd = -1, .offset = 0, .length = 0, .produce = &produce}};
    journal_write entry;
    std::string new_bytes;
    const bool journaled = journal_active();
    if (journaled) {
        // The journal keeps the file as it was and as packed, before the packed one takes its place.
        std::string old_bytes;
        memory_sink kept(new_bytes);
        if (!read_whole_file(ad.fd.get(), old_bytes) || !pk.write_kept(kept))
            return fatal("read", names.ad, std::strerror(errno));
        entry = journal_write::whole(ad.host, old_bytes, new_bytes);
    }
    // Packed once: the bytes the journal keeps are the ones written.
    const replace_result r = journaled ? replace_file(ad.host, new_bytes) : replace_file(ad.host, packed);
    entry.finish(r.replaced);
    if (!r.ok()) return fatal("write", names.ad, r.error.reason().c_str());
    remove_leftover_backup(names.bak);
    print_totals(pk.counts);
    return 0;
}
