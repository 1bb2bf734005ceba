/*
 * Converts host times to packed local dates and times, with packed_from_time() doing the work for
 * the other functions. A caller that needs both halves should use it directly, since two separate
 * readings of the clock can fall on either side of midnight.
 */
#include "platform/packed_date.h"

void packed_from_time(time_t t, packed_date& date, packed_time& time) {
    std::tm tm{};
    // When the conversion fails, the sign of t picks a year that falls into the matching clamp
    // below.
    int year = localtime_r(&t, &tm) ? tm.tm_year + 1900 : (t < 0 ? 0 : 9999);
    if (year < 1980) {
        date = pack_date(1980, 1, 1);
        time = 0;
    } else if (year > 2107) {
        date = pack_date(2107, 12, 31);
        time = make_packed_time(23, 59, 58);
    } else {
        date = pack_date(static_cast<unsigned>(year), static_cast<unsigned>(tm.tm_mon + 1),
                         static_cast<unsigned>(tm.tm_mday));
        time = make_packed_time(static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                                static_cast<unsigned>(tm.tm_sec));
    }
}

packed_date packed_date_from_time(time_t t) {
    packed_date date;
    packed_time time;
    packed_from_time(t, date, time);
    return date;
}

packed_time packed_time_from_time(time_t t) {
    packed_date date;
    packed_time time;
    packed_from_time(t, date, time);
    return time;
}

packed_date packed_date_today() { return packed_date_from_time(std::time(nullptr)); }

packed_time packed_time_now() { return packed_time_from_time(std::time(nullptr)); }
