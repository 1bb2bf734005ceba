/*
 * Turns the bytes of a BBS data file into a JSON document and back, driven by record layouts, so
 * that a file exported and imported unchanged comes out byte for byte. Export cuts the file into
 * header, whole records and trailing fragment (shape_of) and writes each field by its kind; odd
 * stored values go out as plain numbers, and leftover bytes as hexadecimal. Import runs during the
 * JSON parse: the parser hands over array elements, and document_importer first settles kind and
 * target, then lays each record into bytes, then checks the document as a whole. The bytes of the
 * file as it is now are consulted throughout, because a value it already holds is accepted even
 * where the screens would refuse it. Problems collect in one list with line and path, and those
 * marked screens_only become warnings under as_is.
 */
#include "kvcfg/document.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "bbsdata/records.h"
#include "platform/cp437.h"

// The rows must stand in the order of doc_kind's values, because doc_type_of uses the value as an
// index. The third column is the header layout, which the menu row alone has; the last is the name
// of the JSON array that holds the records.
const doc_type doc_types[9] = {
    {doc_kind::config, "config.bbs", nullptr, &config_layout, "records"},
    {doc_kind::msgarea, "msgarea.bbs", nullptr, &msg_area_layout, "records"},
    {doc_kind::filearea, "filearea.bbs", nullptr, &file_area_layout, "records"},
    {doc_kind::events, "events.bbs", nullptr, &event_layout, "records"},
    {doc_kind::userlist, "userlist.bbs", nullptr, &user_layout, "records"},
    {doc_kind::kvconf, "kvconf.cfg", nullptr, &color_layout, "records"},
    {doc_kind::menu, "menu", &menu_header_layout, &menu_line_layout, "lines"},
    {doc_kind::filelist, "filelist.bbs", nullptr, &file_entry_layout, "records"},
    {doc_kind::ad, "advertisements", nullptr, &ad_entry_layout, "entries"},
};

const doc_type& doc_type_of(doc_kind k) { return doc_types[static_cast<int>(k)]; }

// The match is exact, case included, and nullptr means that no kind has the name. ready() relies
// on that to refuse an unknown "kind".
const doc_type* find_doc_type(std::string_view name) {
    for (const doc_type& t : doc_types)
        if (name == t.name) return &t;
    return nullptr;
}

// Takes a name of 1 to 8 characters, a dot and the given extension, such as MAIN.MNU. The
// extension argument must be in upper case: just the name's side is folded, so main.mnu passes
// against "MNU".
bool is_bbs_file_name(std::string_view name, std::string_view extension) {
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot > 8 || dot == std::string_view::npos) return false;
    // Blanks, control characters and bytes above 0x7E are refused whether char is signed or not.
    // The range test comes before strchr, which would otherwise find a zero byte at the end of its
    // list.
    for (char c : name.substr(0, dot))
        if (c < 0x21 || c > 0x7E || std::strchr(".\"/\\?*[]:|<>+=;,", c)) return false;
    // The split is at the first dot, so a second dot ends up in the extension and fails the
    // comparison there.
    std::string_view ext = name.substr(dot + 1);
    if (ext.size() != extension.size()) return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(ext[i])) != extension[i]) return false;
    return true;
}

// Menus and advertisement files go by their own file name, since their kind covers many files. A
// listing is told apart by its area, as in filelist:3, and the rest by the fixed name in the
// table.
std::string doc_target::label() const {
    switch (kind) {
    case doc_kind::menu:
    case doc_kind::ad: return name;
    case doc_kind::filelist: return "filelist:" + std::to_string(area);
    default: return doc_type_of(kind).name;
    }
}

// ---------------------------------------------------------------------------
// Text forms

std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        unsigned char b = static_cast<unsigned char>(ch);
        // Printable ASCII is the same in both character sets and is copied directly. Everything
        // else, control bytes and 0x7F included, goes through the table, since PC characters exist
        // for those codes too.
        if (b >= 0x20 && b < 0x7F) {
            out += ch;
            continue;
        }
        char buf[4];
        int n = 0;
        append_utf8(cp437_to_unicode(b), buf, n);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// The result is one byte for each character, so its size can be compared with a field's length. On
// failure `out` holds what was converted before the bad place, and callers must not use it.
bool utf8_to_cp437(std::string_view s, std::string& out, std::string& error) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t cp = 0;
        // The lead byte gives the length of the sequence; 0 marks a byte from 0x80 to 0xBF, which
        // cannot begin a character. The test that follows also keeps the loop from reading past
        // the end when the text stops inside a sequence.
        std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) {
            error = "not UTF-8 text";
            return false;
        }
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9.
        cp = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        std::uint8_t pc = cp == 0x20 ? 0x20 : unicode_to_cp437(cp);
        // Zero stands for "no such character", so a zero byte cannot get into the result and end a
        // stored text early.
        if (pc == 0) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "the character U+%04X has no PC character", static_cast<unsigned>(cp));
            error = buf;
            return false;
        }
        out += static_cast<char>(pc);
    }
    return true;
}

