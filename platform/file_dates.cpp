/*
 * Packs a time from one local-time conversion; the two single-value functions call the same
 * routine and drop the other half.
 */
#include "platform/file_dates.h"

void packed_from_time(time_t t, std::uint16_t& date, std::uint16_t& time) {
    std::tm tm{};
    // When conversion fails, the sign of t picks which end to clamp to.
    int year = localtime_r(&t, &tm) ? tm.tm_year + 1900 : (t < 0 ? 0 : 9999);
    if (year < 1980) {
        date = 0x21;
        time = 0;
    } else if (year > 2107) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    } else {
        date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
        // Seconds are stored halved to fit five bits: 31 becomes 15.
        time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    }
}

std::uint16_t packed_date_from_time(time_t t) {
    std::uint16_t date, time;
    packed_from_time(t, date, time);
    return date;
}

std::uint16_t packed_time_from_time(time_t t) {
    std::uint16_t date, time;
    packed_from_time(t, date, time);
    return time;
}
