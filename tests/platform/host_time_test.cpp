// Host times as packed dates and times: the fields land in their bits, and
// times a packed date cannot hold are clamped to its first or last day.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/packed_date.h"

namespace {

struct HostTime : ::testing::Test {
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }
};

TEST_F(HostTime, PacksLocalDateAndTimeAndClampsToTheRangeOfAPackedDate) {
    struct row {
        time_t host;
        unsigned year, month, day, hours, minutes, seconds;
    };
    const row rows[] = {
        {0, 1980, 1, 1, 0, 0, 0},              // 1970: before the first packed day
        {315532800, 1980, 1, 1, 0, 0, 0},      // the first second a packed date holds
        {825638399, 1996, 2, 29, 23, 59, 58},  // odd seconds keep the even second below
        {1700000000, 2023, 11, 14, 22, 13, 20},
        {4354819199, 2107, 12, 31, 23, 59, 58},  // the last second it holds
        {4354819200, 2107, 12, 31, 23, 59, 58},  // 2108: after the last packed day
    };
    for (const row& r : rows) {
        packed_date d = 0;
        packed_time t = 0;
        packed_from_time(r.host, d, t);
        EXPECT_EQ(d, pack_date(r.year, r.month, r.day)) << r.host;
        EXPECT_EQ(t, make_packed_time(r.hours, r.minutes, r.seconds)) << r.host;
        EXPECT_EQ(packed_date_from_time(r.host), d) << r.host;
        EXPECT_EQ(packed_time_from_time(r.host), t) << r.host;
        EXPECT_EQ(packed_time_seconds(t), r.seconds) << r.host;
    }
}

TEST_F(HostTime, TimeFieldsRoundTrip) {
    EXPECT_EQ(make_packed_time(23, 59), 0xBF60);
    packed_time t = make_packed_time(13, 7, 41);
    EXPECT_EQ(packed_time_hours(t), 13u);
    EXPECT_EQ(packed_time_minutes(t), 7u);
    EXPECT_EQ(packed_time_seconds(t), 40u);
}

}  // namespace
