// Storing an edited record over one another program may have changed since it
// was read: every field the editor changed is laid onto the record as it is
// on disk now, every other field keeps what is on disk. A field changed both
// here and there (to different values) is a conflict the user decides. The
// fields are the record's field table; how a field merges follows its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/field_table.h"

// What the user chose for a conflicting field.
enum class merge_choice : std::uint8_t { undecided, mine, theirs };

// A field (or an uncovered byte, index fields.size() + byte offset) changed both ways.
struct merge_conflict {
    std::size_t field;
    std::string label;  // field_title; "" for an uncovered byte
};

// `out` = `fresh` with every field changed from `original` to `edited` laid on
// it. Conflicts take the choice in `choices` (indexed like the table's fields,
// then one per byte; may be empty): mine -> the edited value, otherwise the
// value on disk. Returns every conflict (decided or not).
std::vector<merge_conflict> merge_record(const record_layout& layout, const std::uint8_t* original,
                                         const std::uint8_t* edited, const std::uint8_t* fresh, std::uint8_t* out,
                                         const std::vector<merge_choice>& choices);

// Does field `i` of the table hold the same in both records?
bool merge_field_same(const record_layout& layout, std::size_t i, const std::uint8_t* a, const std::uint8_t* b);

// Copies field `i` (under its mask) from `from` into `to`.
void merge_take_field(const record_layout& layout, std::size_t i, const std::uint8_t* from, std::uint8_t* to);
