// log, diff and undo: the journal of writes read back through the same
// layouts and names as export, and an entry's old values written back through
// the same locks and merge as every other write.
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "bbsdata/change_journal.h"
#include "bbsdata/file_merge.h"
#include "bbsdata/shared_file.h"
#include "kvcfg/commands.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "platform/host_path.h"

namespace {

using ojson = nlohmann::ordered_json;

// Gives the host path with symbolic links resolved, so that one file reached by two spellings
// yields one string. That string is the key in `file_names` and the file filter of a journal
// query. Empty when the stored path does not resolve to an existing file; if only realpath fails,
// the resolved path is used as it is.
std::string host_of(const std::string& stored) {
    resolved_path r = resolve_existing(stored);
    if (!r.ok()) return {};
    char* real = realpath(r.host.c_str(), nullptr);
    if (!real) return r.host;
    std::string out(real);
    // realpath allocated the buffer itself because it was given a null one, so it is freed here
    // once copied.
    std::free(real);
    return out;
}

// The journal's own name for each file it holds: the files of the data
// directory by kvcfg's names, a listing by its area, a menu by its name.
struct file_names {
    // Making the object costs nothing; the directory is walked at the first lookup.
    explicit file_names(data_dir& d) : dir(d) {}
    data_dir& dir;
    std::map<std::string, doc_target> by_host;
    bool read = false;

    void load() {
        // The walk is done once per object, and files made after it are not seen. Targets without
        // a path, or whose file does not exist, are passed over, and when two targets share a host
        // path the first one stays.
        if (read) return;
        read = true;
        for (const doc_target& t : all_targets(dir)) {
            std::string stored, error;
            if (!target_path(dir, t, stored, error)) continue;
            std::string host = host_of(stored);
            if (!host.empty()) by_host.emplace(host, t);
        }
    }
    const doc_target* target(const std::string& host) {
        // The pointer returned below points into the map. It stays good for the life of this
        // object, as the map is filled once and nothing is erased from it.
        load();
        auto it = by_host.find(host);
        return it == by_host.end() ? nullptr : &it->second;
    }
    std::string label(const std::string& host) {
        const doc_target* t = target(host);
        return t ? t->label() : base_name_of(host);
    }
    // The prefix of a key: config, msgarea, userlist, filelist[12], menu[MAIN].
    std::string prefix(const std::string& host) {
        // Field names from the journal are appended straight to this prefix, so it carries no
        // separator of its own.
        const doc_target* t = target(host);
        if (t) {
            switch (t->kind) {
            case doc_kind::config: return "config";
            case doc_kind::kvconf: return "kvconf";
            case doc_kind::filelist: return "filelist[" + std::to_string(t->area) + "]";
            // Cut at the first full stop: "MAIN.MNU" gives menu[MAIN].
            case doc_kind::menu: return "menu[" + t->name.substr(0, t->name.find('.')) + "]";
            case doc_kind::ad: return t->name;
            default: {
                // The kind's name without its extension: "msgarea.bbs" gives "msgarea".
                std::string n = doc_type_of(t->kind).name;
                return n.substr(0, n.find('.'));
            }
            }
        }
        // Reached when the host path is not among the current targets, for instance because the
        // file has since gone. The name alone must then do, compared in lower case. "files.bbs" is
        // kept whole, extension included, and so is any name that matches no rule.
        std::string b = base_name_lower(host);
        if (b == "config.bbs") return "config";
        if (b == "kvconf.cfg") return "kvconf";
        if (b.size() > 4 && b.substr(b.size() - 4) == ".bbs" && b != "files.bbs") return b.substr(0, b.size() - 4);
        return base_name_of(host);
    }
    // The document kind of a file, by its target or its name.
    bool kind_of(const std::string& host, doc_target& out) {
        if (const doc_target* t = target(host)) {
            out = *t;
            return true;
        }
        // Without a target the kind is guessed from the lower-case file name. The loop leaves out
        // menus, advertisements and listings, which are told by the tests after it.
        const std::string b = base_name_lower(host);
        for (const doc_type& t : doc_types)
            if (t.kind != doc_kind::menu && t.kind != doc_kind::ad && t.kind != doc_kind::filelist && b == t.name) {
                out = {t.kind, "", 0};
                return true;
            }
        if (b == "filelist.bbs") {
            // The name does not tell which area the listing belongs to, so the number stays 0.
            out = {doc_kind::filelist, "", 0};
            return true;
        }
        // The length test keeps a bare ".mnu", with nothing before the extension, from passing as
        // a menu.
        if (b.size() > 4 && b.substr(b.size() - 4) == ".mnu") {
            out = {doc_kind::menu, base_name_of(host), 0};
            return true;
        }
        if (b.size() > 3 && b.substr(b.size() - 3) == ".ad") {
            out = {doc_kind::ad, base_name_of(host), 0};
            return true;
        }
        return false;
    }
};

// "2027-01-01", "2027-01-01 21:30", "2027-01-01T21:30:05" (local time), or
// "30m", "2h", "3d", "1w" ago; "today", "yesterday".
bool parse_when(const std::string& s, std::int64_t& usec) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // A relative time is digits and then exactly one unit letter: the first character that is not
    // a digit must be the last one. "m" means minutes; there is no unit for months.
    if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0])) && std::strchr("smhdw", s.back()) &&
        s.find_first_not_of("0123456789") == s.size() - 1) {
        const long long n = std::stoll(s.substr(0, s.size() - 1));
        const long long unit = s.back() == 's'   ? 1
                               : s.back() == 'm' ? 60
                               : s.back() == 'h' ? 3600
                               : s.back() == 'd' ? 86400
                                                 : 604800;
        // "90m" takes 90 * 60 = 5400 seconds off the present time; the result is in microseconds,
        // as the journal's times are.
        usec = (now - n * unit) * 1000000;
        return true;
    }
    std::tm tm{};
    time_t t = static_cast<time_t>(now);
    localtime_r(&t, &tm);
    if (s == "today" || s == "yesterday") {
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        // On the first of a month this gives day 0, which mktime turns into the last day of the
        // month before.
        if (s == "yesterday") tm.tm_mday -= 1;
    } else {
        int y, mo, d, h = 0, mi = 0, se = 0;
        char sep = 0;
        // The count of converted items tells the forms apart: 3 is a date alone, 6 adds hours and
        // minutes, 7 adds seconds. With 4 or 5 the time is cut short, as in "2027-01-01 21", and
        // is refused. A date alone keeps the zeros set above, so it means midnight.
        int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &se);
        if (n != 3 && n < 6) return false;
        if (n > 3 && sep != ' ' && sep != 'T') return false;
        if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
        tm = {};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = se;
    }
    // Lets the C library work out whether summer time applied at that moment. For "today" and
    // "yesterday" the flag copied from the present could be wrong, when the clocks changed in
    // between.
    tm.tm_isdst = -1;
    const time_t at = mktime(&tm);
    if (at == static_cast<time_t>(-1)) return false;
    usec = static_cast<std::int64_t>(at) * 1000000;
    return true;
}

