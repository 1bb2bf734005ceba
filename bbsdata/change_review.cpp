/*
 * Turns the differences between record images into lines for the sysop to read. review_record sets
 * two images of one record side by side, while review_kept sets three images of a whole file side
 * by side and pairs their records by key. Both walk the layout's field table, leave the question
 * of whether a field differs to merge_field_same, and append to the caller's vector. The wording
 * comes last, when text() is called on a finished line.
 */
#include "bbsdata/change_review.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "bbsdata/packed_date.h"

namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

// Built by appending: GCC 12 misreports "text" + std::string as an overlap.
std::string quoted(std::string_view text) {
    std::string s(1, '"');
    s += text;
    s += '"';
    return s;
}

const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

// A line without a field has its whole message in `after`. For a kept line that message brings its
// own comma, so it joins straight on to the record: "kept: events.bbs event 2, added by another
// program".
std::string review_line::text() const {
    std::string s;
    if (kept) s = "kept: ";
    s += file;
    if (!record.empty()) s.append(" ").append(record);
    if (kept) {
        if (!field.empty()) s.append(" ").append(field);
        s += field.empty() ? after : std::string(", changed by another program");
        return s;
    }
    s += ": ";
    if (!field.empty()) s.append(field).append(": ").append(before).append(" -> ");
    return s + after;
}

std::string review_value(const field_desc& f, const std::uint8_t* rec) {
    if (f.kind == value_kind::text) return quoted(stored_text(rec, f.off, f.size));
    // Must stand before the call to field_value, which is for numbers of up to four bytes. At most
    // eight bytes are shown, and "..." tells that the field goes on.
    if (f.size > 4) {
        std::string s;
        for (std::size_t i = 0; i < f.size && i < 8; ++i) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", rec[f.off + i]);
            s += buf;
        }
        return f.size > 8 ? s + "..." : s;
    }
    const std::int64_t v = field_value(f, rec);
    if (f.hidden) return hex(static_cast<std::uint32_t>(v));  // bits no screen shows, in their places
    switch (f.kind) {
    case value_kind::date: return v ? date_to_mmddyy(static_cast<packed_date>(v)) : std::string("none");
    case value_kind::time: return time_of_day_text(static_cast<std::uint16_t>(v));
    case value_kind::flags: {
        std::string letters = flag_letters(static_cast<std::uint32_t>(v));
        return letters.empty() ? std::string("none") : letters;
    }
    case value_kind::boolean: return v ? "Yes" : "No";
    case value_kind::choice: {
        const char* name = choice_label(f, v);
        // A stored number that the table has no name for is shown as the number, so a damaged or
        // unknown value still appears in the review.
        return name ? std::string(name) : std::to_string(v);
    }
    case value_kind::key: return v ? quoted(std::string(1, static_cast<char>(v))) : std::string("none");
    default: return std::to_string(v);
    }
}

std::string review_record_title(const record_file_kind& kind, const std::uint8_t* rec, std::size_t place) {
    std::string title = record_title(kind, rec, place);
    // Areas by number and name: both share the name's place.
    if (kind.identity == record_identity::area_number) title.append(" ").append(quoted(stored_text(rec, 2, 41)));
    return title;
}

void review_record(std::vector<review_line>& out, const char* file, const record_layout& layout,
                   const std::string& record, const std::uint8_t* before, const std::uint8_t* after) {
    // A record that came or went as a whole gets one line with an empty field, which text() gives
    // as "events.bbs event 2: added".
    if (!before || !after) {
        out.push_back({file, record, "", "", before ? "deleted" : "added"});
        return;
    }
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        if (merge_field_same(layout, i, before, after)) continue;
        const field_desc& f = layout.fields[i];
        out.push_back({file, record, field_title(f), review_value(f, before), review_value(f, after)});
    }
}

void review_kept(std::vector<review_line>& out, const record_file_kind& kind, std::string_view base,
                 std::string_view now, std::string_view wanted) {
    if (now == base) return;
    const record_layout& layout = kind.layout();
    const std::vector<std::string> b = split_records(base, layout.size), n = split_records(now, layout.size),
                                   w = split_records(wanted, layout.size);
    const std::vector<std::string> kb = record_keys(kind, b), kn = record_keys(kind, n), kw = record_keys(kind, w);
    // The maps' keys are views into kb, kn and kw, so those vectors must outlive the maps and stay
    // unchanged. emplace keeps the first record when a key occurs twice.
    std::unordered_map<std::string_view, std::size_t> in_base, in_now, in_wanted;
    for (std::size_t i = 0; i < b.size(); ++i) in_base.emplace(kb[i], i);
    for (std::size_t i = 0; i < n.size(); ++i) in_now.emplace(kn[i], i);
    for (std::size_t i = 0; i < w.size(); ++i) in_wanted.emplace(kw[i], i);
    const char* file = kind.file;
    for (std::size_t j = 0; j < n.size(); ++j) {
        const std::uint8_t* rec = bytes_of(n[j]);
        auto bi = in_base.find(kn[j]);
        if (bi == in_base.end()) {
            if (!in_wanted.count(kn[j]))
                out.push_back({file, review_record_title(kind, rec, j), "", "", ", added by another program", true});
            continue;
        }
        const std::uint8_t* was = bytes_of(b[bi->second]);
        auto wi = in_wanted.find(kn[j]);
        const std::uint8_t* mine = wi != in_wanted.end() ? bytes_of(w[wi->second]) : was;
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            // With 10 in `base` and 20 in `now`, a `wanted` of 10 gives a kept line, while a
            // `wanted` of 30 gives none here.
            if (merge_field_same(layout, i, was, rec)) continue;    // not changed there
            if (!merge_field_same(layout, i, was, mine)) continue;  // changed here too: the save asks
            out.push_back({file, review_record_title(kind, rec, j), field_title(layout.fields[i]), "", "", true});
        }
    }
    // A removed record has no bytes in `now`, so its title and place are taken from `base`.
    for (std::size_t i = 0; i < b.size(); ++i)
        if (!in_now.count(kb[i]))
            out.push_back(
                {file, review_record_title(kind, bytes_of(b[i]), i), "", "", ", removed by another program", true});
}