// Trailing zero bytes are dropped: 01 a0 00 00 becomes "01a0", and a run of zeros becomes "". This
// suits fields of a fixed size, because import clears the field before it copies the bytes in;
// where the length itself matters, to_whole_hex is needed.
std::string to_hex(const std::uint8_t* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    while (n && p[n - 1] == 0) --n;
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Puts back the zeros to_hex dropped, two digits for each byte: 01 00 00 gives "01" and then four
// more zeros. The length of the run can then be read from the string.
std::string to_whole_hex(const std::uint8_t* p, std::size_t n) {
    std::string hex = to_hex(p, n);
    hex.append(2 * n - hex.size(), '0');
    return hex;
}

// Takes both letter cases, and an empty string is a valid empty run. An odd number of digits is
// refused before `out` is touched; after a bad digit `out` holds the bytes read so far.
bool from_hex(std::string_view hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

namespace {

bool all_zero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// Searches all but the last byte, so the answer is at most size - 1: a field of 9 bytes without a
// zero in its first 8 has a text of 8. The size must be at least 1, or size - 1 would wrap around.
std::size_t text_length(const std::uint8_t* p, std::size_t size) {
    const void* end = std::memchr(p, 0, size - 1);
    return end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - p) : size - 1;
}

// Pads with zeros to the exact shape parse_date insists on, so that an exported date can be read
// back.
std::string date_text(std::uint16_t d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", packed_date_year(d), packed_date_month(d), packed_date_day(d));
    return buf;
}

// Groups are compared by their text, not by pointer. A null pointer means a field outside any
// group and equals only another null.
bool same_group(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

// The suffix is also spelled out in is_known_key, together with its length of 5; the two must
// change together.
std::string tail_key(const field_desc& f) { return std::string(f.name) + "_tail"; }

}  // namespace

// ---------------------------------------------------------------------------
// Export

void export_value(json_writer& w, const field_desc& f, const std::uint8_t* rec) {
    // Just the text up to its terminator is written here. What lies behind it in the field is left
    // to export_fields, which adds it under a key of its own.
    if (f.kind == value_kind::text) {
        std::size_t n = text_length(rec + f.off, f.size);
        w.string(cp437_to_utf8({reinterpret_cast<const char*>(rec + f.off), n}));
        return;
    }
    if (f.kind == value_kind::hex) {
        w.string(to_hex(rec + f.off, f.size));
        return;
    }
    std::int64_t v = field_value(f, rec);
    switch (f.kind) {
    case value_kind::boolean:
        // A whole-field boolean that holds something other than 0 or 1, say 5, goes out as that
        // number, since `true` would come back as 1. For a boolean with a mask a nonzero reading
        // is simply true.
        if (f.mask || v == 0 || v == 1)
            w.boolean(v != 0);
        else
            w.integer(v);
        return;
    case value_kind::flags: w.string(flag_letters(static_cast<unsigned>(v))); return;
    case value_kind::date: {
        auto d = static_cast<std::uint16_t>(v);
        // Zero is the stored form of "no date" and becomes null. A value that is no real date goes
        // out as its number, so that import can put the same bits back.
        if (d == 0)
            w.null();
        else if (packed_date_is_valid(d))
            w.string(date_text(d));
        else
            w.integer(v);
        return;
    }
    case value_kind::time:
        if (packed_time_is_valid(static_cast<std::uint16_t>(v)))
            w.string(time_of_day_text(static_cast<std::uint16_t>(v)));
        else
            w.integer(v);
        return;
    case value_kind::choice:
        // A stored value without a name in the field's list is written as a number rather than
        // lost.
        if (const char* name = choice_label(f, v))
            w.string(name);
        else
            w.integer(v);
        return;
    case value_kind::key:
        // Zero means that no key is set. Any other value is a PC character and is converted like
        // text, because JSON strings here are UTF-8.
        if (v == 0)
            w.null();
        else {
            char ch = static_cast<char>(v);
            w.string(cp437_to_utf8({&ch, 1}));
        }
        return;
    default: w.integer(v); return;
    }
}

namespace {
// True when a hidden descriptor has nothing to carry.
bool hidden_and_clear(const field_desc& f, const std::uint8_t* rec) {
    // Ordinary fields are written even when zero, because import reports them as missing if they
    // are left out. A hidden one may be absent, and import then leaves its bits zero.
    if (!f.hidden) return false;
    if (f.kind == value_kind::hex) return all_zero(rec + f.off, f.size);
    return field_value(f, rec) == 0;
}
}  // namespace

// Fields of one group must stand next to each other in the layout. An object is opened where the
// group name changes and closed at the next change, so a group split in two would put the same key
// into the record twice.
void export_fields(json_writer& w, const record_layout& layout, const std::uint8_t* rec) {
    const char* group = nullptr;
    for (const field_desc& f : layout.fields) {
        if (!same_group(group, f.group)) {
            if (group) w.end_object();
            group = f.group;
            if (group) {
                w.key(group);
                w.begin_object();
            }
        }
        if (hidden_and_clear(f, rec)) continue;
        w.key(f.name);
        export_value(w, f, rec);
        if (f.kind == value_kind::text) {
            // The tail starts at the terminator itself, not behind it. With a field of 8 bytes
            // holding 41 42 00 00 58 59 00 00, n is 2, the text is "AB" and the tail is
            // "00005859"; import_tail lays it back at offset 2. A tail of nothing but zeros is not
            // written.
            std::size_t n = text_length(rec + f.off, f.size);
            if (!all_zero(rec + f.off + n, f.size - n)) {
                w.key(tail_key(f));
                w.string(to_hex(rec + f.off + n, f.size - n));
            }
        }
    }
    if (group) w.end_object();
}

// Serves the header. Array records call export_fields inside an object opened by export_document,
// because an advertisement entry's body has to go into the same object.
void export_record(json_writer& w, const record_layout& layout, const std::uint8_t* rec) {
    w.begin_object();
    export_fields(w, layout, rec);
    w.end_object();
}

namespace {
// Where each record of a file starts: after the header, back to back; an
// advertisement entry is followed by its body. What does not make a whole
// record is the trailing fragment.
struct file_shape {
    std::size_t header = 0;              // bytes of the header (0 when none)
    std::vector<std::size_t> record_at;  // offsets of whole records
};

// Both directions use this one division into records, so import can test a finished file by the
// rule export will apply when it reads it. The offsets count from the start of `bytes`.
file_shape shape_of(const doc_type& type, std::string_view bytes) {
    file_shape s;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t pos = 0, size = bytes.size(), rsize = type.record->size;
    if (type.header) {
        // A file shorter than its header has no header and no records, and all of it counts as
        // trailing fragment.
        if (size < type.header->size) return s;
        pos = s.header = type.header->size;
    }
    while (pos + rsize <= size) {
        std::size_t body = 0;
        if (type.kind == doc_kind::ad) {
            // The body length comes from the file and is read as signed. A negative one, or one
            // beyond the bytes left, ends the list. Were records 10 bytes long in a file of 30, a
            // first body of 5 would put the next record at 15 with 5 bytes left for its body; a
            // stated length of 8 would then leave the last 15 bytes as the fragment.
            std::int32_t n = static_cast<std::int32_t>(load_u32(p + pos + ad_entry::body_length.off));
            if (n < 0 || static_cast<std::size_t>(n) > size - pos - rsize) break;
            body = static_cast<std::size_t>(n);
        }
        s.record_at.push_back(pos);
        pos += rsize + body;
    }
    return s;
}

}  // namespace

std::string export_document(const doc_target& target, std::string_view bytes) {
    const doc_type& type = doc_type_of(target.kind);
    std::string out;
    // Merely a first guess at the size of the text; the string grows if it needs more.
    out.reserve(bytes.size() * 3 + 256);
    json_writer w(out);
    w.begin_object();
    w.key("kind");
    w.string(type.name);
    if (target.kind == doc_kind::menu || target.kind == doc_kind::ad) {
        w.key("name");
        w.string(target.name);
    } else if (target.kind == doc_kind::filelist) {
        w.key("area");
        w.integer(target.area);
    }
    // What the document was made from: import lays only its changes onto the file as it is then.
    const export_origin origin = origin_of(bytes);
    w.key("exported_from");
    w.begin_object();
    w.key("size");
    w.integer(static_cast<std::int64_t>(origin.size));
    w.key("sha256");
    w.string(origin.sha256);
    w.end_object();
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    file_shape shape = shape_of(type, bytes);
    std::size_t pos = 0, size = bytes.size(), rsize = type.record->size;
    if (shape.header) {
        w.key("header");
        export_record(w, *type.header, p);
        pos = shape.header;
    }
    // When a menu file is too short for its header, the "lines" array is left out as well. Import
    // then sees a document with neither, which it takes as a file that is all fragment.
    if (!type.header || shape.header) {
        w.key(type.array_key);
        w.begin_array();
        for (std::size_t at : shape.record_at) {
            // The length can be used unsigned here, because shape_of has listed just those entries
            // whose length is not negative and whose body lies within the file.
            std::size_t body = target.kind == doc_kind::ad ? load_u32(p + at + ad_entry::body_length.off) : 0;
            w.item();
            w.begin_object();
            export_fields(w, *type.record, p + at);
            if (target.kind == doc_kind::ad) {
                // The body is carried whole, zeros too: its length is checked against its bytes.
                w.key("body");
                w.string(to_whole_hex(p + at + rsize, body));
            }
            w.end_object();
            // Moves `pos` behind the last whole record, so what remains after the loop is the
            // fragment. Without records it stays behind the header, or at 0.
            pos = at + rsize + body;
        }
        w.end_array();
    }
    if (pos < size) {
        // A trailing fragment is carried whole, zeros too: its length is part of the file.
        w.key("trailing");
        w.string(to_whole_hex(p + pos, size - pos));
    }
    w.end_object();
    out += '\n';
    return out;
}

// ---------------------------------------------------------------------------
// Import

namespace {

std::string member_path(const std::string& base, const field_desc& f) { return base + "." + field_key(f); }

// Finds a member, trying the position after the last one found first: documents
// normally list the fields in layout order.
const jnode* find_member(const jnode& obj, std::string_view key, std::size_t& cursor, std::size_t& found) {
    // `cursor` is where the next key is expected and `found` counts successful lookups. With keys
    // a, b, c and the cursor at 0, asking for b falls back to the scan and sets the cursor to 2,
    // so c is then found at once. Callers compare `found` with the number of keys to learn whether
    // any key was left over.
    if (cursor < obj.keys.size() && obj.keys[cursor] == key) {
        ++found;
        return &obj.items[cursor++];
    }
    for (std::size_t n = 0; n < obj.keys.size(); ++n)
        if (obj.keys[n] == key) {
            cursor = n + 1;
            ++found;
            return &obj.items[n];
        }
    return nullptr;
}

// Whether a text has a value's written form: '9' stands for a digit, any other
// character for itself ("1992-02-03", "01:01"; not "+1:+1" or " 1: 1", which
// sscanf would take).
bool has_written_form(std::string_view s, std::string_view form) {
    if (s.size() != form.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (form[i] == '9' ? s[i] < '0' || s[i] > '9' : s[i] != form[i]) return false;
    return true;
}

bool parse_date(const std::string& s, std::uint16_t& d) {
    unsigned y, m, day;
    char extra;
    // The form is checked first because sscanf alone is too lenient about signs and blanks. It
    // also fixes the length, so the numbers cannot run on past the expected digits.
    if (!has_written_form(s, "9999-99-99") || std::sscanf(s.c_str(), "%4u-%2u-%2u%c", &y, &m, &day, &extra) != 3)
        return false;
    if (y < 1980 || y > 2107) return false;
    d = pack_date(y, m, day);
    // The date is read back after packing, so a month or day that does not survive the packing is
    // caught as well as one the calendar lacks. `d` has been written even when this fails; the
    // caller ignores it then.
    return packed_date_month(d) == m && packed_date_day(d) == day && packed_date_is_valid(d);
}

bool parse_time(const std::string& s, std::uint16_t& t) {
    unsigned h, m;
    char extra;
    if (!has_written_form(s, "99:99") || std::sscanf(s.c_str(), "%2u:%2u%c", &h, &m, &extra) != 2) return false;
    if (h > 23 || m > 59) return false;
    t = make_packed_time(h, m);
    return true;
}

// The integer a JSON value stands for, by the descriptor's kind. False when the
// value has the wrong form (the problem is already recorded).
// A number given for a value that has another form (a date, a name, letters)
// is the stored number itself: `as_number` says so.
bool decode_integer(const field_desc& f, const jnode& v, std::int64_t& n, std::string& why, bool& as_number) {
    as_number = false;
    // A number is accepted for every kind handled here, since export writes numbers for odd stored
    // values. check_integer decides later whether the number was justified, using `as_number`.
    if (v.t == jnode::type::integer) {
        if (v.big) {
            why = "the number is too large for the field";
            return false;
        }
        n = v.i;
        as_number = f.kind != value_kind::number;
        return true;
    }
    switch (f.kind) {
    case value_kind::boolean:
        if (v.t != jnode::type::boolean) break;
        n = v.b ? 1 : 0;
        return true;
    case value_kind::flags:
        // In this switch a `break` means the value has the wrong JSON type and leads to the common
        // message at the end. A value of the right type with bad content returns at once with its
        // own reason.
        if (v.t != jnode::type::string) break;
        n = 0;
        for (char ch : v.s) {
            if (ch < 'A' || ch > 'P') {
                why = "flags are the letters A to P";
                return false;
            }
            // A is bit 0 and P is bit 15, so "AC" gives 1 | 4 = 5. Order and repeats make no
            // difference, and an empty string gives 0.
            n |= 1 << (ch - 'A');
        }
        return true;
    case value_kind::date: {
        if (v.t == jnode::type::null) {
            n = 0;
            return true;
        }
        std::uint16_t d = 0;
        if (v.t != jnode::type::string) break;
        if (!parse_date(v.s, d)) {
            why = "not a date (YYYY-MM-DD, 1980-2107)";
            return false;
        }
        // A signed field reads packed values from 0x8000 up as negative, so the new value must
        // take the same form to be compared with the limits and the old value: 0x8021 becomes
        // -32735.
        n = f.is_signed ? static_cast<std::int16_t>(d) : d;
        return true;
    }
    case value_kind::time: {
        std::uint16_t t = 0;
        if (v.t != jnode::type::string) break;
        if (!parse_time(v.s, t)) {
            why = "not a time of day (HH:MM, 00:00-23:59)";
            return false;
        }
        n = t;
        return true;
    }
    case value_kind::choice:
        if (v.t != jnode::type::string) break;
        for (const choice_name& ch : f.choices)
            if (v.s == ch.name) {
                n = ch.value;
                return true;
            }
        why = "not a choice of this field: " + field_range_text(f);
        return false;
    case value_kind::key: {
        if (v.t == jnode::type::null) {
            n = 0;
            return true;
        }
        if (v.t != jnode::type::string) break;
        std::string pc, err;
        // There are two ways to fail: conversion leaves its reason in `err`, while a string of no
        // characters or of several leaves `err` empty. The length is counted after conversion, so
        // one accented letter is one character although it takes two bytes in UTF-8.
        if (!utf8_to_cp437(v.s, pc, err) || pc.size() != 1) {
            why = err.empty() ? "a hot key is one character" : err;
            return false;
        }
        // The cast keeps PC characters above 0x7F positive, as the stored byte is meant.
        n = static_cast<unsigned char>(pc[0]);
        return true;
    }
    default: break;
    }
    // Indexed by the value of value_kind, so the strings must stay in the order of that
    // enumeration.
    static const char* const wanted[] = {"a number",       "true or false", "a string of flag letters",
                                         "a date or null", "a time HH:MM",  "a string",
                                         "a string",       "a string",      "a character or null"};
    why = std::string("expected ") + wanted[static_cast<int>(f.kind)] + ", not " + v.type_name();
    return false;
}

}  // namespace

namespace {

// What a value of this kind is written as, when it is not a bare number.
const char* written_form(const field_desc& f) {
    // Used for the message that refuses a bare number where the stored value has a proper written
    // form.
    switch (f.kind) {
    case value_kind::boolean: return "true or false";
    case value_kind::flags: return "its letters";
    case value_kind::date: return "a date YYYY-MM-DD or null";
    case value_kind::time: return "a time HH:MM";
    case value_kind::choice: return "its name";
    case value_kind::key: return "its character or null";
    default: return "a number";
    }
}

// A text or a run of bytes as the field stores it; "" or why not.
// `screens_only`: the bytes fit, only the screen would refuse a character.
std::string decode_bytes(const field_desc& f, const jnode& v, const std::uint8_t* old, std::string& bytes,
                         bool& screens_only) {
    // Refusals returned before the character check leave `screens_only` false, so as_is cannot
    // overrule them: such bytes do not fit the field or cannot be read at all.
    if (v.t != jnode::type::string) return std::string("expected a string, not ") + v.type_name();
    if (f.kind == value_kind::hex) {
        if (!from_hex(v.s, bytes)) return "not hexadecimal bytes";
        // A shorter run is accepted, because export drops trailing zeros and import_value fills
        // the rest of the field with them.
        if (bytes.size() > f.size) return "longer than the field's " + std::to_string(f.size) + " bytes";
        return {};
    }
    std::string err;
    if (!utf8_to_cp437(v.s, bytes, err)) return err;
    // One byte is kept for the terminator, so a field of 9 bytes takes 8 characters. The count is
    // of PC characters, not of UTF-8 bytes.
    if (bytes.size() > f.size - 1u) return "longer than " + std::to_string(f.size - 1) + " characters";
    // Characters the screen would not take are kept only where the file holds that text already.
    long at = refused_char(f, bytes);
    bool unchanged =
        old && std::string_view(reinterpret_cast<const char*>(old + f.off), text_length(old + f.off, f.size)) == bytes;
    // `at` counts from 0 and is negative when no character is refused; the message counts from 1.
    // `bytes` is complete at this point, so the caller can still store it when warnings are
    // allowed.
    if (at >= 0 && !unchanged) {
        screens_only = true;
        return "character " + std::to_string(at + 1) + " is not taken: " + text_chars_text(f);
    }
    return {};
}

// "" when the number fits the field and is one the screens take (or the file holds already).
// `screens_only`: it fits the layout, only the screens would refuse it.
std::string check_integer(const field_desc& f, std::int64_t n, const std::uint8_t* old, bool as_number,
                          bool& screens_only) {
    // The layout's limits come before everything else and leave `screens_only` false, because a
    // number outside them could not be stored as given, whatever the caller permits.
    if (n < field_layout_min(f) || n > field_layout_max(f))
        return "does not fit the field (" + std::to_string(field_layout_min(f)) + "-" +
               std::to_string(field_layout_max(f)) + ")";
    // A hidden run of bits may set just the bits of its own mask. With a mask of 240, the number
    // 17 is refused because its lowest bit lies outside, while 16 passes.
    if (f.hidden && f.mask && (static_cast<std::uint64_t>(n) & ~static_cast<std::uint64_t>(f.mask)))
        return "names bits that are not unused (they are " + std::to_string(f.mask) + ")";
    // A value the screens would refuse is kept only where the file holds it already.
    if (old && field_value(f, old) == n) return {};
    // Set before the two checks that the screens alone would make, so that both returns carry it,
    // and taken back when the value passes both.
    screens_only = true;
    if (!field_in_range(f, n)) return "out of range: " + field_range_text(f);
    // The stored number stands for a value that has no other form; this one has.
    if (as_number)
        return std::string("a number stands only for a stored value that has no other form: write it as ") +
               written_form(f);
    screens_only = false;
    return {};
}

}  // namespace

void import_value(const field_desc& f, const jnode* v, const std::uint8_t* old, std::uint8_t* out,
                  const std::string& path, int line, std::vector<doc_problem>& problems) {
    // A hidden field left out is no problem: export leaves it out when it is zero, and the caller
    // hands over an `out` that starts as zeros. A visible one must be given, even if the file
    // already has a value for it.
    if (!v) {
        if (!f.hidden) problems.push_back({line, member_path(path, f), "missing"});
        return;
    }
    line = v->line ? v->line : line;
    std::string why;
    bool screens_only = false;  // then the value is laid in all the same, for --as-is
    if (f.kind == value_kind::text || f.kind == value_kind::hex) {
        std::string bytes;
        why = decode_bytes(f, *v, old, bytes, screens_only);
        if (why.empty() || screens_only) {
            // Clearing the whole field first supplies the text's terminator and the zeros that
            // export cut from a hexadecimal run.
            std::memset(out + f.off, 0, f.size);
            std::memcpy(out + f.off, bytes.data(), bytes.size());
        }
    } else {
        std::int64_t n = 0;
        bool as_number = false;
        // The second check runs only when the first produced a number; otherwise `why` already
        // holds the reason. Nothing is stored after a refusal that as_is cannot turn into a
        // warning.
        if (decode_integer(f, *v, n, why, as_number)) why = check_integer(f, n, old, as_number, screens_only);
        if (why.empty() || screens_only) store_field_value(f, out, n);
    }
    if (!why.empty()) problems.push_back({line, member_path(path, f), why, screens_only});
}

namespace {

void import_tail(const field_desc& f, const jnode& tail, std::uint8_t* out, const std::string& path,
                 std::vector<doc_problem>& problems) {
    std::string bytes;
    std::string where = path + "." + (f.group ? std::string(f.group) + "." : "") + tail_key(f);
    if (tail.t != jnode::type::string || !from_hex(tail.s, bytes)) {
        problems.push_back({tail.line, where, "not hexadecimal bytes"});
        return;
    }
    // The place of the tail is measured from the text already in `out`, so import_value must have
    // run for this field first. With "AB" in a field of 8 bytes the tail begins at 2 and may hold
    // up to 6 bytes.
    std::size_t n = text_length(out + f.off, f.size);
    if (bytes.size() > f.size - n) {
        problems.push_back({tail.line, where, "runs past the end of the field"});
        return;
    }
    // A nonzero first byte would overwrite the terminator and make the text longer when the file
    // is read again. It is allowed only where the text fills all but the last byte, since that
    // last byte is then the whole tail.
    if (!bytes.empty() && bytes[0] != 0 && n < f.size - 1u) {
        problems.push_back({tail.line, where, "must begin with the text's terminator (00)"});
        return;
    }
    std::memcpy(out + f.off + n, bytes.data(), bytes.size());
}

// Works at one level at a time: with `group` null the names of groups and the layout's extra
// member count as known, and within a group just that group's own fields do.
bool is_known_key(const record_layout& layout, const char* group, std::string_view key) {
    if (!group && layout.extra && key == layout.extra) return true;
    for (const field_desc& f : layout.fields) {
        if (!group && f.group && key == f.group) return true;
        if (!same_group(group, f.group)) continue;
        if (key == f.name) return true;
        // The length must be the field's name plus the 5 characters of "_tail", so together with
        // the two ends this is an exact match: for a field "name", 4 + 5 = 9 characters.
        if (f.kind == value_kind::text && key.size() == std::strlen(f.name) + 5 && key.starts_with(f.name) &&
            key.ends_with("_tail"))
            return true;
    }
    return false;
}

// Compares every key with those before it, which is slow for large objects. import_record
// therefore calls it only when the count of found keys shows that something is left over.
void report_unknown(const record_layout& layout, const char* group, const jnode& obj, const std::string& path,
                    std::vector<doc_problem>& problems) {
    for (std::size_t n = 0; n < obj.keys.size(); ++n) {
        bool dup = false;
        // Just earlier keys are searched, so the first of two equal keys passes and the later one
        // is reported. A repeated unknown key is reported as given twice.
        for (std::size_t k = 0; k < n; ++k) dup = dup || obj.keys[k] == obj.keys[n];
        if (dup)
            problems.push_back({obj.items[n].line, path + "." + obj.keys[n], "given twice"});
        else if (!is_known_key(layout, group, obj.keys[n]))
            problems.push_back(
                {obj.items[n].line, path + "." + obj.keys[n], "not a field of " + std::string(layout.name)});
    }
}

}  // namespace

// Goes through the layout, not through the document, so every expected field is looked up once and
// problems come in layout order. `out` must be layout-sized and zeroed; `old` may be null, and
// then no value gets the allowance for what the file already holds.
void import_record(const record_layout& layout, const jnode& obj, const std::uint8_t* old, std::uint8_t* out,
                   const std::string& path, std::vector<doc_problem>& problems) {
    if (obj.t != jnode::type::object) {
        problems.push_back({obj.line, path, std::string("expected an object, not ") + obj.type_name()});
        return;
    }
    std::size_t cursor = 0, found = 0;
    const jnode* group_obj = nullptr;
    const char* group = nullptr;
    std::size_t gcursor = 0, gfound = 0;
    // Judges the group that has just ended. A group that was absent or was no object has group_obj
    // null and is skipped here, as it has had its own message where one was due.
    auto finish_group = [&] {
        if (group_obj && gfound != group_obj->keys.size())
            report_unknown(layout, group, *group_obj, path + "." + group, problems);
    };
    for (const field_desc& f : layout.fields) {
        if (!same_group(group, f.group)) {
            finish_group();
            group = f.group;
            group_obj = nullptr;
            gcursor = gfound = 0;
            if (group) {
                group_obj = find_member(obj, group, cursor, found);
                if (group_obj && group_obj->t != jnode::type::object) {
                    problems.push_back({group_obj->line, path + "." + group,
                                        std::string("expected an object, not ") + group_obj->type_name()});
                    group_obj = nullptr;
                    // The message has been given once for the whole group. Its remaining fields
                    // are passed over by the test below, instead of each being reported as
                    // missing.
                    continue;
                }
                if (!group_obj) {
                    // A group of nothing but unnamed bits may be left out.
                    bool needed = false;
                    for (const field_desc& g : layout.fields)
                        if (same_group(group, g.group) && !g.hidden) needed = true;
                    if (needed) problems.push_back({obj.line, path + "." + group, "missing"});
                }
            }
        }
        if (group && !group_obj) continue;
        const jnode& in = group ? *group_obj : obj;
        // Each object being searched has its own cursor and count. Sharing them would mix
        // positions in the group with positions in the record and spoil the test for leftover
        // keys.
        std::size_t& cur = group ? gcursor : cursor;
        std::size_t& fnd = group ? gfound : found;
        const jnode* v = find_member(in, f.name, cur, fnd);
        import_value(f, v, old, out, path, obj.line, problems);
        if (f.kind == value_kind::text) {
            std::size_t save = cur;
            if (const jnode* tail = find_member(in, tail_key(f), cur, fnd))
                import_tail(f, *tail, out, path, problems);
            else
                cur = save;
        }
    }
    // The last group is followed by no change of group name, so it has to be closed here.
    finish_group();
    // The layout's extra member is no field, so the loop has not counted it. Counting it here
    // keeps it from looking like a leftover key.
    if (layout.extra && obj.member(layout.extra)) ++found;
    if (found != obj.keys.size()) report_unknown(layout, nullptr, obj, path, problems);
}

namespace {

// A document's problems that refuse it are reported up to this many; then the reading stops.
constexpr std::size_t problem_limit = 100;

// Builds the file of one document while it is being parsed. The order of calls is ready() until it
// returns true, take() for each array element, then finish() once. It keeps references to the
// caller's target, problem list and current-bytes function, so these must outlive it.
class document_importer {
public:
    document_importer(const current_bytes& current, doc_target& target, std::vector<doc_problem>& problems, bool as_is)
        : current_(current),
          target_(target),
          problems_(problems),
          as_is_(as_is),
          before_(problems.size()),
          counted_(problems.size()) {}

    // A problem refuses the document unless --as-is makes it a warning.
    bool refuses(const doc_problem& p) const { return !(as_is_ && p.screens_only); }
    // Each problem is looked at once: `counted_` remembers how far the list has been judged, which
    // keeps the repeated calls for every record cheap. It depends on the list only growing, and
    // that holds until had_enough cuts it and ends the counting.
    std::size_t refusals() {
        for (; counted_ < problems_.size(); ++counted_)
            if (refuses(problems_[counted_])) ++refusals_;
        return refusals_;
    }

    // Enough problems to tell the document is wrong: the rest is not read.
    bool had_enough() {
        if (stopped_) return true;
        if (refusals() < problem_limit) return false;
        // Cut after the hundredth refusal: warnings before it stay.
        std::size_t cut = before_;
        // Leaves `cut` one past the hundredth refusal. With three warnings among them it is
        // before_ + 103, so those warnings survive and everything later is dropped. Problems of
        // earlier documents lie below before_ and are not touched.
        for (std::size_t seen = 0; seen < problem_limit; ++cut) seen += refuses(problems_[cut]);
        problems_.resize(cut);
        problems_.push_back({problems_.back().line, "$",
                             "more than " + std::to_string(problem_limit) + " problems: the rest is not read"});
        stopped_ = true;
        return true;
    }
    bool stopped() const { return stopped_; }

    // Works out the kind and the target from the members read so far.
    bool ready(const jnode& root) {
        // False has two meanings: the members read so far do not settle the target yet, or they
        // have been refused. In the first case it can be asked again once more members are there;
        // after a failure it keeps answering false without repeating the message.
        if (type_) return true;
        if (failed_) return false;
        const jnode* kind = root.member("kind");
        if (!kind) return false;
        if (kind->t != jnode::type::string || !find_doc_type(kind->s)) {
            std::string known;
            for (const doc_type& t : doc_types) known += (known.empty() ? "" : ", ") + std::string(t.name);
            fail(kind->line, "$.kind", "not a document kind (" + known + ")");
            return false;
        }
        const doc_type* type = find_doc_type(kind->s);
        // An earlier attempt may have set the kind and then stopped for want of a name or area, so
        // each attempt starts from an empty target.
        target_ = doc_target{};
        target_.kind = type->kind;
        if (type->kind == doc_kind::menu || type->kind == doc_kind::ad) {
            const jnode* name = root.member("name");
            // The name may still follow later in the document. Until it comes, the elements stay
            // in the parsed tree, and finish() takes them from there.
            if (!name) return false;
            const bool ad = type->kind == doc_kind::ad;
            if (name->t != jnode::type::string || !is_bbs_file_name(name->s, ad ? "AD" : "MNU")) {
                fail(name->line, "$.name",
                     ad ? "not an advertisement file name (NAME.AD, NAME of 1-8 characters)"
                        : "not a menu file name (NAME.MNU, NAME of 1-8 characters)");
                return false;
            }
            target_.name = name->s;
        } else if (type->kind == doc_kind::filelist) {
            const jnode* area = root.member("area");
            if (!area) return false;
            // `big` is tested before `i`, because a number too large for the integer has no usable
            // value there.
            if (area->t != jnode::type::integer || area->big || area->i < 1 || area->i > max_area_number) {
                fail(area->line, "$.area", "not a file area number (1-" + std::to_string(max_area_number) + ")");
                return false;
            }
            target_.area = static_cast<unsigned>(area->i);
        }
        // Set after the name or area has been accepted, because a non-null type_ is what tells the
        // other methods that the target is settled. The current bytes are then fetched once; the
        // pointer must stay good until finish() is done.
        type_ = type;
        old_ = current_(target_);
        if (old_) shape_ = shape_of(*type_, *old_);
        return true;
    }

    bool take(const std::string& key, const jnode& element) {
        // False gives the element back to the parser, which keeps it in the tree for finish() to
        // judge by its name.
        if (key != type_->array_key) return false;
        std::size_t index = count_;
        std::string path = "$." + key + "[" + std::to_string(index) + "]";
        std::size_t rsize = type_->record->size;
        // Once the document is refused its records are still checked, but no longer kept.
        const bool keep = refusals() == 0;
        std::string& into = keep ? records_ : scratch_;
        if (!keep) into.clear();
        std::size_t at = into.size();
        // The resize adds zeros, which import_record needs for hidden fields left out and for the
        // ends of short texts. It may also move the buffer, so the pointer `out` is taken after
        // it.
        into.resize(at + rsize);
        const std::uint8_t* old = old_record(element, index);
        auto* out = reinterpret_cast<std::uint8_t*>(into.data() + at);
        import_record(*type_->record, element, old, out, path, problems_);
        // The body comes after the record, since its length is checked against the body_length
        // just stored. It also makes `into` grow, after which `out` may no longer be used.
        if (type_->kind == doc_kind::ad) take_body(element, into, at, path);
        if (keep) note_area_number(element, path);
        // Refused records count too, so the paths in later messages keep the right index.
        ++count_;
        return true;
    }

    // Does what needs the whole document: members in any order, missing parts, and rules across
    // records. `bytes` is left alone when the target was never settled or the reading stopped
    // early; after other problems it may hold an unusable file, so the caller must go by
    // import_document's result.
    void finish(const jnode& root, std::string& bytes) {
        if (!type_) {
            if (!failed_) {
                if (root.t != jnode::type::object)
                    fail(root.line, "$", "a document is a JSON object");
                else if (!root.member("kind"))
                    fail(root.line, "$.kind", "missing");
                else
                    fail(root.line, type_of_kind(root) == doc_kind::filelist ? "$.area" : "$.name", "missing");
            }
            return;
        }
        const jnode* header = nullptr;
        const jnode* trailing = nullptr;
        for (std::size_t n = 0; n < root.keys.size() && !had_enough(); ++n) {
            const std::string& k = root.keys[n];
            const jnode& v = root.items[n];
            if (std::find(root.keys.begin(), root.keys.begin() + static_cast<std::ptrdiff_t>(n), k) !=
                root.keys.begin() + static_cast<std::ptrdiff_t>(n)) {
                fail(v.line, "$." + k, "given twice");
                continue;
            }
            // "$schema" is how editors are told which schema a document follows.
            if (k == "$schema" && v.t != jnode::type::string) {
                problems_.push_back({v.line, "$.$schema", std::string("expected a string, not ") + v.type_name()});
                continue;
            }
            if (k == "kind" || k == "$schema" ||
                (k == "name" && (type_->kind == doc_kind::menu || type_->kind == doc_kind::ad)) ||
                (k == "area" && type_->kind == doc_kind::filelist))
                continue;
            if (k == type_->array_key) {
                if (v.t != jnode::type::array) {
                    fail(v.line, "$." + k, std::string("expected an array, not ") + v.type_name());
                    continue;
                }
                has_array_ = true;
                // Elements are still here when the array came before "kind", "name" or "area".
                // They go through the same take() as those handed over during the parse.
                for (const jnode& e : v.items)
                    if (!had_enough()) take(k, e);
            } else if (k == "header" && type_->header) {
                // Header and trailing bytes are just remembered here, because the members may come
                // in any order while the file needs header, records and fragment in that order.
                header = &v;
            } else if (k == "trailing") {
                trailing = &v;
            } else if (k == "exported_from") {
                take_origin(v);
            } else {
                fail(v.line, "$." + k, "not a member of a " + std::string(type_->name) + " document");
            }
        }
        // A menu document with neither header nor lines passes these checks: that is how a file
        // shorter than its header is exported. One without the other is refused.
        if (!has_array_ && count_ == 0 && type_->header && header)
            fail(root.line, "$." + std::string(type_->array_key), "missing");
        if (!type_->header && !has_array_ && count_ == 0)
            fail(root.line, "$." + std::string(type_->array_key), "missing");
        if (type_->header && !header && (has_array_ || count_ > 0))
            fail(root.line, "$.header", "missing: lines need the header before them");
        if (stopped_) return;
        refuse_new_duplicates();
        refuse_other_than_one_record(root);
        bytes.clear();
        if (header) {
            std::string h(type_->header->size, '\0');
            // The old header is used for comparison only if the current file is long enough to
            // have a whole one.
            const std::uint8_t* old =
                old_ && shape_.header ? reinterpret_cast<const std::uint8_t*>(old_->data()) : nullptr;
            import_record(*type_->header, *header, old, reinterpret_cast<std::uint8_t*>(h.data()), "$.header",
                          problems_);
            bytes += h;
        }
        bytes += records_;
        if (trailing) {
            std::string t;
            // An empty fragment is refused too, since export leaves the member out when nothing is
            // left over.
            if (trailing->t != jnode::type::string || !from_hex(trailing->s, t) || t.empty())
                fail(trailing->line, "$.trailing", "not hexadecimal bytes");
            bytes += t;
            // Checked only while nothing has been refused: after a refusal records_ no longer
            // holds every record, and counting them in `bytes` would give a false answer.
            if (refusals() == 0 && !is_trailing_fragment(header != nullptr, bytes))
                fail(trailing->line, "$.trailing", "a whole record is not a trailing fragment");
        }
        // The checks after the loop may have passed the limit as well, so the list is cut here
        // once more.
        had_enough();
    }

private:
    // The file read back must show the same header and records, and the
    // fragment again as what follows them (an advertisement file may end in
    // an entry cut inside its body, a menu file in a piece of its header).
    bool is_trailing_fragment(bool has_header, const std::string& bytes) const {
        // Divides the finished bytes again and compares. Were records 10 bytes long, one record
        // and a fragment of 10 bytes would be read back as two records, so the count differs and
        // the fragment is refused.
        const file_shape shape = shape_of(*type_, bytes);
        return (shape.header != 0) == has_header && shape.record_at.size() == count_;
    }
    // The record a document's record stands for in the file as it is: an area by
    // its number (areas may be reordered or added in a document), the rest by position.
    const std::uint8_t* old_record(const jnode& element, std::size_t index) const {
        if (!old_) return nullptr;
        const auto* base = reinterpret_cast<const std::uint8_t*>(old_->data());
        if (type_->kind == doc_kind::msgarea || type_->kind == doc_kind::filearea) {
            const jnode* n = element.t == jnode::type::object ? element.member("area_number") : nullptr;
            // Without a usable number there is no old record to compare with, and the area is
            // judged like a new one. If area 7 moves from third place to first, it is still
            // compared with the file's area 7, not with the area that was first.
            if (!n || n->t != jnode::type::integer) return nullptr;
            // Where the file has several areas of one number, the one in the same place first.
            if (index < shape_.record_at.size() && load_u16(base + shape_.record_at[index]) == n->i)
                return base + shape_.record_at[index];
            for (std::size_t at : shape_.record_at)
                if (load_u16(base + at) == n->i) return base + at;
            return nullptr;
        }
        return index < shape_.record_at.size() ? base + shape_.record_at[index] : nullptr;
    }
    // Falls back to config when the kind is absent or unknown. That does no harm in finish(),
    // which asks just whether the kind is filelist in order to name the right missing member.
    static doc_kind type_of_kind(const jnode& root) {
        const jnode* k = root.member("kind");
        const doc_type* t = k && k->t == jnode::type::string ? find_doc_type(k->s) : nullptr;
        return t ? t->kind : doc_kind::config;
    }
    // Each area's number, where it was given, for refuse_new_duplicates.
    void note_area_number(const jnode& element, const std::string& path) {
        if (type_->kind != doc_kind::msgarea && type_->kind != doc_kind::filearea) return;
        const jnode* n = element.t == jnode::type::object ? element.member("area_number") : nullptr;
        if (!n || n->t != jnode::type::integer) return;
        // The record has just been added and area records have no body, so it is the last one in
        // records_. The number is read from the stored bytes, which hold it in the form the file
        // will have.
        const std::size_t at = records_.size() - type_->record->size;
        numbers_.push_back({load_u16(reinterpret_cast<const std::uint8_t*>(records_.data()) + at), n->line, path, at});
    }
    // The screens give a number to one area only: a document may not give one
    // to more areas than the file has with it already (a damaged file still round-trips).
    void refuse_new_duplicates() {
        std::map<unsigned, std::vector<const area_number_at*>> by_number;
        // Deleted areas do not count, so one may share its number with an area in use. Each record
        // is passed alone to live_areas_numbered, which returns an empty list if its deleted byte
        // is set.
        for (const area_number_at& a : numbers_)
            if (!live_areas_numbered(type_->kind, std::string_view(records_).substr(a.offset, type_->record->size),
                                     a.number)
                     .empty())
                by_number[a.number].push_back(&a);
        for (const auto& [number, areas] : by_number) {
            if (areas.size() < 2) continue;
            const std::size_t held = old_ ? live_areas_numbered(type_->kind, *old_, number).size() : 0;
            // The first areas of a number pass, as many as the file has in use already and at
            // least one. If the file has two areas numbered 5 and the document three, only the
            // third is reported; if the file has none, the second and third are.
            for (std::size_t k = std::max<std::size_t>(held, 1); k < areas.size(); ++k)
                problems_.push_back({areas[k]->line, areas[k]->path + ".area_number",
                                     std::to_string(number) + " is the number of " + areas[0]->path + " too", true});
        }
    }

    // config.bbs and kvconf.cfg are one record each: no record, or two, is
    // not a file the BBS or the editor reads (unless the file holds that already).
    void refuse_other_than_one_record(const jnode& root) {
        if (type_->kind != doc_kind::config && type_->kind != doc_kind::kvconf) return;
        // A current file with the same unusual number of records lets the document pass, so that
        // such a file can be exported and imported again.
        if (count_ == 1 || !has_array_ || (old_ && shape_.record_at.size() == count_)) return;
        const jnode* array = root.member(type_->array_key);
        fail(array ? array->line : root.line, "$." + std::string(type_->array_key),
             std::string("a ") + type_->name + " document holds exactly one record, not " + std::to_string(count_));
    }

    void take_origin(const jnode& v) {
        const jnode* size = v.t == jnode::type::object ? v.member("size") : nullptr;
        const jnode* sha = v.t == jnode::type::object ? v.member("sha256") : nullptr;
        // Insists on the form export writes: exactly two members, a size that is not negative, and
        // 64 lower-case digits. Upper case is refused, so the sum can be compared as plain text.
        const bool ok = size && sha && v.keys.size() == 2 && size->t == jnode::type::integer && !size->big &&
                        size->i >= 0 && sha->t == jnode::type::string && sha->s.size() == 64 &&
                        sha->s.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (!ok) {
            fail(v.line, "$.exported_from", "not the size and sha256 of the file the document was exported from");
            return;
        }
        origin_ = {true, static_cast<std::uint64_t>(size->i), sha->s};
    }

public:
    const export_origin& origin() const { return origin_; }

private:
    // For problems of the document itself rather than of a value in a record. The entry is not
    // marked screens_only, so as_is cannot excuse it, and failed_ stops ready() from trying again.
    void fail(int line, std::string path, std::string what) {
        failed_ = true;
        problems_.push_back({line, std::move(path), std::move(what)});
    }
    // An entry's body: exactly the bytes its header's body_length says, given
    // whole, so that a document never asks for more bytes than it holds.
    void take_body(const jnode& element, std::string& into, std::size_t header_at, const std::string& path) {
        // An element that is no object has been reported by import_record already.
        if (element.t != jnode::type::object) return;
        const jnode* body = element.member("body");
        if (!body) {
            problems_.push_back({element.line, path + ".body", "missing"});
            return;
        }
        std::string bytes;
        if (body->t != jnode::type::string || !from_hex(body->s, bytes)) {
            problems_.push_back({body->line, path + ".body", "not hexadecimal bytes"});
            return;
        }
        const std::int64_t length = static_cast<std::int32_t>(
            load_u32(reinterpret_cast<const std::uint8_t*>(into.data()) + header_at + ad_entry::body_length.off));
        // With a body_length of 3 the body must be exactly six digits. A mismatch is refused even
        // under as_is, because the next entry is found by adding this length, and a wrong one
        // would shift all that follow.
        if (length < 0 || bytes.size() != static_cast<std::size_t>(length)) {
            problems_.push_back({body->line, path + ".body",
                                 "holds " + std::to_string(bytes.size()) + " bytes, not the " + std::to_string(length) +
                                     " of body_length"});
            return;
        }
        into += bytes;
    }

    const current_bytes& current_;
    doc_target& target_;
    std::vector<doc_problem>& problems_;
    const doc_type* type_ = nullptr;
    // Points to bytes owned by the caller, null when there is no current file. shape_ holds
    // offsets into these bytes and stays empty without them.
    const std::string* old_ = nullptr;
    file_shape shape_;
    // The records of the new file back to back, advertisement bodies included. It is complete only
    // as long as nothing has been refused.
    std::string records_;
    std::string scratch_;  // the record being checked once the document is refused
    // Holds an offset instead of a pointer, because records_ may move in memory while later
    // records are added.
    struct area_number_at {
        unsigned number;
        int line;
        std::string path;
        std::size_t offset;  // in records_
    };
    std::vector<area_number_at> numbers_;
    std::size_t count_ = 0;
    export_origin origin_;
    bool has_array_ = false;
    // Set by fail() alone. Problems inside records do not set it, so refusals() is the test for
    // whether the document can still be accepted.
    bool failed_ = false;
    bool as_is_;
    std::size_t before_;        // problems of earlier documents
    std::size_t counted_;       // problems looked at by refusals()
    std::size_t refusals_ = 0;  // of those, the ones that refuse the document
    bool stopped_ = false;
};

}  // namespace

// Returns the byte offsets of the areas that bear the number and are not deleted, in file order.
// Kinds other than the two area files give an empty list, and a piece at the end too short for a
// record is not looked at.
std::vector<std::size_t> live_areas_numbered(doc_kind kind, std::string_view bytes, unsigned number) {
    std::vector<std::size_t> at;
    if (kind != doc_kind::msgarea && kind != doc_kind::filearea) return at;
    const std::size_t size = kind == doc_kind::msgarea ? msg_area::record_size : file_area::record_size;
    const std::size_t deleted = kind == doc_kind::msgarea ? msg_area::deleted.off : file_area::deleted.off;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t pos = 0; pos + size <= bytes.size(); pos += size)
        if (load_u16(p + pos) == number && p[pos + deleted] == 0) at.push_back(pos);
    return at;
}

// True means `bytes` may be written: this document caused no problem, or as_is was given and each
// one is a mere screen refusal. Problems already in the list from earlier documents do not count.
// `origin` is filled even when the document is refused in finish(), but not after a parse error or
// an early stop.
bool import_document(std::string_view text, const current_bytes& current, doc_target& target, std::string& bytes,
                     std::vector<doc_problem>& problems, bool as_is, export_origin* origin) {
    std::size_t before = problems.size();
    document_importer imp(current, target, problems, as_is);
    jnode root;
    element_sink sink = [&](const std::string& key, std::size_t, jnode& element) {
        // ready() must come first, since take() uses the type it settles. When either says no, the
        // element stays in the tree, which costs memory but loses nothing.
        if (!imp.ready(root) || !imp.take(key, element)) return sink_answer::keep;
        return imp.had_enough() ? sink_answer::stop : sink_answer::taken;
    };
    json_error error;
    if (!parse_json(text, root, sink, error)) {
        problems.push_back({error.line, error.path, error.what});
        return false;
    }
    if (imp.stopped()) return false;
    // Asked once more because the deciding member may have come after the last array element, or
    // the array may have been empty and the sink never called. finish() itself does not settle the
    // target.
    imp.ready(root);
    imp.finish(root, bytes);
    if (origin) *origin = imp.origin();
    return std::all_of(problems.begin() + static_cast<std::ptrdiff_t>(before), problems.end(),
                       [&](const doc_problem& p) { return as_is && p.screens_only; });
}