// An entry's time: local "2027-01-01 21:30:05" for people, UTC "2027-01-01T20:30:05Z" for documents.
enum class time_form { local, utc };
std::string time_text(std::int64_t usec, time_form form) {
    // The fraction of a second is dropped, so two entries can show the same time; the entry number
    // tells them apart.
    const time_t t = static_cast<time_t>(usec / 1000000);
    std::tm tm{};
    if (form == time_form::utc)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, form == time_form::utc ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

int fail(int status, const std::string& what) {
    // Hands the status back so that a caller can report and return in one statement. The commands
    // use 1 for a request that cannot be met and 2 for trouble with the journal or a file.
    std::fprintf(stderr, "kvcfg: %s\n", what.c_str());
    return status;
}

// Prints its own message on failure, so callers only return 2. An empty path means that
// journalling is switched off, which is told apart from a journal that cannot be read.
bool open_journal(std::unique_ptr<journal_reader>& out) {
    const std::string path = journal_path();
    if (path.empty()) {
        std::fprintf(stderr, "kvcfg: the journal is off (KORVANE_JOURNAL=off)\n");
        return false;
    }
    out = std::make_unique<journal_reader>(path);
    if (!out->ok()) {
        std::fprintf(stderr, "kvcfg: the journal %s\n", out->error().c_str());
        return false;
    }
    return true;
}

bool entry_number(std::string s, long long& id) {
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    // Eighteen digits always fit in a long long, so stoll below cannot overflow.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    id = std::stoll(s);
    // Zero is refused because a query or a link with id 0 means "no entry" throughout these
    // commands.
    return id > 0;
}

// The host paths the FILE arguments name.
bool files_named(data_dir& dir, const std::vector<std::string>& names, std::vector<std::string>& hosts) {
    for (const std::string& n : names) {
        doc_target t;
        std::string stored, error;
        // The comma expression prints the message and then returns false; the status from `fail`
        // is dropped, and the caller chooses its own.
        if (!parse_target(n, t, error) || !target_path(dir, t, stored, error)) return fail(1, error), false;
        std::string host = host_of(stored);
        // A file that does not exist now may still have entries in the journal. The path it would
        // be created at is used for the query instead.
        if (host.empty()) {
            resolved_path r = resolve_for_create(stored);
            host = r.host;
        }
        hosts.push_back(host);
    }
    return true;
}

std::vector<std::string> keyed_fields(file_names& names, const journal_entry& e) {
    const std::string prefix = names.prefix(e.file);
    std::vector<std::string> out;
    // An item starting with "and " is a phrase, not a field, and gets no prefix. The others are
    // joined without a separator, so they must bring their own full stop or bracket.
    for (const std::string& f : e.fields) out.push_back(f.rfind("and ", 0) == 0 ? f : prefix + f);
    return out;
}

// Each mark brings its leading blank, so the result can be put straight after other text; a
// finished entry with no links that can be undone gives an empty string. One undone by entry 15
// gives " [undone by #15]".
std::string marks_of(const journal_entry& e) {
    std::string m;
    if (e.state != journal_state::done) m += std::string(" [") + journal_state_name(e.state) + "]";
    if (e.undoes) m += " [undo of #" + std::to_string(e.undoes) + "]";
    if (e.undone_by) m += " [undone by #" + std::to_string(e.undone_by) + "]";
    if (!e.undoable) m += " [too large to undo]";
    return m;
}

std::string what_of(file_names& names, const journal_entry& e) {
    std::vector<std::string> fields = keyed_fields(names, e);
    std::string out;
    for (const std::string& f : fields) out += (out.empty() ? "" : ", ") + f;
    // Only an entry that names no fields gets a general phrase, such as "64 bytes added". A
    // records entry without fields stays blank.
    if (out.empty()) {
        if (e.kind == journal_kind::append)
            out = std::to_string(e.count) + " bytes added";
        else if (e.kind == journal_kind::whole)
            out = e.existed ? "the whole file" : "the file made";
    }
    return out;
}

// --- diff ------------------------------------------------------------------

std::string shown(const ojson& v) { return v.dump(); }

// Turns nested JSON into a map from path to plain value. {"records":[{"name":"A"}]} becomes
// records[1].name = "A", as array places are counted from 1. An empty object or array leaves no
// key at all.
void flatten(const ojson& v, const std::string& at, std::map<std::string, ojson>& out) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            // This member describes the bytes exported, not a setting, and would show up as a
            // change in each comparison. It is dropped only at the top level.
            if (at.empty() && it.key() == "exported_from") continue;
            flatten(it.value(), at.empty() ? it.key() : at + "." + it.key(), out);
        }
    } else if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i) flatten(v[i], at + "[" + std::to_string(i + 1) + "]", out);
    } else {
        out[at] = v;
    }
}

