/*
 * Converts packed dates to six-digit MMDDYY text and back, reading two-digit years as 1980 to
 * 2079.
 */
#include "bbsdata/packed_date.h"

#include <cstdio>

void date_to_mmddyy(packed_date d, char* out) {
    unsigned year = (packed_date_year(d) - 1900u) % 100u;
    std::snprintf(out, 7, "%02u%02u%02u", packed_date_month(d) % 100u, packed_date_day(d), year);
}

std::string date_to_mmddyy(packed_date d) {
    char buf[7];
    date_to_mmddyy(d, buf);
    return buf;
}

packed_date mmddyy_to_date(const char* text) {
    if (!text) return 0;
    unsigned v[3];
    for (int i = 0; i < 3; ++i) {
        // The second character is read only when the first is not the terminator, so a short text
        // is not read past its end.
        char a = text[2 * i], b = a ? text[2 * i + 1] : 0;
        if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
        v[i] = static_cast<unsigned>((a - '0') * 10 + (b - '0'));
    }
    if (text[6] != 0) return 0;
    unsigned month = v[0], day = v[1];
    unsigned year = v[2] < 80 ? 2000 + v[2] : 1900 + v[2];
    if (month < 1 || month > 12 || day < 1) return 0;
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned max = days[month - 1];
    // From 1980 to 2079 every fourth year is a leap year, 2000 included, so no century rule is
    // needed.
    if (month == 2 && year % 4 == 0) max = 29;
    if (day > max) return 0;
    return pack_date(year, month, day);
}
