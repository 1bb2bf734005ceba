#include "bbsdata/record_merge.h"

#include <cstring>
#include <string_view>

namespace {

// How a field's change is told and merged, from its kind.
enum class merge_kind : std::uint8_t {
    value,  // the whole field (under its mask, for fields of up to 4 bytes)
    text,   // a NUL-terminated text: changed when the text differs
    bits,   // a bit set: each bit under the mask merges on its own (so never conflicts)
};

merge_kind merge_kind_of(const field_desc& f) {
    if (f.kind == value_kind::text) return merge_kind::text;
    // Flag sets and the bits nobody names merge bit by bit; so does a one-bit switch.
    if (f.kind == value_kind::flags || (f.mask && (f.hidden || f.kind == value_kind::boolean))) return merge_kind::bits;
    return merge_kind::value;
}

bool numeric(const field_desc& f) { return f.size <= 4 && f.kind != value_kind::text; }

std::uint32_t load(const field_desc& f, const std::uint8_t* rec) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < f.size; ++i) v |= static_cast<std::uint32_t>(rec[f.off + i]) << (8 * i);
    return v;
}

void store(const field_desc& f, std::uint8_t* rec, std::uint32_t v) {
    for (std::size_t i = 0; i < f.size; ++i) rec[f.off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t mask_of(const field_desc& f) {
    if (f.mask) return f.mask;
    return f.size >= 4 ? 0xFFFFFFFFu : (1u << (8 * f.size)) - 1;
}

// A list that is empty or too short counts as undecided, which leaves the disk value standing.
merge_choice choice_at(const std::vector<merge_choice>& choices, std::size_t i) {
    return i < choices.size() ? choices[i] : merge_choice::undecided;
}

}  // namespace

bool merge_field_same(const record_layout& layout, std::size_t i, const std::uint8_t* a, const std::uint8_t* b) {
    const field_desc& f = layout.fields[i];
    if (f.kind == value_kind::text) return stored_text(a, f.off, f.size) == stored_text(b, f.off, f.size);
    if (numeric(f)) return (load(f, a) & mask_of(f)) == (load(f, b) & mask_of(f));
    return std::memcmp(a + f.off, b + f.off, f.size) == 0;
}

std::vector<merge_conflict> merge_record(const record_layout& layout, const std::uint8_t* original,
                                         const std::uint8_t* edited, const std::uint8_t* fresh, std::uint8_t* out,
                                         const std::vector<merge_choice>& choices) {
    std::vector<merge_conflict> conflicts;
    const std::size_t count = layout.fields.size();
    std::memcpy(out, fresh, layout.size);
    std::vector<bool> covered(layout.size, false);
    for (std::size_t i = 0; i < count; ++i) {
        const field_desc& f = layout.fields[i];
        for (std::size_t b = f.off; b < f.off + f.size && b < layout.size; ++b) covered[b] = true;
        if (merge_field_same(layout, i, original, edited)) continue;  // not changed here: disk wins
        const bool theirs_changed = !merge_field_same(layout, i, original, fresh);
        if (merge_kind_of(f) == merge_kind::bits) {
            // Every bit changed here is taken; one bit changed on both sides has the same value on both.
            const std::uint32_t m = mask_of(f);
            const std::uint32_t o = load(f, original), e = load(f, edited), r = load(f, fresh);
            const std::uint32_t mine = (o ^ e) & m;
            store(f, out, (r & ~mine) | (e & mine));
            continue;
        }
        bool take_mine = true;
        if (theirs_changed && !merge_field_same(layout, i, edited, fresh)) {
            conflicts.push_back({i, field_title(f)});
            take_mine = choice_at(choices, i) == merge_choice::mine;
        }
        if (take_mine) merge_take_field(layout, i, edited, out);
    }
    // Bytes no field names merge one by one.
    for (std::size_t b = 0; b < layout.size; ++b) {
        if (covered[b] || edited[b] == original[b]) continue;
        bool take_mine = true;
        if (fresh[b] != original[b] && fresh[b] != edited[b]) {
            conflicts.push_back({count + b, {}});
            take_mine = choice_at(choices, count + b) == merge_choice::mine;
        }
        if (take_mine) out[b] = edited[b];
    }
    return conflicts;
}

void merge_take_field(const record_layout& layout, std::size_t i, const std::uint8_t* from, std::uint8_t* to) {
    const field_desc& f = layout.fields[i];
    if (numeric(f)) {
        const std::uint32_t m = mask_of(f);
        store(f, to, (load(f, to) & ~m) | (load(f, from) & m));
    } else {
        std::memcpy(to + f.off, from + f.off, f.size);
    }
}
