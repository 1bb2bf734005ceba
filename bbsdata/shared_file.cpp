#include "bbsdata/shared_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bbsdata/change_journal.h"
#include "bbsdata/field_table.h"
#include "bbsdata/file_entry.h"
#include "bbsdata/record_file.h"
#include "bbsdata/user_rec.h"

name_check follow_name(int fd, const std::string& host, int flags, file_error& error) {
    struct stat held {
    }, named{};
    if (host.empty() || host_io().fstat(fd, &held) != 0 || host_io().stat(host.c_str(), &named) != 0)
        return name_check::same;  // nothing under the name to follow: the file open stays the one
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return name_check::same;
    const int now = host_io().open(host.c_str(), flags);
    if (now < 0) {
        error = file_error_now(host, STEP_REOPEN);
        return name_check::lost;
    }
    const bool moved = host_io().dup2(now, fd) == fd;
    if (!moved) error = file_error_now(host, STEP_REOPEN);
    host_io().close(now);
    return moved ? name_check::moved : name_check::lost;
}

file_lock lock_named(const lock_place& where, off_t offset, off_t length, lock_wait& wait, file_error& error) {
    if (follow_name(where.fd, where.host, where.flags, error) == name_check::lost) return {};
    for (;;) {
        file_lock lock = lock_range_of_kind(where.fd, where.type, offset, length, where.name, wait);
        if (!lock) {
            error = file_error{where.host, STEP_LOCK, lock.error()};
            return lock;
        }
        switch (follow_name(where.fd, where.host, where.flags, error)) {
        case name_check::same: return lock;
        case name_check::lost: return {};
        case name_check::moved: break;  // the lock went with the old file: the new one is locked next
        }
    }
}

file_error open_locked(const std::string& host, const std::string& name, lock_wait& wait, locked_file& out,
                       bool read_only_ok) {
    out.lock.release();
    out.host = host;
    int flags = O_RDWR;
    short type = F_WRLCK;
    out.fd.reset(host_io().open(host.c_str(), flags | O_NONBLOCK));
    if (!out.fd && read_only_ok && (errno == EACCES || errno == EROFS)) {
        // A file this account may not write keeps its writers out with a read lock all the same.
        flags = O_RDONLY;
        type = F_RDLCK;
        out.fd.reset(host_io().open(host.c_str(), flags | O_NONBLOCK));
    }
    if (!out.fd) return file_error_now(host, "open");
    out.writable = flags == O_RDWR;
    // A FIFO or a device is no data file: refused before a lock is waited for.
    if (host_io().fstat(out.fd.get(), &out.st) != 0) return file_error_now(host, "stat");
    if (!S_ISREG(out.st.st_mode)) return {host, "open", S_ISDIR(out.st.st_mode) ? EISDIR : EINVAL};
    file_error error;
    out.lock = lock_named({.fd = out.fd.get(), .host = host, .name = name, .flags = flags | O_NONBLOCK, .type = type},
                          0, 0, wait, error);
    if (!out.lock) return error;
    // Sized only now: what another program added while this one waited counts.
    if (host_io().fstat(out.fd.get(), &out.st) != 0) return file_error_now(host, "stat");
    return {};
}

file_error read_locked_file(const locked_file& file, std::string& bytes) {
    struct stat st {};
    if (host_io().fstat(file.fd.get(), &st) != 0) return file_error_now(file.host, "stat");
    bytes.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t got = host_io().pread_full(file.fd.get(), bytes.data(), bytes.size(), 0);
    if (got < 0) return file_error_now(file.host, "read");
    bytes.resize(static_cast<std::size_t>(got));
    return {};
}

namespace {

// The record's identity as the file merge matches records: a listing entry's
// file name, a user's name (case folded); empty for records matched by place.
std::string identity_of(const record_file_kind& kind, const std::uint8_t* rec) {
    const std::size_t size = kind.layout().size;
    return record_keys(kind, {std::string(reinterpret_cast<const char*>(rec), size)})[0];
}

std::string text_at(const std::uint8_t* rec, text_field f) { return std::string(stored_text(rec, f.off, f.size)); }

}  // namespace

