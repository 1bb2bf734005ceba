// 16-bit packed dates and times as the BBS stores them.
//   packed_date: (year - 1980) in bits 15-9, month in bits 8-5, day in bits 4-0.
//   packed_time: hours in bits 15-11, minutes in bits 10-5, seconds/2 in bits 4-0
//   (make_packed_time, packed_time_hours, packed_time_minutes: bbsdata/bbs_config.h).
#pragma once

#include <cstdint>
#include <string>

using packed_date = std::uint16_t;
using packed_time = std::uint16_t;

// Packs a four-digit year (1980-2107), month and day; no validation.
constexpr packed_date pack_date(unsigned year, unsigned month, unsigned day) {
    return static_cast<packed_date>((((year - 1980) & 0x7F) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}
constexpr unsigned packed_date_year(packed_date d) { return 1980u + (d >> 9); }
constexpr unsigned packed_date_month(packed_date d) { return (d >> 5) & 0x0Fu; }
constexpr unsigned packed_date_day(packed_date d) { return d & 0x1Fu; }
constexpr unsigned packed_time_seconds(packed_time t) { return (t & 0x1Fu) * 2u; }

// Six-digit MMDDYY text ("%02u%02u%02u": month, day, (year field + 80) % 100)
// into `out`, which must hold 7 bytes.
void date_to_mmddyy(packed_date d, char* out);
std::string date_to_mmddyy(packed_date d);
// The date an MMDDYY text names; 0 for anything that is not exactly six digits
// forming a valid day (years below 80 are 20xx, else 19xx).
packed_date mmddyy_to_date(const char* text);

// Today's date and the time of day, from the host's local clock.
packed_date packed_date_today();
packed_time packed_time_now();
