/*
 * Converts calendar dates between six-digit text and a packed integer and checks both directions,
 * with zero as the answer for text that names no real day. Most expected values come from
 * pack_date itself, so its bit layout is checked separately against literal shifts; otherwise one
 * mistake could sit on both sides of a comparison and pass. The last test holds today's packed
 * date against the local calendar.
 */
#include "bbsdata/packed_date.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(PackedDate, MmddyyToDate) {
    struct {
        const char* text;
        packed_date want;
    } cases[] = {
        {"022993", 0},  // 1993 is not a leap year
        {"022992", pack_date(1992, 2, 29)},
        {"123179", pack_date(2079, 12, 31)},  // below 80: 20xx
        {"010180", pack_date(1980, 1, 1)},    // 80 and up: 19xx
        {"123199", pack_date(1999, 12, 31)},
        {"022900", pack_date(2000, 2, 29)},
        {"043101", 0},  // April has 30 days
        {"043001", pack_date(2001, 4, 30)},
        {"013201", 0},
        {"000101", 0},
        {"130101", 0},
        {"010001", 0},
        {"0229", 0},  // not six characters
        {"0101011", 0},
        {"01a101", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(mmddyy_to_date(c.text), c.want) << c.text;
}

TEST(PackedDate, DateToMmddyyAndBits) {
    EXPECT_EQ(date_to_mmddyy(pack_date(2001, 3, 5)), "030501");
    EXPECT_EQ(date_to_mmddyy(pack_date(1992, 2, 29)), "022992");
    EXPECT_EQ(date_to_mmddyy(pack_date(2079, 12, 31)), "123179");
    // Year - 1980 in bits 15-9, month in 8-5, day in 4-0.
    EXPECT_EQ(pack_date(2001, 3, 5), (21u << 9) | (3u << 5) | 5u);
    // 2107 is 1980 + 127, the highest year seven bits can hold. The packed value is 0xFF9F, so an
    // accessor that read it as a signed number would get the year wrong.
    packed_date d = pack_date(2107, 12, 31);
    EXPECT_EQ(packed_date_year(d), 2107u);
    EXPECT_EQ(packed_date_month(d), 12u);
    EXPECT_EQ(packed_date_day(d), 31u);
    EXPECT_EQ(mmddyy_to_date(date_to_mmddyy(pack_date(2024, 7, 14)).c_str()), pack_date(2024, 7, 14));
}

TEST(PackedDate, TodayIsTheLocalDate) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    packed_date today = packed_date_today();
    EXPECT_EQ(packed_date_year(today), static_cast<unsigned>(tm.tm_year + 1900));
    EXPECT_EQ(packed_date_month(today), static_cast<unsigned>(tm.tm_mon + 1));
    EXPECT_EQ(packed_date_day(today), static_cast<unsigned>(tm.tm_mday));
}
