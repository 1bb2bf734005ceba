// events.bbs: one record per timed event, kept in file order.
#pragma once

#include <cstdint>

#include "bbsdata/bytes.h"

struct event_rec : record_bytes<28> {
    static constexpr u8_field enabled{0};
    static constexpr u8_field forced{1};
    static constexpr u8_field days{2};   // bit 6 Sunday ... bit 0 Saturday
    static constexpr u16_field time{3};  // packed_time
    static constexpr u8_field errorlevel{5};
    static constexpr text_field title{6, 21};
    static constexpr u8_field deleted{27};
};
static_assert(layout_is_contiguous({event_rec::enabled, event_rec::forced, event_rec::days, event_rec::time,
                                    event_rec::errorlevel, event_rec::title, event_rec::deleted},
                                   28));
static_assert(sizeof(event_rec) == 28 && event_rec::record_size == 28);

constexpr std::uint8_t EVENT_MIN_ERRORLEVEL = 6;

// The bit of `days` for a day of the week, 0 = Sunday ... 6 = Saturday.
constexpr std::uint8_t event_day_bit(unsigned weekday) { return static_cast<std::uint8_t>(0x40u >> weekday); }

// A new event: all zero but the lowest errorlevel.
void event_init_new(event_rec& e);