// One line of a comparison. An empty `from` or `to` means there is no value on that side; an empty
// JSON string is shown as two quotes and so is not mistaken for it.
struct diff_line {
    std::string key;
    std::string from, to;  // shown values; "" with `note`
    std::string note;      // "added", "removed"
};

// Only the end of the key is looked at, so the record or prefix before it does not matter. The
// length test must come first, or the subtraction would wrap round on a short key.
bool is_secret(const std::string& key) { return key.size() >= 8 && key.compare(key.size() - 8, 8, "password") == 0; }

// A password is never shown: only that it changed.
void hide_secrets(std::vector<diff_line>& out, std::size_t from) {
    // Starts at `from`, so lines already in the list are left alone.
    for (std::size_t i = from; i < out.size(); ++i)
        if (is_secret(out[i].key)) {
            // The quotes are part of the text, so it is still a JSON string when `diff_json`
            // parses it. A side without a value stays empty, which keeps "added" and "removed"
            // apart from a change.
            if (!out[i].from.empty()) out[i].from = "\"(hidden)\"";
            if (!out[i].to.empty()) out[i].to = "\"(hidden)\"";
        }
}

void diff_flat(const std::string& prefix, const std::map<std::string, ojson>& a, const std::map<std::string, ojson>& b,
               std::vector<diff_line>& out) {
    // Remembers where this call's lines begin, for hiding passwords at the end. Changed and
    // removed keys come first and added ones after them, each group in the map's text order, where
    // records[10] precedes records[2].
    const std::size_t first = out.size();
    for (const auto& [k, v] : a) {
        auto it = b.find(k);
        if (it == b.end())
            out.push_back({prefix + k, shown(v), "", "removed"});
        else if (it->second != v)
            out.push_back({prefix + k, shown(v), shown(it->second), ""});
    }
    for (const auto& [k, v] : b)
        if (!a.count(k)) out.push_back({prefix + k, "", shown(v), "added"});
    hide_secrets(out, first);
}

std::map<std::string, ojson> record_values(const record_layout& layout, const std::string& rec) {
    // The record goes through the same export as a document, so a comparison uses the document's
    // field names and value forms. `rec` must hold one whole record, as the export reads it by the
    // layout.
    std::string text;
    json_writer w(text);
    export_record(w, layout, reinterpret_cast<const std::uint8_t*>(rec.data()));
    std::map<std::string, ojson> flat;
    flatten(ojson::parse(text), "", flat);
    return flat;
}