std::string record_gone_message(const record_file_kind& kind, const std::uint8_t* rec) {
    switch (kind.identity) {
    case record_identity::file_name: return text_at(rec, file_entry::file_name) + " is no longer in the listing";
    case record_identity::user_name: return text_at(rec, user_rec::user_name) + " is no longer in the user list";
    default: return record_title(kind, rec, 0) + " is no longer in " + kind.file;
    }
}

namespace {

// How often a record is looked for again when it keeps moving under the store.
constexpr int MAX_MOVES = 8;

// The record bearing `rec`'s name nearest to `near`, as the file holds it now
// (read without a lock: records move only under a lock on the whole file, and
// where it is found is checked again under the record's lock). -1 when none,
// -2 on a read error.
long find_identity(const shared_records& f, const record_file_kind& kind, const std::uint8_t* rec, std::size_t near) {
    const std::string want = identity_of(kind, rec);
    const std::size_t size = f.record_size;
    const std::size_t per_read = std::max<std::size_t>(1, 65536 / size);
    std::vector<std::uint8_t> buf(per_read * size);
    long best = -1;
    for (std::size_t first = 0;; first += per_read) {
        const ssize_t got = host_io().pread_full(f.fd, buf.data(), buf.size(), static_cast<off_t>(first * size));
        if (got < 0) return -2;
        const std::size_t n = (static_cast<std::size_t>(got) + size - 1) / size;  // a fragment counts, as read
        if (static_cast<std::size_t>(got) < buf.size())
            std::fill(buf.begin() + static_cast<std::ptrdiff_t>(got), buf.end(), 0);
        for (std::size_t k = 0; k < n; ++k) {
            if (identity_of(kind, buf.data() + k * size) != want) continue;
            const long i = static_cast<long>(first + k);
            const auto dist = [near](long at) {
                return at > static_cast<long>(near) ? at - static_cast<long>(near) : static_cast<long>(near) - at;
            };
            if (best < 0 || dist(i) < dist(best)) best = i;
        }
        if (static_cast<std::size_t>(got) < buf.size()) return best;
    }
}

store_result failed(file_error e) {
    store_result r;
    r.error = std::move(e);
    return r;
}

store_result stored_at(long index) {
    store_result r;
    r.status = store_status::stored;
    r.index = index;
    return r;
}

store_result append_record(const shared_records& f, std::size_t index, const std::uint8_t* edited,
                           std::uint8_t* written) {
    file_error error;
    file_lock lock = lock_named_whole({.fd = f.fd, .host = f.host, .name = f.name}, f.wait, error);
    if (!lock) return failed(error);
    // After the last whole record as the file is now: another program may have added some meanwhile.
    const long whole = record_count(f.fd, f.record_size);
    if (whole < 0) return failed(file_error_now(f.host, "read"));
    const long at = std::max(whole, static_cast<long>(index));
    std::memcpy(written, edited, f.record_size);
    journal_write entry = journal_write::append(f.host, static_cast<std::uint64_t>(at) * f.record_size);
    entry.appended({reinterpret_cast<const char*>(written), f.record_size});
    if (update_record(f.fd, static_cast<std::size_t>(at), written, f.record_size) != 0)
        return failed(file_error_now(f.host, "write"));
    entry.finish();
    return stored_at(at);
}

bool same_slot(const record_layout& layout, std::size_t slot, const std::uint8_t* a, const std::uint8_t* b) {
    if (slot < layout.fields.size()) return merge_field_same(layout, slot, a, b);
    return a[slot - layout.fields.size()] == b[slot - layout.fields.size()];
}

// One record under the lock on its bytes: the record is read again and handed
// to `decide`, which fills `out` and says what to do. The record is followed
// by its identity when one is given.
enum class decision { write, leave, ask };
using record_decider = std::function<decision(const std::uint8_t* fresh, std::uint8_t* out)>;

store_result update_locked(const shared_records& f, const record_file_kind* identity, const std::uint8_t* original,
                           std::size_t index, const record_decider& decide, const std::function<void()>& ask) {
    const std::size_t size = f.record_size;
    std::vector<std::uint8_t> fresh(size), out(size);
    int moves = 0;
    for (;;) {
        file_error error;
        file_lock lock = lock_named({.fd = f.fd, .host = f.host, .name = f.name}, static_cast<off_t>(index * size),
                                    static_cast<off_t>(size), f.wait, error);
        if (!lock) return failed(error);
        // A short last record reads as far as it goes, the rest zero, as it was read for the form.
        std::fill(fresh.begin(), fresh.end(), 0);
        const ssize_t got = host_io().pread_full(f.fd, fresh.data(), size, static_cast<off_t>(index * size));
        if (got < 0) return failed(file_error_now(f.host, "read"));
        if (identity ? got == 0 || identity_of(*identity, original) != identity_of(*identity, fresh.data())
                     : static_cast<std::size_t>(got) < size) {
            lock.release();
            store_result gone;
            gone.status = store_status::gone;
            gone.gone = identity ? record_gone_message(*identity, original) : std::string();
            if (!identity || ++moves > MAX_MOVES) return gone;
            // Another record holds the place now (one before it was deleted): this one is looked for.
            const long at = find_identity(f, *identity, original, index);
            if (at == -2) return failed(file_error_now(f.host, "read"));
            if (at < 0) return gone;
            index = static_cast<std::size_t>(at);
            continue;
        }
        switch (decide(fresh.data(), out.data())) {
        case decision::leave: return stored_at(static_cast<long>(index));
        case decision::write: {
            journal_write entry = journal_write::record(f.host, static_cast<std::uint64_t>(index) * size,
                                                        {reinterpret_cast<const char*>(fresh.data()), size},
                                                        {reinterpret_cast<const char*>(out.data()), size});
            if (update_record(f.fd, index, out.data(), size) != 0) return failed(file_error_now(f.host, "write"));
            entry.finish();
            return stored_at(static_cast<long>(index));
        }
        case decision::ask:
            lock.release();
            ask();
            break;
        }
    }
}

}  // namespace

