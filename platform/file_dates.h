// A host file's time as the BBS stores it: a 16-bit packed date and packed
// time of day, in local time, clamped to what a packed date holds (1 Jan 1980
// to 31 Dec 2107).
#pragma once

#include <ctime>
#include <cstdint>

// Date and time from one conversion to local time.
void packed_from_time(time_t t, std::uint16_t& date, std::uint16_t& time);
std::uint16_t packed_date_from_time(time_t t);
std::uint16_t packed_time_from_time(time_t t);
