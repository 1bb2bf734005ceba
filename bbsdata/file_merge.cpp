/*
 * Merges three versions of a record file, and lists the differences between two, by cutting each
 * version into fixed-size records and matching them through string keys rather than offsets.
 * merge_record_file first walks the records the file holds now, keeping, changing or dropping
 * each, then the wanted records that matched none of them. Where both sides touched a record,
 * merger looks up the earlier choices and files the conflicts in the result. A conflict without a
 * valid choice leaves the file's side standing. The keys depend on record order, since repeated
 * identities are numbered as they come.
 */
#include "bbsdata/file_merge.h"

#include <cctype>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "bbsdata/bbs_config.h"
#include "bbsdata/color_cfg.h"
#include "bbsdata/event_rec.h"
#include "bbsdata/file_area.h"
#include "bbsdata/file_entry.h"
#include "bbsdata/msg_area.h"
#include "bbsdata/user_rec.h"

// Each kind is a function-local static, built on the first call, so it can be used even during
// another file's static initialisation, and the returned reference stays valid until the program's
// statics are destroyed.
const record_file_kind& config_bbs_kind() {
    static const record_file_kind k{"config.bbs", &config_layout, record_identity::one_record};
    return k;
}
const record_file_kind& msgarea_bbs_kind() {
    static const record_file_kind k{"msgarea.bbs", &msg_area_layout, record_identity::area_number};
    return k;
}
const record_file_kind& filearea_bbs_kind() {
    static const record_file_kind k{"filearea.bbs", &file_area_layout, record_identity::area_number};
    return k;
}
// Events are matched by position alone, so an event that moved is seen as a change at its old and
// its new position.
const record_file_kind& events_bbs_kind() {
    static const record_file_kind k{"events.bbs", &event_layout, record_identity::place};
    return k;
}
const record_file_kind& userlist_bbs_kind() {
    static const record_file_kind k{"userlist.bbs", &user_layout, record_identity::user_name};
    return k;
}
const record_file_kind& filelist_bbs_kind() {
    static const record_file_kind k{"filelist.bbs", &file_entry_layout, record_identity::file_name};
    return k;
}
const record_file_kind& kvconf_cfg_kind() {
    static const record_file_kind k{"kvconf.cfg", &color_layout, record_identity::one_record};
    return k;
}

namespace {

// Upper-cases byte by byte in the current C locale. The cast to unsigned char is required because
// toupper is undefined for negative values other than EOF.
std::string folded(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "word N" (built by appending: GCC 12 misreports "text" + std::to_string as an overlap).
std::string numbered(const char* word, std::size_t n) {
    std::string s(word);
    s += std::to_string(n);
    return s;
}

// Low byte first: the bytes 2C 01 give 300. Putting the number together from bytes keeps it
// independent of the host's byte order and of the record's alignment.
unsigned area_number_of(const std::uint8_t* rec) { return rec[0] | static_cast<unsigned>(rec[1]) << 8; }

// Records of one_record and place kinds get an empty identity here; keys_of tells them apart by
// count or by position.
std::string identity_of(const record_file_kind& kind, const std::uint8_t* rec) {
    switch (kind.identity) {
    case record_identity::area_number: return std::to_string(area_number_of(rec));
    case record_identity::file_name:
        return folded(stored_text(rec, file_entry::file_name.off, file_entry::file_name.size));
    case record_identity::user_name: return folded(stored_text(rec, user_rec::user_name.off, user_rec::user_name.size));
    default: return {};
    }
}

// Keys: the identity and which record of that identity it is. Records past
// the base's count are new by place: each side's are its own.
std::vector<std::string> keys_of(const record_file_kind& kind, const std::vector<std::string>& records,
                                 std::size_t base_count, const char* side) {
    std::vector<std::string> keys;
    keys.reserve(records.size());
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Records within the base's count share "#i" on all sides and so match. With 3 base
        // records, index 3 becomes "there 3" in the file and "here 3" in the wanted version, so
        // two events added independently are both kept instead of being merged into one.
        if (kind.identity == record_identity::place) {
            keys.push_back(numbered(i < base_count ? "#" : side, i));
            continue;
        }
        std::string id = identity_of(kind, reinterpret_cast<const std::uint8_t*>(records[i].data()));
        // The count before the increment is used, so the first record of area 5 has key "5" and
        // the second "5\n1". Without the newline the second would read "51" and collide with area
        // 51.
        const std::size_t n = seen[id]++;
        keys.push_back(n ? id + numbered("\n", n) : id);
    }
    return keys;
}

const std::uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint8_t* bytes_of(std::string& s) { return reinterpret_cast<std::uint8_t*>(s.data()); }

std::string field_bytes(const record_layout& layout, std::size_t field, const std::string& rec) {
    // This test must come first: whole_record is the largest size_t and would otherwise pass as a
    // byte index in the next line.
    if (field == whole_record) return rec;
    // Indexes past the table stand for single bytes of the record: with 10 fields, index 14 is the
    // byte at offset 4.
    if (field >= layout.fields.size()) return rec.substr(field - layout.fields.size(), 1);
    return rec.substr(layout.fields[field].off, layout.fields[field].size);
}

merge_choice chosen(const file_merge_choices& choices, const std::string& key, std::size_t field,
                    const std::string& theirs) {
    auto it = choices.find({key, field});
    // A choice made against another value counts as undecided, so the conflict opens again once
    // the file's value has changed. For a record the other program removed, the value compared is
    // the empty string.
    if (it == choices.end() || it->second.theirs != theirs) return merge_choice::undecided;
    return it->second.choice;
}

// Holds only references into the running merge_record_file call, its result included, so it must
// not outlive that call.
struct merger {
    const record_file_kind& kind;
    const record_layout& layout;
    const file_merge_choices& choices;
    file_merge_result& out;

