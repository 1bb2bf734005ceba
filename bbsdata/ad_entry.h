// Advertisement files (*.ad): a chain of entries, each a 132-byte header
// followed by `body_length` body bytes, linked by file offsets.
#pragma once

#include <cstdint>

#include "bbsdata/bytes.h"
#include "bbsdata/packed_date.h"

struct ad_entry : record_bytes<132> {
    static constexpr bytes_field ad_data{0, 116};  // the BBS's own data, kept as it is
    static constexpr s16_field expire_date{116};   // packed_date bit pattern, compared signed
    static constexpr u8_field ad_flags{118};
    static constexpr bytes_field ad_reserved{119, 1};
    static constexpr s32_field prev_offset{120};
    static constexpr s32_field next_offset{124};
    static constexpr s32_field body_length{128};
};
static_assert(layout_is_contiguous({ad_entry::ad_data, ad_entry::expire_date, ad_entry::ad_flags, ad_entry::ad_reserved,
                                    ad_entry::prev_offset, ad_entry::next_offset, ad_entry::body_length},
                                   132));
static_assert(sizeof(ad_entry) == 132 && ad_entry::record_size == 132);

constexpr unsigned AD_DELETED_BIT = 0;  // bit of ad_flags
constexpr std::int32_t AD_NO_LINK = -1;

inline bool ad_is_deleted(const ad_entry& e) { return e.bit(ad_entry::ad_flags, AD_DELETED_BIT); }
// An entry has expired when its date, taken as signed, is not after today
// (so 0 and dates with bit 15 set always count as expired).
inline bool ad_has_expired(const ad_entry& e, packed_date today) {
    return e.get(ad_entry::expire_date) <= static_cast<std::int16_t>(today);
}
