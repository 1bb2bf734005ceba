#include "kvcfg/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "bbsdata/change_journal.h"
#include "bbsdata/record_file.h"
#include "bbsdata/records.h"
#include "bbsdata/shared_file.h"
#include "platform/bbs_path.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/write_intent.h"

bool data_dir_init(data_dir& dir, std::string& error) {
    char buf[BBS_PATH_SIZE_LISTER];
    if (bbs_path_init(buf, sizeof buf, error) != 0) return false;
    dir.bbs_path = buf;
    // A data directory that is not there is a mistake, not a board without files.
    // KORVANE may be a BBS path (C:\DATA) on a mapped drive, as for the other programs.
    resolved_path res = resolve_existing(dir.bbs_path.empty() ? "." : dir.bbs_path);
    struct stat st {};
    std::string why;
    if (res.status == resolve_status::unmapped_drive)
        why = std::string("is on drive ") + res.drive + ":, which is not mapped (set KORVANE_DRIVE_" + res.drive + ")";
    else if (res.status == resolve_status::not_found)
        why = "does not exist";
    else if (!res.ok() || host_io().stat(res.host.c_str(), &st) != 0)
        why = std::string("cannot be used: ") + std::strerror(res.ok() ? errno : res.err);
    else if (!S_ISDIR(st.st_mode))
        why = "is not a directory";
    if (!why.empty()) {
        error = "kvcfg: the data directory " + dir.bbs_path + " " + why + "\n";
        return false;
    }
    journal_configure({"kvcfg", res.host});
    return true;
}