    void conflict(const std::string& key, const std::string& rec_for_title, std::size_t place, std::size_t field,
                  const std::string& theirs_rec, bool deleted_here, merge_choice c) {
        file_conflict fc;
        fc.key = key;
        fc.record = record_title(kind, bytes_of(rec_for_title), place);
        fc.field = field;
        // For whole_record neither branch is taken and both names stay empty.
        if (field < layout.fields.size()) {
            fc.field_name = field_key(layout.fields[field]);
            fc.field_title = field_title(layout.fields[field]);
        } else if (field != whole_record) {
            fc.field_name = fc.field_title = numbered("byte ", field - layout.fields.size());
        }
        fc.deleted_here = deleted_here;
        // An empty record means the file no longer holds it. Taking a field at a non-zero offset
        // from it would make substr throw.
        fc.theirs = theirs_rec.empty() ? std::string() : field_bytes(layout, field, theirs_rec);
        out.conflicts.push_back(fc);
        // The copy into conflicts comes first because this line moves fc away. Undecided conflicts
        // thus stand in both lists.
        if (c == merge_choice::undecided) out.open.push_back(std::move(fc));
    }

    // Both sides changed (or both added) the record: field by field.
    std::string merged(const std::string& key, std::size_t place, const std::string& base, const std::string& here,
                       const std::string& now) {
        const std::size_t size = layout.size;
        // One slot per named field and then one per byte of the record, so that a conflict in a
        // byte no field covers can be decided too. The c.field of a conflict indexes the same
        // array.
        std::vector<merge_choice> picks(layout.fields.size() + size, merge_choice::undecided);
        for (std::size_t i = 0; i < picks.size(); ++i) picks[i] = chosen(choices, key, i, field_bytes(layout, i, now));
        // merge_record writes through a bare pointer, so the string must have its full record size
        // beforehand.
        std::string result(size, '\0');
        for (const merge_conflict& c :
             merge_record(layout, bytes_of(base), bytes_of(here), bytes_of(now), bytes_of(result), picks))
            conflict(key, now, place, c.field, now, false, picks[c.field]);
        return result;
    }
};

// Records beyond the end of the removed list are kept, and a null list keeps them all.
std::string joined(const std::vector<std::string>& records, const std::vector<bool>* removed) {
    std::string s;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!removed || i >= removed->size() || !(*removed)[i]) s += records[i];
    return s;
}

}  // namespace

std::string record_title(const record_file_kind& kind, const std::uint8_t* rec, std::size_t place) {
    switch (kind.identity) {
    case record_identity::area_number: return numbered("area ", area_number_of(rec));
    case record_identity::file_name: {
        std::string name(stored_text(rec, file_entry::file_name.off, file_entry::file_name.size));
        // An entry with an empty name is told by its position, counted from 1: place 4 reads
        // "entry 5".
        return name.empty() ? numbered("entry ", place + 1) : name;
    }
    case record_identity::user_name:
        return std::string("user ").append(stored_text(rec, user_rec::user_name.off, user_rec::user_name.size));
    case record_identity::place: return numbered("event ", place + 1);
    default: return {};  // the file's one record: the file says it all
    }
}