void diff_records(const std::string& prefix, const doc_type& type, const record_file_kind& kind, std::size_t first,
                  std::string_view before, std::string_view after, bool by_identity, std::vector<diff_line>& out) {
    const std::size_t size = type.record->size;
    // `first` is the place in the file of the first record in both lists, so that keys name places
    // in the file and not within the piece.
    const std::vector<std::string> a = split_records(before, size), b = split_records(after, size);
    auto one = [&](const std::string& where, const std::string& x, const std::string& y) {
        std::map<std::string, ojson> fx = record_values(*type.record, x), fy = record_values(*type.record, y);
        std::vector<diff_line> lines;
        // Compared with an empty prefix, as the record's key is put in front below. Passwords are
        // already hidden by the time the lines are copied.
        diff_flat("", fx, fy, lines);
        for (diff_line& l : lines) out.push_back({prefix + where + "." + l.key, l.from, l.to, l.note});
    };
    for_each_record_change(
        kind, a, b, first, by_identity,
        [&](record_difference c, const std::string& key, const std::string& was, const std::string& is) {
            // A record found on one side only gets a single line without its values; a changed one
            // gets a line for each field that differs.
            if (c == record_difference::changed)
                one(key, was, is);
            else
                out.push_back({prefix + key, "", "", c == record_difference::added ? "added" : "removed"});
        });
}

std::vector<diff_line> diff_entry(file_names& names, const journal_entry& e) {
    std::vector<diff_line> out;
    const std::string prefix = names.prefix(e.file);
    doc_target target;
    // The entry's pieces must have been read by now, or the loop below finds nothing to compare.
    const bool known = names.kind_of(e.file, target);
    // An append has no earlier values to set against new ones, so only its size and the fields it
    // names are listed.
    if (e.kind == journal_kind::append) {
        out.push_back({prefix, "", "", std::to_string(e.count) + " bytes added"});
        for (const std::string& f : e.fields) out.push_back({prefix + f, "", "", ""});
        return out;
    }
    if (!e.undoable) {
        out.push_back({prefix, "", "", "too large: only its place and hash were kept"});
        return out;
    }
    for (const journal_piece& p : e.pieces) {
        if (!known) {
            out.push_back({prefix, std::to_string(p.old_bytes.size()) + " bytes",
                           std::to_string(p.new_bytes.size()) + " bytes", ""});
            continue;
        }
        const doc_type& type = doc_type_of(target.kind);
        const record_file_kind* kind = record_kind_of(target.kind);
        if (kind) {
            // The byte offset becomes a record place: offset 3072 with records of 1024 bytes gives
            // 3.
            const std::size_t first = static_cast<std::size_t>(p.offset / type.record->size);
            // A whole-file write may insert or remove records and so shift those behind them;
            // pairing by place would then report each shifted record as changed. Kinds identified
            // by place, or with one record, have nothing else to pair by.
            const bool by_identity = e.kind == journal_kind::whole && kind->identity != record_identity::place &&
                                     kind->identity != record_identity::one_record;
            diff_records(prefix, type, *kind, first, p.old_bytes, p.new_bytes, by_identity, out);
        } else {
            std::map<std::string, ojson> a, b;
            try {
                // For a file the entry made, `a` stays empty and each value comes out as "added".
                if (e.existed) flatten(ojson::parse(export_document(target, p.old_bytes)), "", a);
                flatten(ojson::parse(export_document(target, p.new_bytes)), "", b);
            } catch (const std::exception&) {
                // The failure is noted as a line and the remaining pieces are still compared.
                out.push_back({prefix, "", "", "the file's bytes could not be read as a document"});
                continue;
            }
            diff_flat(prefix + ".", a, b, out);
        }
    }
    return out;
}

void print_diff(const std::vector<diff_line>& lines) {
    for (const diff_line& l : lines) {
        // Three forms: a key with its note, a bare key, and old and new values. A value on one
        // side only is printed against "(none)", so its "added" or "removed" need not be printed
        // as well.
        if (!l.note.empty() && l.from.empty() && l.to.empty())
            std::printf("%s: %s\n", l.key.c_str(), l.note.c_str());
        else if (l.note.empty() && l.from.empty() && l.to.empty())
            std::printf("%s\n", l.key.c_str());
        else
            std::printf("%s: %s \u2192 %s\n", l.key.c_str(), l.from.empty() ? "(none)" : l.from.c_str(),
                        l.to.empty() ? "(none)" : l.to.c_str());
    }
}

ojson diff_json(const std::vector<diff_line>& lines) {
    ojson a = ojson::array();
    // Empty parts are left out of the object: a removed value has "old" and "note" but no "new".
    for (const diff_line& l : lines) {
        ojson o;
        o["key"] = l.key;
        if (!l.from.empty()) o["old"] = ojson::parse(l.from);
        if (!l.to.empty()) o["new"] = ojson::parse(l.to);
        if (!l.note.empty()) o["note"] = l.note;
        a.push_back(std::move(o));
    }
    return a;
}

