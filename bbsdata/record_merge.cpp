/*
 * Merges one edited record into its current copy on disk: it starts from the disk bytes and lays
 * on what differs between the record as read and as edited. A layout table says how each field is
 * compared and written; bytes outside the table follow singly. Table positions index both the
 * conflicts returned and the choices passed in, so a caller can merge without choices, ask, and
 * merge again with the same layout.
 */
#include "bbsdata/record_merge.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "bbsdata/file_entry.h"
#include "bbsdata/user_rec.h"

namespace {

// Four bytes is the most that the 32-bit load and store can carry; wider value fields are compared
// and copied as plain bytes.
bool numeric(const merge_field& f) { return f.size <= 4 && f.kind != merge_kind::text; }

std::uint32_t load(const merge_field& f, const std::uint8_t* rec) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < f.size; ++i) v |= static_cast<std::uint32_t>(rec[f.off + i]) << (8 * i);
    return v;
}

// Overwrites all bytes of the field, so a caller that changes only some bits must first mix in the
// bits to keep.
void store(const merge_field& f, std::uint8_t* rec, std::uint32_t v) {
    for (std::size_t i = 0; i < f.size; ++i) rec[f.off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t mask_of(const merge_field& f) {
    if (f.mask) return f.mask;
    // A 4-byte field is set apart because shifting a 32-bit value by 32 is undefined; 2 bytes give
    // 0xFFFF.
    return f.size >= 4 ? 0xFFFFFFFFu : (1u << (8 * f.size)) - 1;
}

// The view points into rec and is valid only as long as those bytes; with no NUL it spans the
// whole field.
std::string_view text_of(const merge_field& f, const std::uint8_t* rec) {
    const char* p = reinterpret_cast<const char*>(rec + f.off);
    const void* nul = std::memchr(p, 0, f.size);
    return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : f.size};
}

// A list that is empty or too short counts as undecided, which leaves the disk value standing.
merge_choice choice_at(const std::vector<merge_choice>& choices, std::size_t i) {
    return i < choices.size() ? choices[i] : merge_choice::undecided;
}

}  // namespace

bool merge_field_same(const merge_layout& layout, std::size_t i, const std::uint8_t* a, const std::uint8_t* b) {
    const merge_field& f = layout.fields[i];
    if (f.kind == merge_kind::text) return text_of(f, a) == text_of(f, b);
    // The mask lets switches in one byte differ apart: 0x02 against 0x06 is the same under mask
    // 0x02 but not under 0x04.
    if (numeric(f)) return (load(f, a) & mask_of(f)) == (load(f, b) & mask_of(f));
    return std::memcmp(a + f.off, b + f.off, f.size) == 0;
}

std::vector<merge_conflict> merge_record(const merge_layout& layout, const std::uint8_t* original,
                                         const std::uint8_t* edited, const std::uint8_t* fresh, std::uint8_t* out,
                                         const std::vector<merge_choice>& choices) {
    std::vector<merge_conflict> conflicts;
    // out needs record_size bytes and must not overlap the three inputs, which are read again
    // below.
    std::memcpy(out, fresh, layout.record_size);
    std::vector<bool> covered(layout.record_size, false);
    for (std::size_t i = 0; i < layout.count; ++i) {
        const merge_field& f = layout.fields[i];
        for (std::size_t b = f.off; b < f.off + f.size && b < layout.record_size; ++b) covered[b] = true;
        if (merge_field_same(layout, i, original, edited)) continue;  // not changed here: disk wins
        const bool theirs_changed = !merge_field_same(layout, i, original, fresh);
        if (f.kind == merge_kind::bits) {
            // Every bit changed here is taken; one bit changed on both sides has the same value on both.
            const std::uint32_t m = mask_of(f);
            const std::uint32_t o = load(f, original), e = load(f, edited), r = load(f, fresh);
            const std::uint32_t mine = (o ^ e) & m;
            store(f, out, (r & ~mine) | (e & mine));
            continue;
        }
        bool take_mine = true;
        // With 5 as read and 7 edited, a disk value of 5 or 7 simply gives 7, while 9 is a
        // conflict and stays 9 unless the choice is mine.
        if (theirs_changed && !merge_field_same(layout, i, edited, fresh)) {
            conflicts.push_back({i, f.label});
            take_mine = choice_at(choices, i) == merge_choice::mine;
        }
        if (!take_mine) continue;
        if (numeric(f)) {
            const std::uint32_t m = mask_of(f);
            // Starts from out rather than the disk copy, since value fields earlier in the table
            // may have changed other bits of the same byte.
            store(f, out, (load(f, out) & ~m) | (load(f, edited) & m));
        } else {
            std::memcpy(out + f.off, edited + f.off, f.size);
        }
    }
    // Bytes no field names merge one by one.
    for (std::size_t b = 0; b < layout.record_size; ++b) {
        if (covered[b] || edited[b] == original[b]) continue;
        bool take_mine = true;
        if (fresh[b] != original[b] && fresh[b] != edited[b]) {
            // Byte 3 under a layout of 36 fields gets index 39, clear of the field indices.
            conflicts.push_back({layout.count + b, nullptr});
            take_mine = choice_at(choices, layout.count + b) == merge_choice::mine;
        }
        if (take_mine) out[b] = edited[b];
    }
    return conflicts;
}