// Judged by the slots and the appended count, not by comparing bytes; an empty file with nothing
// appended has no changes.
bool file_merge_result::changes() const {
    if (appended) return true;
    for (slot_fate f : now_slots)
        if (f != slot_fate::kept) return true;
    return false;
}

// The record size must not be zero, since it is both the divisor and the step. With 384-byte
// records, 868 bytes give three: substr cuts the last to the 100 bytes left and resize adds 284
// zeros.
std::vector<std::string> split_records(std::string_view bytes, std::size_t record_size) {
    std::vector<std::string> out;
    out.reserve(bytes.size() / record_size + 1);
    for (std::size_t at = 0; at < bytes.size(); at += record_size) {
        std::string rec(bytes.substr(at, record_size));
        rec.resize(record_size, '\0');
        out.push_back(std::move(rec));
    }
    return out;
}

std::string record_identity_of(const record_file_kind& kind, const std::uint8_t* rec) { return identity_of(kind, rec); }

std::vector<std::string> record_keys(const record_file_kind& kind, const std::vector<std::string>& records) {
    // Passing the full count as the base's makes every place key a "#i" one, so the side word is
    // not used.
    return keys_of(kind, records, records.size(), "");
}

file_merge_result merge_record_file(const record_file_kind& kind, std::string_view base, std::string_view now,
                                    std::string_view wanted, const file_merge_choices& choices,
                                    const std::vector<bool>* removed_here) {
    const record_layout& layout = kind.layout();
    const std::size_t size = layout.size;
    const std::vector<std::string> b = split_records(base, size), n = split_records(now, size),
                                   w = split_records(wanted, size);
    // All three lists are keyed against the base's record count; with any other count, records by
    // place would not line up between the versions.
    const std::vector<std::string> kb = keys_of(kind, b, b.size(), ""), kn = keys_of(kind, n, b.size(), "there "),
                                   kw = keys_of(kind, w, b.size(), "here ");
    auto is_removed = [&](std::size_t i) { return removed_here && i < removed_here->size() && (*removed_here)[i]; };
    std::unordered_map<std::string, std::size_t> in_base, in_wanted;
    for (std::size_t i = 0; i < b.size(); ++i) in_base.emplace(kb[i], i);
    // Records marked as removed are entered as well, so that the current record with their key
    // finds them and counts as removed here.
    for (std::size_t i = 0; i < w.size(); ++i) in_wanted.emplace(kw[i], i);

    file_merge_result out;
    merger m{kind, layout, choices, out};
    std::vector<std::string> records;
    std::vector<bool> matched(w.size(), false);
    out.now_slots.assign(n.size(), slot_fate::kept);
    out.now_places.assign(n.size(), 0);
    for (std::size_t j = 0; j < n.size(); ++j) {
        const std::string& key = kn[j];
        auto bi = in_base.find(key);
        auto wi = in_wanted.find(key);
        const bool here = wi != in_wanted.end() && !is_removed(wi->second);
        // Set even for a record marked as removed: the second loop is only for wanted records that
        // the file no longer holds.
        if (wi != in_wanted.end()) matched[wi->second] = true;
        std::string rec = n[j];
        if (bi != in_base.end() && here) {
            const std::string& mine = w[wi->second];
            // When the sysop left the record as it was read, rec stays the file's copy, which
            // carries over whatever the other program changed.
            if (mine != b[bi->second]) rec = m.merged(key, j, b[bi->second], mine, n[j]);
        } else if (bi != in_base.end()) {
            // Removed here: gone unless the other program changed it meanwhile.
            bool remove = n[j] == b[bi->second];
            if (!remove) {
                const merge_choice c = chosen(choices, key, whole_record, n[j]);
                m.conflict(key, n[j], j, whole_record, n[j], true, c);
                // Only a choice of mine removes a record that was changed meanwhile; undecided or
                // any other choice keeps it as the file has it.
                remove = c == merge_choice::mine;
            }
            if (remove) {
                out.now_slots[j] = slot_fate::removed;
                // A removed slot adds nothing to records, so its now_places entry stays 0 and
                // means nothing.
                continue;
            }
        } else if (here) {
            // Added on both sides under one identity: where they differ, a conflict per field.
            const std::string& mine = w[wi->second];
            // There is no base to tell who changed what, so each differing field is a conflict.
            // The loop starts from the file's copy in rec and overwrites just the fields decided
            // as mine.
            for (std::size_t i = 0; i < layout.fields.size(); ++i) {
                if (merge_field_same(layout, i, bytes_of(mine), bytes_of(n[j]))) continue;
                const merge_choice c = chosen(choices, key, i, field_bytes(layout, i, n[j]));
                m.conflict(key, n[j], j, i, n[j], false, c);
                if (c == merge_choice::mine) merge_take_field(layout, i, bytes_of(mine), bytes_of(rec));
            }
        }
        // Compared by the final bytes, so a merge that ends with what the file already holds
        // counts as kept and needs no write.
        out.now_slots[j] = rec == n[j] ? slot_fate::kept : slot_fate::changed;
        // Taken before the push, this is the index the record is about to get. If slot 1 of three
        // was removed, slot 2 gets place 1.
        out.now_places[j] = records.size();
        records.push_back(std::move(rec));
    }
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (matched[i] || is_removed(i)) continue;
        auto bi = in_base.find(kw[i]);
        if (bi != in_base.end()) {
            // Removed by the other program: stays removed unless it was changed here.
            if (w[i] == b[bi->second]) continue;
            // The empty value means the file has no such record, so a choice to restore it holds
            // only while the record is still gone. A restored record goes to the end, not to its
            // old position.
            const merge_choice c = chosen(choices, kw[i], whole_record, std::string());
            m.conflict(kw[i], w[i], i, whole_record, std::string(), false, c);
            if (c != merge_choice::mine) continue;
        }
        records.push_back(w[i]);
        ++out.appended;
    }
    // An untouched file takes the wanted records in their own order. The loops above are still
    // needed then, for the slots and the appended count.
    out.wanted_as_is = now == base;
    out.bytes = out.wanted_as_is ? joined(w, removed_here) : joined(records, nullptr);
    return out;
}