ojson entry_json(file_names& names, const journal_entry& e) {
    ojson o;
    o["entry"] = e.id;
    // Documents get UTC, while the printed list shows local time.
    o["time"] = time_text(e.at_usec, time_form::utc);
    o["program"] = e.program;
    o["account"] = e.account;
    o["file"] = names.label(e.file);
    o["path"] = e.file;
    o["kind"] = journal_kind_name(e.kind);
    o["state"] = journal_state_name(e.state);
    // The links to other entries appear only when they are set, as 0 means there is none.
    if (e.undoes) o["undoes"] = e.undoes;
    if (e.undone_by) o["undone_by"] = e.undone_by;
    o["undoable"] = e.undoable;
    o["fields"] = keyed_fields(names, e);
    return o;
}

void print_entry_line(file_names& names, const journal_entry& e) {
    // The widths are minimums: a longer name pushes the rest of its line to the right and is not
    // cut.
    std::printf("#%lld  %s  %-7s  %-8s  %-13s  %s%s\n", e.id, time_text(e.at_usec, time_form::local).c_str(),
                e.program.c_str(), e.account.c_str(), names.label(e.file).c_str(), what_of(names, e).c_str(),
                marks_of(e).c_str());
}

// --- undo ------------------------------------------------------------------

struct undo_plan {
    std::vector<std::string> left;  // fields changed since, named
};

std::string slot_name(const record_layout& layout, std::size_t i) {
    // Indexes past the named fields count single bytes from 0: with 10 fields, index 12 is "byte
    // 2".
    return i < layout.fields.size() ? field_key(layout.fields[i]) : "byte " + std::to_string(i - layout.fields.size());
}

// One record back to `old` where it still holds `now_wanted` (what the entry wrote).
// Fields changed since are named in `left`; with `partial` the rest are written.
void undo_fields(const record_layout& layout, const std::string& old, const std::string& wrote, std::string& rec,
                 const std::string& where, std::vector<std::string>& left) {
    const auto* o = reinterpret_cast<const std::uint8_t*>(old.data());
    const auto* w = reinterpret_cast<const std::uint8_t*>(wrote.data());
    auto* r = reinterpret_cast<std::uint8_t*>(rec.data());
    // Each field is judged by itself. Say the entry changed 5 to 7: a field still holding 7 goes
    // back to 5, one already at 5 is left without remark, and one now at 9 is somebody's later
    // change and is named in `left`. Fields the entry did not touch keep what the file holds now.
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        if (merge_field_same(layout, i, o, w)) continue;  // the entry did not change it
        if (merge_field_same(layout, i, r, w))
            merge_take_field(layout, i, o, r);
        else if (!merge_field_same(layout, i, r, o))
            left.push_back(where + "." + slot_name(layout, i));
    }
}

// The records of a file saved whole (the areas, the configuration, events):
// put back in a copy of the file as it is now, which replaces it as a whole.
int undo_in_whole_file(const doc_target& target, const std::string& stored, const record_file_kind& kind,
                       const journal_entry& e, bool partial) {
    const record_layout& layout = kind.layout();
    const std::size_t size = layout.size;
    pending_write w{
        .target = target, .stored = stored, .bytes = {}, .existed = true, .before = {}, .read = {}, .merge_again = {}};
    std::string error;
    // A status other than ok with an empty `error` means the file does not exist. The bytes are
    // read afresh here, not taken from the caller's look.
    if (read_stored(stored, w.before, error, &w.read) != read_status::ok)
        return fail(2, error.empty() ? stored + ": no such file" : error);
    w.bytes = w.before;
    std::vector<std::string> left;
    for (const journal_piece& p : e.pieces) {
        for (std::size_t at = 0; at < p.new_bytes.size(); at += size) {
            const std::size_t place = static_cast<std::size_t>(p.offset) + at;
            // A place past the end of the file is skipped; `undo_records` has already named it.
            if (place + size > w.bytes.size()) continue;
            std::string rec = w.bytes.substr(place, size);
            // No place is given for the names, as `left` is only tested for being empty here.
            undo_fields(layout, p.old_bytes.substr(at, size), p.new_bytes.substr(at, size), rec, "", left);
            w.bytes.replace(place, size, rec);
        }
    }
    // The file may have changed since the caller looked at it, so the question is asked again on
    // the bytes just read.
    if (!left.empty() && !partial) return fail(1, "#" + std::to_string(e.id) + " not undone: nothing written");
    // The old values are back already; this counts as success and writes nothing.
    if (w.bytes == w.before) return 0;
    // The mark links the coming write to the entry it undoes. It is cleared before the result is
    // looked at, so that a failed write does not leave it set for a later one.
    journal_mark_next_as_undo_of(e.id);
    write_failure f = write_files({w});
    journal_mark_next_as_undo_of(0);
    if (f) return fail(2, f.message());
    return 0;
}

