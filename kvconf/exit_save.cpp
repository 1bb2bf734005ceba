#include "kvconf/exit_save.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "bbsdata/change_journal.h"
#include "bbsdata/file_merge.h"
#include "bbsdata/record_file.h"
#include "bbsdata/shared_file.h"
#include "kvconf/shared_files.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/file_stamp.h"
#include "tui/colors.h"
#include "tui/window.h"

void exit_save_note_store(editor_file& f, const void* rec, std::size_t size) {
    if (f.added.count(rec)) return;  // new in this run: there is no record as read
    f.originals.try_emplace(rec, static_cast<const char*>(rec), size);
}

void exit_save_note_added(editor_file& f, const void* rec) {
    if (rec) f.added.insert(rec);
}

namespace {

// The three versions of one file as the editor knows two of them: the records
// as read (in the list's order) and the records the sysop wants, with those
// deleted in the editor marked (they hold their places).
struct file_versions {
    std::string base, wanted;
    std::vector<bool> removed;
};

template <typename T, typename Deleted>
file_versions versions_of(const editor_file& f, const record_list<T>& list, Deleted is_deleted) {
    file_versions v;
    v.base.reserve(list.count() * T::record_size);
    v.wanted.reserve(list.count() * T::record_size);
    v.removed.reserve(list.count());
    for (const T* r : list) {
        const char* bytes = reinterpret_cast<const char*>(r->data());
        v.wanted.append(bytes, T::record_size);
        v.removed.push_back(is_deleted(*r));
        if (f.added.count(r)) continue;
        auto it = f.originals.find(r);
        v.base.append(it != f.originals.end() ? it->second.data() : bytes, T::record_size);
    }
    return v;
}

// The sysop's changes to one list, record by record.
template <typename T, typename Deleted>
void review_list(std::vector<review_line>& out, const editor_file& f, const record_file_kind& kind,
                 const record_list<T>& list, Deleted is_deleted) {
    const record_layout& layout = kind.layout();
    for (std::size_t i = 0; i < list.count(); ++i) {
        const T* r = list[i];
        const bool added = f.added.count(r) != 0;
        auto it = f.originals.find(r);
        if (!added && it == f.originals.end()) continue;
        const bool deleted = is_deleted(*r);
        if (added && deleted) continue;  // added and deleted again: the file never sees it
        const auto* before = added ? nullptr : reinterpret_cast<const std::uint8_t*>(it->second.data());
        const std::uint8_t* title_of = before ? before : r->data();
        const std::uint8_t* after = deleted ? nullptr : r->data();
        if (before && after && std::memcmp(before, after, T::record_size) == 0) continue;
        review_record(out, kind.file, layout, review_record_title(kind, title_of, i), before, after);
    }
}

struct saved_file {
    editor_file editor_session::*file;
    const record_file_kind& kind;
    bool (*changed)(const editor_session& s);
    file_versions (*versions)(const editor_session& s);
    void (*review)(const editor_session& s, std::vector<review_line>& out);
};

bool list_changed(const editor_file& f) { return !f.originals.empty() || !f.added.empty(); }

bool msg_area_deleted(const msg_area& a) { return a.get(msg_area::deleted) != 0; }
bool event_deleted(const event_rec& e) { return e.get(event_rec::deleted) != 0; }

std::string_view config_bytes(const editor_session& s) {
    return {reinterpret_cast<const char*>(s.config.data()), bbs_config::record_size};
}

const saved_file saved_files[] = {
    {&editor_session::config_file, config_bbs_kind(),
     [](const editor_session& s) { return s.config_file.base != config_bytes(s); },
     [](const editor_session& s) {
         return file_versions{s.config_file.base, std::string(config_bytes(s)), {false}};
     },
     [](const editor_session& s, std::vector<review_line>& out) {
         const bool read = s.config_file.base.size() == bbs_config::record_size;  // else made by this run
         review_record(out, "config.bbs", config_layout, "",
                       read ? reinterpret_cast<const std::uint8_t*>(s.config_file.base.data()) : nullptr,
                       s.config.data());
     }},
    {&editor_session::msgarea_file, msgarea_bbs_kind(),
     [](const editor_session& s) { return list_changed(s.msgarea_file); },
     [](const editor_session& s) { return versions_of(s.msgarea_file, s.msg_area_list, msg_area_deleted); },
     [](const editor_session& s, std::vector<review_line>& out) {
         review_list(out, s.msgarea_file, msgarea_bbs_kind(), s.msg_area_list, msg_area_deleted);
     }},
    {&editor_session::filearea_file, filearea_bbs_kind(),
     [](const editor_session& s) { return list_changed(s.filearea_file); },
     [](const editor_session& s) { return versions_of(s.filearea_file, s.file_area_list, file_area_is_deleted); },
     [](const editor_session& s, std::vector<review_line>& out) {
         review_list(out, s.filearea_file, filearea_bbs_kind(), s.file_area_list, file_area_is_deleted);
     }},
    {&editor_session::events_file, events_bbs_kind(),
     [](const editor_session& s) { return list_changed(s.events_file); },
     [](const editor_session& s) { return versions_of(s.events_file, s.event_list, event_deleted); },
     [](const editor_session& s, std::vector<review_line>& out) {
         review_list(out, s.events_file, events_bbs_kind(), s.event_list, event_deleted);
     }},
};

std::string bare_name(const editor_session& s, const editor_file& f) { return f.name.substr(std::strlen(s.bbs_path)); }

// The sysop's answer to one conflict: Yes keeps the change made here.
merge_choice ask(const std::string& file, const file_conflict& c) {
    std::string q = c.record.empty() ? file : file + ": " + c.record;
    if (c.field != whole_record)
        q += ": " + c.field_title + " was changed by another program too. Keep your change? (Y/N) ";
    else if (c.deleted_here)
        q += " was deleted here and changed by another program. Delete it? (Y/N) ";
    else
        q += " was deleted by another program and changed here. Keep your change? (Y/N) ";
    return yesno_box("Changed by Another Program", q.c_str(), color_box2_hilite, color_box2_normal, 0, make_pos(23, 50),
                     color_box1_normal) == 1
               ? merge_choice::mine
               : merge_choice::theirs;
}

// Merges and writes one file; false with the message.
bool save_merged(editor_session& session, const saved_file& s, std::string& error) {
    editor_file& f = session.*s.file;
    const std::string bare = bare_name(session, f);
    const file_versions v = s.versions(session);
    file_merge_choices choices;
    for (;;) {
        // Another program's whole-file work on it is waited for, and waits for
        // this; on the file under the name, should another program have renamed a new one in.
        screen_lock_wait wait;
        file_error failure;
        file_lock lock = lock_named_whole({.fd = f.fd.get(), .host = f.host, .name = bare}, wait, failure);
        if (!lock) {
            error = bare + " not saved: " +
                    (std::string_view(failure.step) == STEP_LOCK && failure.err == EWOULDBLOCK
                         ? std::string("in use by another program")
                         : std::strerror(failure.err));
            return false;
        }
        std::string now;
        if (!read_whole_file(f.fd.get(), now)) {
            error = bare + " not saved: unable to read it again (" + std::strerror(errno) + ")";
            return false;
        }
        // Unchanged since it was read: the sysop's records as they are (the merge's own first case).
        const bool as_read = file_stamp_holds(f.stamp, now);
        file_merge_result merged = merge_record_file(s.kind, as_read ? std::string_view(now) : std::string_view(v.base),
                                                     now, v.wanted, choices, &v.removed);
        if (!merged.open.empty()) {
            // Asked with the lock let go, so the BBS never waits on the sysop; then all again.
            lock.release();
            for (const file_conflict& c : merged.open) choices[{c.key, c.field}] = {ask(bare, c), c.theirs};
            continue;
        }
        if (merged.bytes != now) {
            journal_write entry = journal_write::whole(f.host, now, merged.bytes);
            replace_result r = replace_file(f.host, merged.bytes, true);
            entry.finish(r.replaced);
            lock.release();
            if (!r.ok()) {
                error = bare + " not saved: " + r.error.reason();
                return false;
            }
            f.fd = std::move(r.fd);  // the old descriptor is closed
        }
        f.stamp = file_stamp_of_contents(f.fd.get(), merged.bytes);
        return true;
    }
}

// Once written, a file counts as read as it was written: a second try leaves it alone.
void mark_saved(editor_session& s, editor_file& f) {
    f.originals.clear();
    f.added.clear();
    if (&f == &s.config_file) f.base.assign(config_bytes(s));
}

}  // namespace

bool exit_save_needed(const editor_session& session) {
    for (const saved_file& s : saved_files)
        if (s.changed(session)) return true;
    return false;
}

std::vector<review_line> exit_save_review(const editor_session& session) {
    std::vector<review_line> changes, kept;
    for (const saved_file& s : saved_files) {
        if (!s.changed(session)) continue;
        s.review(session, changes);
        const editor_file& f = session.*s.file;
        // What another program wrote meanwhile (a file that cannot be read
        // now is told about by the save itself).
        std::string now;
        if (!read_whole_file(f.fd.get(), now) || file_stamp_holds(f.stamp, now)) continue;
        const file_versions v = s.versions(session);
        review_kept(kept, s.kind, v.base, now, v.wanted);
    }
    changes.insert(changes.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    return changes;
}

bool exit_save(editor_session& session, std::string& error) {
    for (const saved_file& s : saved_files) {
        if (!s.changed(session)) continue;  // not changed here: not written, not asked about
        if (!save_merged(session, s, error)) return false;
        mark_saved(session, session.*s.file);
    }
    return true;
}