// The place counts from 0 and is ignored for areas, whose record must have at least two bytes. An
// area starting with 0C 00 gives "[12]", while a listing entry at place 4 gives "[5]".
std::string record_place_key(const record_file_kind& kind, std::string_view rec, std::size_t place) {
    if (kind.identity == record_identity::one_record) return "";
    std::size_t n = place + 1;
    if (kind.identity == record_identity::area_number) {
        const auto* r = reinterpret_cast<const std::uint8_t*>(rec.data());
        n = r[0] | static_cast<unsigned>(r[1]) << 8;
    }
    std::string key = "[";
    key += std::to_string(n);
    key += ']';
    return key;
}

void for_each_record_change(const record_file_kind& kind, const std::vector<std::string>& before,
                            const std::vector<std::string>& after, std::size_t first, bool by_identity,
                            const record_difference_step& step) {
    static const std::string none;
    if (!by_identity) {
        // Runs to the longer list, so the surplus at the end is reported as added or removed. With
        // first 10, index 2 of a kind without area numbers is told as "[13]".
        for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
            if (i >= before.size())
                step(record_difference::added, record_place_key(kind, after[i], first + i), none, after[i]);
            else if (i >= after.size())
                step(record_difference::removed, record_place_key(kind, before[i], first + i), before[i], none);
            else if (before[i] != after[i])
                step(record_difference::changed, record_place_key(kind, after[i], first + i), before[i], after[i]);
        }
        return;
    }
    const std::vector<std::string> kb = record_keys(kind, before), ka = record_keys(kind, after);
    // The views point into the strings of kb, and those of still into ka, so neither vector may
    // change while these tables are in use.
    std::unordered_map<std::string_view, std::size_t> was;
    for (std::size_t i = 0; i < kb.size(); ++i) was.emplace(kb[i], i);
    const std::unordered_set<std::string_view> still(ka.begin(), ka.end());
    for (std::size_t i = 0; i < ka.size(); ++i) {
        // Matching by key means that a record that only moved is not reported.
        auto w = was.find(ka[i]);
        if (w == was.end())
            step(record_difference::added, record_place_key(kind, after[i], i), none, after[i]);
        else if (before[w->second] != after[i])
            step(record_difference::changed, record_place_key(kind, after[i], i), before[w->second], after[i]);
    }
    // Places here are those in the old list, as the record has none in the new one; first plays no
    // part when matching by identity.
    for (std::size_t i = 0; i < kb.size(); ++i)
        if (!still.count(kb[i]))
            step(record_difference::removed, record_place_key(kind, before[i], i), before[i], none);
}