int undo_records(data_dir& dir, file_names& names, const journal_entry& e, bool partial) {
    doc_target target;
    if (!names.kind_of(e.file, target) || !record_kind_of(target.kind))
        return fail(1, "#" + std::to_string(e.id) + ": " + names.label(e.file) + " holds no records kvcfg knows");
    const record_file_kind& kind = *record_kind_of(target.kind);
    const record_layout& layout = kind.layout();
    const std::size_t size = layout.size;
    const std::string prefix = names.prefix(e.file);
    std::string stored;
    std::string error;
    // When the target gives no path, the one in the entry itself is used.
    if (!target_path(dir, target, stored, error)) stored = e.file;
    // First a look without locks: nothing is written when a field is left and --partial is not given.
    std::string bytes;
    if (read_stored(stored, bytes, error) != read_status::ok)
        return fail(2, error.empty() ? e.file + ": no such file" : error);
    std::vector<std::string> left;
    for (const journal_piece& p : e.pieces) {
        // The loops below step through old and new bytes together, one record at a time. That
        // works only if the piece starts on a record boundary, holds whole records and has both
        // sides equally long: with 128-byte records, offset 100 is refused.
        if (p.offset % size || p.old_bytes.size() != p.new_bytes.size() || p.new_bytes.size() % size)
            return fail(1, "#" + std::to_string(e.id) + ": the records it wrote are not whole records");
        for (std::size_t at = 0; at < p.new_bytes.size(); at += size) {
            // A piece at offset 2048 with 1024-byte records begins at record 2, so its second
            // record is number 3.
            const std::size_t index = static_cast<std::size_t>(p.offset + at) / size;
            const std::string wrote = p.new_bytes.substr(at, size), old = p.old_bytes.substr(at, size);
            const std::string where = prefix + record_place_key(kind, wrote, index);
            // Compares the record's end with the file's size, so a record cut short counts as gone
            // too.
            if ((index + 1) * size > bytes.size()) {
                left.push_back(where + " (no longer in the file)");
                continue;
            }
            std::string rec = bytes.substr(index * size, size);
            // The place may have been given to another record since. Matching keys show that it is
            // still the one the entry wrote; otherwise old values would land in a stranger's
            // record.
            if (record_keys(kind, {rec}) != record_keys(kind, {wrote})) {
                left.push_back(where + " (now another record)");
                continue;
            }
            // `rec` is a copy that is thrown away; this pass only collects the fields that were
            // changed since.
            undo_fields(layout, old, wrote, rec, where, left);
        }
    }
    if (!left.empty() && !partial) {
        for (const std::string& l : left)
            std::fprintf(stderr, "kvcfg: %s was changed since; left as it is\n", l.c_str());
        return fail(1, "#" + std::to_string(e.id) + " not undone: nothing written (--partial writes the rest)");
    }
    for (const std::string& l : left) std::fprintf(stderr, "kvcfg: %s was changed since; left as it is\n", l.c_str());
    // Only the user list and the listings are written one record at a time. The other kinds are
    // put back in a copy of the whole file.
    if (target.kind != doc_kind::userlist && target.kind != doc_kind::filelist)
        return undo_in_whole_file(target, stored, kind, e, partial);
    // Each record is a write of its own, so a failure part of the way leaves the records before it
    // already put back.
    for (const journal_piece& p : e.pieces) {
        for (std::size_t at = 0; at < p.new_bytes.size(); at += size) {
            const std::size_t index = static_cast<std::size_t>(p.offset + at) / size;
            const std::string wrote = p.new_bytes.substr(at, size), old = p.old_bytes.substr(at, size);
            const std::string where = prefix + record_place_key(kind, wrote, index);
            std::string refused;
            // Set again for each record, since each write makes its own journal entry.
            journal_mark_next_as_undo_of(e.id);
            write_failure f = write_record(
                {target, stored, index, size},
                [&](std::string& rec) -> std::string {
                    // The first look was made without locks, so both tests are repeated on the
                    // record handed over for writing. A text returned from here is the reason for
                    // refusing and comes back in `refused`; an empty one lets the write go on.
                    if (record_keys(kind, {rec}) != record_keys(kind, {wrote})) return "now another record";
                    std::vector<std::string> now_left;
                    undo_fields(layout, old, wrote, rec, where, now_left);
                    if (!now_left.empty() && !partial) return "changed meanwhile";
                    return "";
                },
                refused);
            journal_mark_next_as_undo_of(0);
            if (f) return fail(2, f.message());
            if (!refused.empty()) return fail(1, where + ": " + refused + "; not undone");
        }
    }
    return 0;
}