namespace {

template <typename F>
constexpr merge_field value(F f, const char* label, std::uint32_t mask = 0) {
    return {f.off, F::size, merge_kind::value, mask, label};
}
constexpr merge_field text(text_field f, const char* label) { return {f.off, f.size, merge_kind::text, 0, label}; }
// Marked as value, so up to 4 bytes are compared as a number and a longer field, such as the six
// bytes of reserved1, by memcmp.
constexpr merge_field raw(bytes_field f, const char* label) { return {f.off, f.size, merge_kind::value, 0, label}; }
template <typename F>
constexpr merge_field bits(F f, const char* label, std::uint32_t mask = 0) {
    return {f.off, F::size, merge_kind::bits, mask, label};
}

// Labels as the forms show them; the yes/no switches are fields of their own.
constexpr merge_field user_fields[] = {
    text(user_rec::user_name, "User Name"),
    text(user_rec::address1, "Address"),
    text(user_rec::address2, "Address (second line)"),
    text(user_rec::city, "City"),
    text(user_rec::state, "State"),
    text(user_rec::zip, "Zip"),
    text(user_rec::password, "Password"),
    text(user_rec::home_phone, "Home Phone"),
    text(user_rec::data_phone, "Data Phone"),
    value(user_rec::std_priv, "Std Priv"),
    bits(user_rec::std_flags, "Std Flags"),
    value(user_rec::spec_priv, "Spec Priv"),
    bits(user_rec::spec_flags, "Spec Flags"),
    value(user_rec::expire_date, "Expires"),
    value(user_rec::screen_length, "Screen Len"),
    value(user_rec::net_credits, "Net Credits"),
    value(user_rec::user_options, "Clear Screen", UOPT_CLEAR_SCREEN),
    value(user_rec::user_options, "Page Pause", UOPT_PAGE_PAUSE),
    value(user_rec::user_options, "Ansi Mode", UOPT_ANSI),
    value(user_rec::user_options, "Editor Type", UOPT_FULL_SCREEN_EDITOR),
    value(user_rec::user_options, "Expert Menu Mode", UOPT_EXPERT),
    value(user_rec::user_options, "Allow Net Fattach", UOPT_NET_FATTACH),
    value(user_rec::user_options, "Guest Login", UOPT_GUEST),
    value(user_rec::user_options, "Options", 0x80),
    value(user_rec::user_status, "Deleted User", USTAT_DELETED),
    bits(user_rec::user_status, "Status", 0x7F),  // the other bits, as the BBS keeps them
    value(user_rec::first_call, "First Call"),
    value(user_rec::last_call, "Last Call"),
    raw(user_rec::reserved1, "Reserved"),
    value(user_rec::uploads, "UL's"),
    value(user_rec::upload_bytes, "UL bytes"),
    value(user_rec::downloads, "DL's"),
    value(user_rec::download_bytes, "DL bytes"),
    value(user_rec::msgs_sent, "Msgs Sent"),
    value(user_rec::msgs_read, "Msgs Read"),
    raw(user_rec::reserved2, "Reserved"),
};

constexpr merge_field entry_fields[] = {
    text(file_entry::file_name, "Filename"),      value(file_entry::area_number, "Filearea"),
    text(file_entry::description, "Descrip"),     raw(file_entry::reserved_1, "Reserved"),
    text(file_entry::uploader, "U/L By"),         value(file_entry::upload_date, "U/L Date"),
    value(file_entry::download_date, "D/L Date"), value(file_entry::download_count, "D/Ls"),
    value(file_entry::view_priv, "View Prv"),     bits(file_entry::view_flags, "View Flags"),
    raw(file_entry::reserved_2, "Reserved"),
};

}  // namespace

// The layout only points at the constant table; both last for the whole program, so callers may
// keep the reference and the labels.
const merge_layout& user_rec_merge_layout() {
    static const merge_layout l{user_fields, std::size(user_fields), user_rec::record_size};
    return l;
}

const merge_layout& file_entry_merge_layout() {
    static const merge_layout l{entry_fields, std::size(entry_fields), file_entry::record_size};
    return l;
}