read_status read_stored(const std::string& stored, std::string& out, std::string& error, file_stamp* stamp) {
    // A device or a pipe in a data file's place is refused before it is opened: it could be read for ever.
    const resolved_path found = resolve_existing(stored);
    struct stat st {};
    if (found.ok() && host_io().stat(found.host.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        error = stored + ": not a regular file";
        return read_status::failed;
    }
    resolved_path res;
    int fd = open_stored(stored, "rb", &res);
    if (fd < 0) {
        if (errno == ENOENT && res.status != resolve_status::unmapped_drive) return read_status::missing;
        error = stored + ": " +
                (res.status == resolve_status::unmapped_drive ? std::string("drive ") + res.drive + ": is not mapped"
                                                              : std::strerror(errno));
        return read_status::failed;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = host_io().read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = stored + ": read: " + std::strerror(errno);
            host_io().close(fd);
            return read_status::failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (stamp) *stamp = file_stamp_of_contents(fd, out);
    host_io().close(fd);
    return read_status::ok;
}

namespace {
// done is set whether or not the read worked, so the file is tried once per data_dir and an
// unreadable one looks the same as a missing one. The pointer returned leads into the data_dir's
// own string; a later write to the file does not show in it.
const std::string* read_once(const std::string& stored, bool& done, bool& has, std::string& bytes) {
    if (!done) {
        std::string error;
        has = read_stored(stored, bytes, error) == read_status::ok;
        done = true;
    }
    return has ? &bytes : nullptr;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

const std::string* data_dir::config() {
    return read_once(bbs_path + "config.bbs", config_read, has_config, config_bytes);
}
const std::string* data_dir::file_areas() {
    return read_once(bbs_path + "filearea.bbs", areas_read, has_areas, areas_bytes);
}

namespace {
std::string menu_dir(data_dir& dir) {
    const std::string* c = dir.config();
    if (!c) return {};
    bbs_config cfg;
    std::memcpy(cfg.data(), c->data(), std::min(c->size(), cfg.raw.size()));
    return std::string(cfg.text(bbs_config::menu_path));
}

// The first area of that number in file order, as the listing compiler finds it.
bool find_area(data_dir& dir, unsigned number, file_area& out) {
    const std::string* a = dir.file_areas();
    if (!a) return false;
    for (std::size_t pos = 0; pos + file_area::record_size <= a->size(); pos += file_area::record_size) {
        // out doubles as the buffer for each record tried, so after a false return it may hold the
        // last one looked at, which is not an answer.
        std::memcpy(out.data(), a->data() + pos, file_area::record_size);
        if (out.get(file_area::area_number) == number) return true;
    }
    return false;
}
}  // namespace

std::string stored_directory(const std::string& stored) {
    std::size_t sep = stored.find_last_of("\\/");
    if (sep == std::string::npos) return stored.size() >= 2 && stored[1] == ':' ? stored.substr(0, 2) : "";
    return stored.substr(0, sep == 0 || (sep == 2 && stored[1] == ':') ? sep + 1 : sep);
}

const record_file_kind* record_kind_of(doc_kind k) {
    switch (k) {
    case doc_kind::config: return &config_bbs_kind();
    case doc_kind::msgarea: return &msgarea_bbs_kind();
    case doc_kind::filearea: return &filearea_bbs_kind();
    case doc_kind::events: return &events_bbs_kind();
    case doc_kind::userlist: return &userlist_bbs_kind();
    case doc_kind::kvconf: return &kvconf_cfg_kind();
    case doc_kind::filelist: return &filelist_bbs_kind();
    default: return nullptr;
    }
}

bool target_path(data_dir& dir, const doc_target& target, std::string& stored, std::string& error) {
    switch (target.kind) {
    case doc_kind::menu: {
        std::string m = menu_dir(dir);
        if (m.empty()) {
            error = "config.bbs names no menu directory";
            return false;
        }
        stored = with_trailing_backslash(m) + target.name;
        return true;
    }
    case doc_kind::filelist: {
        file_area area;
        if (!find_area(dir, target.area, area)) {
            error = "filearea.bbs holds no file area " + std::to_string(target.area);
            return false;
        }
        stored = filelist_bbs_path(area);
        return true;
    }
    case doc_kind::ad: stored = dir.bbs_path + target.name; return true;
    default: stored = dir.bbs_path + doc_type_of(target.kind).name; return true;
    }
}

bool parse_target(const std::string& arg, doc_target& target, std::string& error) {
    target = doc_target{};
    for (const doc_type& t : doc_types)
        if (t.kind != doc_kind::menu && t.kind != doc_kind::ad && t.kind != doc_kind::filelist &&
            equal_nocase(arg, t.name)) {
            target.kind = t.kind;
            return true;
        }
    std::size_t colon = arg.find(':');
    if (colon != std::string::npos &&
        (equal_nocase(arg.substr(0, colon), "filelist") || equal_nocase(arg.substr(0, colon), "filelist.bbs"))) {
        std::string n = arg.substr(colon + 1);
        if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) < 1 ||
            std::stoi(n) > static_cast<int>(max_area_number)) {
            error = "\"" + arg + "\": a file area number is 1-" + std::to_string(max_area_number);
            return false;
        }
        target.kind = doc_kind::filelist;
        target.area = static_cast<unsigned>(std::stoi(n));
        return true;
    }
    if (is_bbs_file_name(arg, "MNU")) {
        target.kind = doc_kind::menu;
        target.name = arg;
        return true;
    }
    if (is_bbs_file_name(arg, "AD")) {
        target.kind = doc_kind::ad;
        target.name = arg;
        return true;
    }
    error = "\"" + arg +
            "\" is not a data file (config.bbs, msgarea.bbs, filearea.bbs, events.bbs, userlist.bbs, "
            "kvconf.cfg, NAME.MNU, NAME.AD, filelist:AREA)";
    return false;
}

namespace {
// Why a stored directory cannot be reached, or "" when it can.
std::string unreachable_directory(const std::string& stored) {
    resolved_path res = resolve_existing(stored);
    switch (res.status) {
    case resolve_status::ok: return {};
    case resolve_status::unmapped_drive:
        return std::string("drive ") + res.drive + ": is not mapped (set KORVANE_DRIVE_" + res.drive + ")";
    case resolve_status::not_found: return "the directory does not exist";
    default: return std::strerror(res.err);
    }
}
}  // namespace

std::vector<doc_target> all_targets(data_dir& dir, std::vector<unreached_place>* unreached) {
    std::vector<doc_target> out;
    for (const doc_type& t : doc_types) {
        if (t.kind == doc_kind::menu || t.kind == doc_kind::ad || t.kind == doc_kind::filelist) continue;
        resolved_path res = resolve_existing(dir.bbs_path + t.name);
        if (res.status != resolve_status::not_found) out.push_back({t.kind, "", 0});
    }
    std::vector<found_file> found;
    std::string m = menu_dir(dir);
    if (!m.empty() && list_matching(m, "*.mnu", found)) {
        for (const found_file& f : found) out.push_back({doc_kind::menu, f.name, 0});
    } else if (!m.empty() && unreached) {
        const int listing_errno = errno;
        std::string why = unreachable_directory(m);
        unreached->push_back({"the menus", m, why.empty() ? std::strerror(listing_errno) : why});
    }
    if (const std::string* a = dir.file_areas()) {
        file_area area;
        std::vector<unsigned> seen;
        for (std::size_t pos = 0; pos + file_area::record_size <= a->size(); pos += file_area::record_size) {
            std::memcpy(area.data(), a->data() + pos, file_area::record_size);
            unsigned n = area.get(file_area::area_number);
            if (n == 0 || std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
            seen.push_back(n);
            if (resolve_existing(filelist_bbs_path(area)).ok())
                out.push_back({doc_kind::filelist, "", n});
            else if (std::string why = unreachable_directory(listing_directory(area)); !why.empty() && unreached)
                unreached->push_back({"the listing of file area " + std::to_string(n), listing_directory(area), why});
        }
    }
    found.clear();
    if (list_matching(dir.bbs_path.empty() ? "." : dir.bbs_path, "*.ad", found))
        for (const found_file& f : found) out.push_back({doc_kind::ad, f.name, 0});
    return out;
}

std::string write_failure::message() const {
    if (error) return error.message();
    return file + " " + why;
}

const char* write_failure::outcome() const {
    return pending ? "not yet all written: the next program to look at the data directory finishes it"
                   : "nothing written";
}

namespace {

// A file about to be written, held locked from before the first write to after the last.
struct held_file {
    std::string host;
    std::string make_dir;       // a menu or listing directory to make before the file is written
    locked_file file;           // the file as it is now (none when it does not exist yet)
    bool merged_again = false;  // written since it was read: `now` and `bytes` are what it holds and gets
    std::string now, bytes;
};

write_failure where_to_write(const pending_write& w, held_file& h) {
    resolved_path res = resolve_for_create(w.stored);
    if (res.status == resolve_status::unmapped_drive)
        return {
            {},
            w.stored,
            std::string("is on drive ") + res.drive + ":, which is not mapped (set KORVANE_DRIVE_" + res.drive + ")"};
    if (res.ok()) {
        h.host = res.host;
        return {};
    }
    // A menu or listing directory is made, once every file has been checked:
    // a board restored onto a new machine gets the places its documents name.
    const std::string dir = stored_directory(w.stored);
    if (res.status == resolve_status::not_found && res.err == ENOENT && !dir.empty() &&
        (w.target.kind == doc_kind::menu || w.target.kind == doc_kind::filelist)) {
        h.make_dir = dir;
        return {};
    }
    if (res.status == resolve_status::not_found && res.err == ENOENT)
        return {{}, w.stored, "is in a directory that does not exist"};
    if (res.status == resolve_status::not_found) return {{}, w.stored, "names a directory, not a file"};
    return {file_error{res.host, "open", res.err}, "", ""};
}

// The file's place, made where it is missing.
write_failure make_place(const pending_write& w, held_file& h) {
    resolved_path made = make_directories(h.make_dir);
    if (made.status == resolve_status::error) return {file_error{made.host, "mkdir", made.err}, "", ""};
    resolved_path res = resolve_for_create(w.stored);
    if (!res.ok()) return {{}, w.stored, "is in a directory that could not be made"};
    h.host = res.host;
    return {};
}

// Locks the file whole when it exists (a file this account may not write may
// still be replaced by a new file renamed over it: a read lock keeps the other
// writers out all the same); a file another program made since it was found
// missing, or removed since it was read, counts as changed.
write_failure lock_one(const pending_write& w, held_file& h, lock_wait& wait) {
    if (h.host.empty()) return {};  // in a directory still to be made: nobody holds it
    const file_error e = open_locked(h.host, w.target.label(), wait, h.file);
    if (e) {
        if (std::string_view(e.step) == "open" && e.err == ENOENT) {
            if (w.existed) return {{}, w.target.label(), "was removed by another program since it was read"};
            return {};
        }
        if (std::string_view(e.step) == STEP_LOCK && e.err == EWOULDBLOCK)
            return {{}, w.target.label(), "is in use by another program"};
        return {e, "", ""};
    }
    if (!w.existed) return {{}, w.target.label(), "was made by another program since kvcfg looked for it"};
    if (!file_changed_since(w.read, h.host, h.file.fd.get())) return {};
    if (!w.merge_again) return {{}, w.target.label(), "was changed by another program since it was read"};
    // Read again under the lock and merged with what it holds now: the commit writes that.
    if (file_error r = read_locked_file(h.file, h.now)) return {r, "", ""};
    std::string why;
    if (!w.merge_again(h.now, h.bytes, why)) return {{}, w.target.label(), why};
    h.merged_again = true;
    return {};
}

// Files the BBS keeps open and writes through: written in place, never renamed over.
bool keeps_identity(doc_kind k) { return k == doc_kind::userlist || k == doc_kind::filelist; }

// The data directory on the host, as the programs find it: where the record of intent goes.
std::string intent_dir_now() {
    char buf[BBS_PATH_SIZE_LISTER];
    std::string error;
    if (bbs_path_init(buf, sizeof buf, error) != 0) return ".";
    return data_dir_host(buf);
}

// Every file of an import or a set, all or none, across a full disk and a
// kill: the one commit (platform/write_intent.h), with the files held locked.
write_failure commit_writes(const std::vector<pending_write>& writes, const std::vector<held_file>& held,
                            lock_wait& wait) {
    std::vector<content_piece> pieces(writes.size());
    std::vector<intent_file> files(writes.size());
    auto bytes_of = [&](std::size_t n) -> const std::string& {
        return held[n].merged_again ? held[n].bytes : writes[n].bytes;
    };
    auto before_of = [&](std::size_t n) -> const std::string& {
        return held[n].merged_again ? held[n].now : writes[n].before;
    };
    for (std::size_t n = 0; n < writes.size(); ++n) {
        pieces[n] = {.bytes = bytes_of(n), .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr};
        files[n].host_path = held[n].host;
        files[n].in_place = keeps_identity(writes[n].target.kind);
        files[n].fd = held[n].file.writable ? held[n].file.fd.get() : -1;
        files[n].contents = std::span<const content_piece>(&pieces[n], 1);
    }
    // Each file is journalled before the commit makes any of it visible.
    std::vector<journal_write> entries;
    for (std::size_t n = 0; n < writes.size(); ++n)
        entries.push_back(journal_write::whole(
            held[n].host, writes[n].existed ? std::optional<std::string_view>(before_of(n)) : std::nullopt,
            bytes_of(n)));
    commit_result r = commit_files(intent_dir_now(), files, wait);
    for (journal_write& e : entries) e.finish(!r.error || r.pending);
    dir_cache_flush();
    write_failure failure;
    failure.error = r.error;
    failure.pending = r.pending;
    return failure;
}

}  // namespace

// The one place kvcfg writes data files: import and set both come here.
write_failure write_files(const std::vector<pending_write>& writes) {
    std::vector<held_file> held(writes.size());
    stderr_lock_wait wait;
    for (std::size_t n = 0; n < writes.size(); ++n) {
        if (write_failure f = where_to_write(writes[n], held[n])) return f;
        if (write_failure f = lock_one(writes[n], held[n], wait)) return f;
    }
    // Directories a restore needs are made before the commit (an empty one is no file written).
    for (std::size_t n = 0; n < writes.size(); ++n)
        if (!held[n].make_dir.empty())
            if (write_failure f = make_place(writes[n], held[n])) return f;
    return commit_writes(writes, held, wait);
}

write_failure write_record(const record_write& w, const record_change& change, std::string& refused) {
    pending_write where;
    where.target = w.target;
    where.stored = w.stored;
    held_file h;
    if (write_failure f = where_to_write(where, h)) return f;
    const io_fd fd(host_io().open(h.host.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.ok()) return {file_error_now(h.host, "open"), "", ""};
    stderr_lock_wait wait;
    const std::string name = w.target.label();
    const shared_records file{.fd = fd.get(), .host = h.host, .name = name, .record_size = w.size, .wait = wait};
    // The record as it is now: the BBS may have raised a counter since kvcfg read it.
    const store_result r = change_record(file, w.index, [&](std::uint8_t* rec) {
        std::string record(reinterpret_cast<const char*>(rec), w.size);
        refused = change(record);
        if (!refused.empty()) return false;
        std::memcpy(rec, record.data(), w.size);
        return true;
    });
    if (r.status == store_status::gone) return {{}, name, "was cut short by another program"};
    if (r.status == store_status::failed) {
        if (std::string_view(r.error.step) == STEP_LOCK && r.error.err == EWOULDBLOCK)
            return {{}, name, "is in use by another program"};
        return {r.error, "", ""};
    }
    return {};
}