int undo_append(data_dir& dir, file_names& names, const journal_entry& e) {
    // The size and hash of what was added are needed to recognise it, so an append that did not
    // finish cannot be taken back.
    if (e.pieces.empty() || e.state != journal_state::done)
        return fail(1, "#" + std::to_string(e.id) + ": the append did not finish; what it added is not known");
    const std::uint64_t place = e.pieces[0].offset;
    doc_target target;
    std::string stored = e.file, error;
    if (names.kind_of(e.file, target)) target_path(dir, target, stored, error);
    const std::string host = host_of(stored).empty() ? e.file : host_of(stored);
    locked_file f;
    stderr_lock_wait wait;
    // The file is locked before it is read, so the test below and the cut work on the same bytes
    // as far as other programs take the lock.
    if (file_error err = open_locked(host, names.label(e.file), wait, f, false)) return fail(2, err.message());
    std::string bytes;
    if (file_error err = read_locked_file(f, bytes)) return fail(2, err.message());
    // The added bytes must still be the end of the file, unchanged. With an append of 64 bytes at
    // 1000, the file must be exactly 1064 bytes long and the last 64 must match the hash. The size
    // is tested first, so `substr` is not asked for a place past the end.
    if (bytes.size() != place + e.count || journal_hash(std::string_view(bytes).substr(place)) != e.hash)
        return fail(1, "#" + std::to_string(e.id) + " not undone: what it added is no longer the end of " +
                           names.label(e.file) + " as it was added; nothing written");
    // What stood after the place before (a cut record, the end mark) goes back.
    const std::string& tail = e.pieces[0].old_bytes;
    journal_mark_next_as_undo_of(e.id);
    // The journal gets the bytes about to go, and the tail that takes their place, before the file
    // is touched.
    journal_write j = journal_write::record(host, place, bytes.substr(place), tail);
    if (host_io().ftruncate(f.fd.get(), static_cast<off_t>(place)) != 0)
        return fail(2, file_error_now(host, "truncate").message());
    // Written after the cut, so the file ends at `place` plus the tail: a one-byte tail at 1000
    // leaves 1001 bytes.
    if (!tail.empty() && host_io().pwrite_all(f.fd.get(), tail.data(), tail.size(), static_cast<off_t>(place)) != 0)
        return fail(2, file_error_now(host, "write").message());
    if (host_io().fsync(f.fd.get()) != 0) return fail(2, file_error_now(host, "flush").message());
    // Marked finished only after the flush; each failure above returns before this.
    j.finish();
    return 0;
}

int undo_whole(data_dir& dir, file_names& names, const journal_entry& e, bool partial) {
    // A whole-file entry keeps the complete old and new contents as a single piece.
    if (e.pieces.size() != 1) return fail(1, "#" + std::to_string(e.id) + ": nothing kept to undo");
    const journal_piece& p = e.pieces[0];
    doc_target target;
    if (!names.kind_of(e.file, target)) return fail(1, "#" + std::to_string(e.id) + ": not a file kvcfg writes");
    // There is no earlier content to go back to, and undoing would mean deleting the file, which
    // is left to the user.
    if (!e.existed)
        return fail(1, "#" + std::to_string(e.id) + " made " + names.label(e.file) + "; remove it by hand to undo it");
    std::string stored, error;
    if (!target_path(dir, target, stored, error)) return fail(1, error);
    pending_write w{
        .target = target, .stored = stored, .bytes = {}, .existed = false, .before = {}, .read = {}, .merge_again = {}};
    const read_status rs = read_stored(stored, w.before, error, &w.read);
    // A failed read and an absent file are told apart: the first is trouble with the system, the
    // second is reported below as a request that cannot be met.
    if (rs == read_status::failed) return fail(2, error);
    w.existed = rs == read_status::ok;
    if (!w.existed) return fail(1, names.label(e.file) + " is no longer there; nothing written");
    if (const record_file_kind* kind = record_kind_of(target.kind)) {
        // Back to the old records where the file still holds what the entry wrote.
        file_merge_result m = merge_record_file(*kind, p.new_bytes, w.before, p.old_bytes);
        for (const file_conflict& c : m.open)
            std::fprintf(stderr, "kvcfg: %s%s: %s was changed since; left as it is\n", names.label(e.file).c_str(),
                         c.record.empty() ? "" : (" " + c.record).c_str(),
                         c.field_name.empty() ? "the record" : c.field_name.c_str());
        if (!m.open.empty() && !partial)
            return fail(1, "#" + std::to_string(e.id) + " not undone: nothing written (--partial writes the rest)");
        w.bytes = m.bytes;
    } else {
        // Without records there is nothing to merge by, so the file must still be exactly what the
        // entry wrote, and `partial` makes no difference.
        if (w.before != p.new_bytes) {
            return fail(1, "#" + std::to_string(e.id) + " not undone: " + names.label(e.file) +
                               " was changed since; nothing written");
        }
        w.bytes = p.old_bytes;
    }
    // The merge may change nothing, when the old values are back already; then no write and no
    // journal entry are made.
    if (w.bytes == w.before) return 0;
    journal_mark_next_as_undo_of(e.id);
    write_failure f = write_files({w});
    journal_mark_next_as_undo_of(0);
    if (f) return fail(2, f.message() + "; nothing written");
    return 0;
}

}  // namespace

