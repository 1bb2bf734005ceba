// Storing an edited record over one another program may have changed since it
// was read: every field the editor changed is laid onto the record as it is
// on disk now, every other field keeps what is on disk. A field changed both
// here and there (to different values) is a conflict the user decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How a field's change is told and merged.
enum class merge_kind : std::uint8_t {
    value,  // the whole field (under its mask, for fields of up to 4 bytes)
    text,   // a NUL-terminated text: changed when the text differs
    bits,   // a bit set: each bit under the mask merges on its own (so never conflicts)
};

// How a field's value is told to the sysop (the save's review).
enum class field_show : std::uint8_t {
    number,  // decimal; a one-bit field as Yes/No; a flag set as its letters
    date,    // a packed date, MMDDYY
    time,    // a packed time of day, HH:MM
};

struct merge_field {
    std::size_t off, size;
    merge_kind kind;
    std::uint32_t mask;  // the bits that belong to this field (value, bits); 0 = all
    const char* label;   // the field as the form names it (nullptr: no form shows it on its own)
    const char* name;    // the field as documents name it: "user_options.ansi", "connect_strings.300_1"
    field_show show = field_show::number;
};

// The field as told to the sysop: the form's label, else the document's name.
inline const char* merge_field_title(const merge_field& f) { return f.label ? f.label : f.name; }

struct merge_layout {
    const merge_field* fields;
    std::size_t count;
    std::size_t record_size;
};

// What the user chose for a conflicting field.
enum class merge_choice : std::uint8_t { undecided, mine, theirs };

// A field (or an uncovered byte, index count + byte offset) changed both ways.
struct merge_conflict {
    std::size_t field;
    const char* label;  // null for an uncovered byte
};

// `out` = `fresh` with every field changed from `original` to `edited` laid on
// it. Conflicts take the choice in `choices` (indexed like the layout's fields,
// then one per byte; may be empty): mine -> the edited value, otherwise the
// value on disk. Returns every conflict (decided or not).
std::vector<merge_conflict> merge_record(const merge_layout& layout, const std::uint8_t* original,
                                         const std::uint8_t* edited, const std::uint8_t* fresh, std::uint8_t* out,
                                         const std::vector<merge_choice>& choices);

// Does field `i` of the layout hold the same in both records?
bool merge_field_same(const merge_layout& layout, std::size_t i, const std::uint8_t* a, const std::uint8_t* b);

// Copies field `i` (under its mask) from `from` into `to`.
void merge_take_field(const merge_layout& layout, std::size_t i, const std::uint8_t* from, std::uint8_t* to);

// One field table per record kind.
const merge_layout& user_rec_merge_layout();
const merge_layout& file_entry_merge_layout();
const merge_layout& bbs_config_merge_layout();
const merge_layout& msg_area_merge_layout();
const merge_layout& file_area_merge_layout();
const merge_layout& event_rec_merge_layout();
const merge_layout& color_cfg_merge_layout();
const merge_layout& menu_header_merge_layout();
const merge_layout& menu_line_merge_layout();