store_result store_record(const shared_records& f, const record_file_kind& kind, std::size_t index, bool adding,
                          const std::uint8_t* original, const std::uint8_t* edited, std::uint8_t* written,
                          const conflict_question& ask) {
    const record_layout& layout = kind.layout();
    // Records matched by place have no identity to follow.
    const record_file_kind* identity = kind.identity == record_identity::place ? nullptr : &kind;
    const std::size_t size = layout.size;
    if (adding) return append_record(f, index, edited, written);
    std::vector<merge_choice> choices(layout.fields.size() + size, merge_choice::undecided);
    std::vector<std::uint8_t> asked(size), seen(size);
    std::vector<merge_conflict> conflicts;
    auto decide = [&](const std::uint8_t* fresh, std::uint8_t* out) {
        conflicts = merge_record(layout, original, edited, fresh, out, choices);
        bool open = false;
        for (const merge_conflict& c : conflicts) {
            // A choice holds only for the value on disk it was made against.
            if (choices[c.field] != merge_choice::undecided && !same_slot(layout, c.field, asked.data(), fresh))
                choices[c.field] = merge_choice::undecided;
            if (choices[c.field] == merge_choice::undecided) open = true;
        }
        std::memcpy(written, out, size);
        std::memcpy(seen.data(), fresh, size);
        return open ? decision::ask : decision::write;
    };
    auto put_questions = [&] {
        asked = seen;
        for (const merge_conflict& c : conflicts)
            if (choices[c.field] == merge_choice::undecided) choices[c.field] = ask(c);
    };
    return update_locked(f, identity, original, index, decide, put_questions);
}

store_result change_record(const shared_records& f, std::size_t index, const in_place_change& change) {
    auto decide = [&](const std::uint8_t* fresh, std::uint8_t* out) {
        std::memcpy(out, fresh, f.record_size);
        if (!change(out) || std::memcmp(out, fresh, f.record_size) == 0) return decision::leave;
        return decision::write;
    };
    return update_locked(f, nullptr, nullptr, index, decide, [] {});
}