int run_log(data_dir& dir, const journal_options& o) {
    std::unique_ptr<journal_reader> j;
    if (!open_journal(j)) return 2;
    journal_query q;
    // Without --since the query keeps its own default start.
    if (!o.since.empty() && !parse_when(o.since, q.since_usec)) return fail(1, "\"" + o.since + "\" is not a time");
    q.program = o.program;
    if (!files_named(dir, o.files, q.files)) return 1;
    file_names names(dir);
    const std::vector<journal_entry> entries = j->entries(q);
    // Reading the entries can fail after the journal was opened, so its state is asked again
    // before anything is printed.
    if (!j->ok()) return fail(2, j->error());
    if (o.json) {
        // The outer array is put together by hand to give each entry one line; with no entries it
        // comes out as "[]".
        std::string out = "[";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            out += i ? ",\n  " : "\n  ";
            out += entry_json(names, entries[i]).dump();
        }
        out += entries.empty() ? "]\n" : "\n]\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    }
    for (const journal_entry& e : entries) print_entry_line(names, e);
    return 0;
}

int run_diff(data_dir& dir, const journal_options& o) {
    std::unique_ptr<journal_reader> j;
    if (!open_journal(j)) return 2;
    journal_query q;
    long long id = 0;
    // One argument that reads as a number, with no --since, asks for a single entry. With --since,
    // the same argument is taken as a file name.
    if (o.files.size() == 1 && o.since.empty() && entry_number(o.files[0], id)) {
        q.id = id;
    } else {
        if (o.files.size() != 1 || o.since.empty()) return fail(1, "diff takes an entry, or a file and --since WHEN");
        if (!parse_when(o.since, q.since_usec)) return fail(1, "\"" + o.since + "\" is not a time");
        if (!files_named(dir, o.files, q.files)) return 1;
    }
    q.program = o.program;
    std::vector<journal_entry> entries = j->entries(q);
    if (!j->ok()) return fail(2, j->error());
    // Only a missing entry number is an error. A file without changes since the given time prints
    // nothing, or an empty array with --json.
    if (q.id && entries.empty()) return fail(1, "the journal holds no entry #" + std::to_string(id));
    file_names names(dir);
    ojson all = ojson::array();
    // Oldest first: the changes in the order they were made.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        journal_entry& e = *it;
        // The old and new bytes are fetched one entry at a time, just before `diff_entry` needs
        // them.
        j->read_pieces(e);
        const std::vector<diff_line> lines = diff_entry(names, e);
        if (o.json) {
            ojson x = entry_json(names, e);
            x["changes"] = diff_json(lines);
            all.push_back(std::move(x));
        } else {
            // The heading is printed only for a file's history, where it separates one entry's
            // changes from the next.
            if (!q.id) print_entry_line(names, e);
            print_diff(lines);
        }
    }
    // A single entry is printed as one object and not as an array of one. `all[0]` exists, as an
    // empty result for a number has returned above.
    if (o.json) std::printf("%s\n", (q.id ? all[0] : all).dump(2).c_str());
    return 0;
}

int run_undo(data_dir& dir, const journal_options& o) {
    long long id = 0;
    if (o.files.size() != 1 || !entry_number(o.files[0], id)) return fail(1, "undo takes one entry number");
    std::unique_ptr<journal_reader> j;
    if (!open_journal(j)) return 2;
    journal_query q;
    q.id = id;
    std::vector<journal_entry> entries = j->entries(q);
    if (entries.empty()) return fail(1, "the journal holds no entry #" + std::to_string(id));
    journal_entry& e = entries[0];
    // An entry can be undone once. An entry that is itself an undo is not refused here, so undoing
    // it brings the undone change back.
    if (e.undone_by) return fail(1, "#" + std::to_string(id) + " was undone by #" + std::to_string(e.undone_by));
    if (e.state == journal_state::failed) return fail(1, "#" + std::to_string(id) + " failed: it changed nothing");
    if (!e.undoable)
        return fail(1, "#" + std::to_string(id) +
                           " was too large to keep: only its place and hash were kept, so it cannot be undone");
    // Must come before the switch, as the undo functions work from the pieces' bytes.
    j->read_pieces(e);
    file_names names(dir);
    // The kind of write decides the way back. An append is taken back entirely or not at all, so
    // `partial` is not passed to it.
    switch (e.kind) {
    case journal_kind::records: return undo_records(dir, names, e, o.partial);
    case journal_kind::append: return undo_append(dir, names, e);
    case journal_kind::whole: return undo_whole(dir, names, e, o.partial);
    }
    return 1;
}
