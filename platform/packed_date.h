// 16-bit packed dates and times, as DOS stamps files and the BBS stores them in
// its records:
//   packed_date: (year - 1980) in bits 15-9, month in bits 8-5, day in bits 4-0.
//   packed_time: hours in bits 15-11, minutes in bits 10-5, seconds/2 in bits 4-0.
// The one place that knows the bit layout; MMDDYY texts are in bbsdata/packed_date.h.
#pragma once

#include <cstdint>
#include <ctime>

using packed_date = std::uint16_t;
using packed_time = std::uint16_t;

// Packs a four-digit year (1980-2107), month and day; no validation.
constexpr packed_date pack_date(unsigned year, unsigned month, unsigned day) {
    return static_cast<packed_date>((((year - 1980) & 0x7F) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}
constexpr unsigned packed_date_year(packed_date d) { return 1980u + (d >> 9); }
constexpr unsigned packed_date_month(packed_date d) { return (d >> 5) & 0x0Fu; }
constexpr unsigned packed_date_day(packed_date d) { return d & 0x1Fu; }

// Packs hours, minutes and seconds (kept to the even second below); no validation.
constexpr packed_time make_packed_time(unsigned hours, unsigned minutes, unsigned seconds = 0) {
    return static_cast<packed_time>(((hours & 0x1F) << 11) | ((minutes & 0x3F) << 5) | ((seconds / 2) & 0x1F));
}
constexpr unsigned packed_time_hours(packed_time t) { return t >> 11; }
constexpr unsigned packed_time_minutes(packed_time t) { return (t >> 5) & 0x3Fu; }
constexpr unsigned packed_time_seconds(packed_time t) { return (t & 0x1Fu) * 2u; }

// A host time as a date and time of day from one conversion to local time,
// clamped to what a packed date holds (1 Jan 1980 00:00 to 31 Dec 2107 23:59:58).
void packed_from_time(time_t t, packed_date& date, packed_time& time);
packed_date packed_date_from_time(time_t t);
packed_time packed_time_from_time(time_t t);

// Today's date and the time of day, from the host's local clock.
packed_date packed_date_today();
packed_time packed_time_now();
