// The event editor: a new event after the last, paging with storing, the
// day and switch choices, the time check, and the deleted mark.
#include <gtest/gtest.h>

#include "kvconf/screens.h"
#include "record_fixture.h"

namespace {

struct EventsEdit : record_fixture {
    void events(std::initializer_list<const char*> titles) {
        for (const char* t : titles) {
            event_rec e;
            event_init_new(e);
            e.set(event_rec::title, t);
            session.event_list.append(e);
        }
    }
    const event_rec& event(std::size_t i) { return *session.event_list[i]; }
};

TEST_F(EventsEdit, WithNoEventsEscLeavesWithoutAddingOne) {
    script({KEY_SNAPSHOT, KEY_ESC});
    events_edit(session);
    EXPECT_EQ(session.event_list.count(), 0u);
    EXPECT_EQ(session.session_changed, 0);
    EXPECT_NE(shot_row(0, 12).find("Errorlevel:     6__  (6 -> 255)"), std::string::npos) << shot_row(0, 12);
    EXPECT_NE(shot_row(0, 11).find("Event Time:     00:00"), std::string::npos);
    EXPECT_NE(shot_row(0, 10).find("N Sun  N Mon  N Tue  N Wed  N Thu  N Fri  N Sat"), std::string::npos);
}

TEST_F(EventsEdit, ANewEventIsStoredWithItsBytesAndCtrlEndShowsItAgain) {
    script({"nightly mail",
            KEY_ENTER,  // title
            "y",
            KEY_ENTER,
            "n",  // Sun yes, Mon passed over, Tue no
            KEY_TAB,
            KEY_TAB,
            KEY_TAB,
            KEY_TAB,  // over Wed to Sat, to the time
            "2400",
            KEY_ENTER,
            KEY_SNAPSHOT,
            " ",  // refused
            KEY_ALT_C,
            "2359",
            KEY_ENTER,  // accepted
            KEY_ALT_C,
            "3",
            KEY_ENTER,  // errorlevel raised to 6
            "y",        // enabled
            KEY_CTRL_END,
            KEY_SNAPSHOT,  // stored and shown again
            KEY_PGDN,
            KEY_SNAPSHOT,
            KEY_ESC});  // then a new event
    events_edit(session);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "Invalid time!  Times must be between 00:00 and 23:59!"));
    ASSERT_EQ(session.event_list.count(), 1u);
    const std::uint8_t* b = event(0).data();
    EXPECT_EQ(b[0], 1);                     // enabled
    EXPECT_EQ(b[1], 0);                     // forced
    EXPECT_EQ(b[2], 0x40);                  // Sunday only; Tuesday's "no" cleared nothing
    EXPECT_EQ(b[3] | (b[4] << 8), 0xBF60);  // 23:59
    EXPECT_EQ(b[5], 6);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 6), "Nightly Mail");
    EXPECT_EQ(b[27], 0);
    EXPECT_NE(shot_row(1, 9).find("Nightly Mail"), std::string::npos);
    EXPECT_EQ(shot_row(2, 9).find("Nightly"), std::string::npos);
    EXPECT_EQ(session.session_changed, 1);
}

TEST_F(EventsEdit, PagingStoresChangesAndWrapsThroughTheNewEvent) {
    events({"First", "Second"});
    session.event_list[1]->set(event_rec::days, 0x80);  // a stray high bit
    script({KEY_PGUP, KEY_SNAPSHOT,                     // from the first event to the new one
            KEY_PGUP, KEY_SNAPSHOT,                     // then the last event
            KEY_TAB, KEY_TAB, KEY_TAB, "n",             // Tuesday already off: still a change
            KEY_PGDN, KEY_SNAPSHOT,                     // stored; the new event
            KEY_PGDN, KEY_SNAPSHOT,                     // the first again
            KEY_SHIFT_TAB, "y", KEY_SHIFT_TAB, KEY_SHIFT_TAB, "y", KEY_PGDN, KEY_ESC});
    events_edit(session);
    expect_script_used();
    EXPECT_EQ(shot_row(0, 9).find("First"), std::string::npos);
    EXPECT_NE(shot_row(1, 9).find("Second"), std::string::npos);
    EXPECT_EQ(event(1).get(event_rec::days), 0);  // bit 7 cleared by the change
    EXPECT_NE(shot_row(3, 9).find("First"), std::string::npos);
    EXPECT_EQ(session.event_list.count(), 2u);
    // Shift-Tab from the title reaches "Event Deleted?"; after the choice the title, and two back "Force Event?".
    EXPECT_EQ(event(0).get(event_rec::deleted), 1);
    EXPECT_EQ(event(0).get(event_rec::forced), 1);
}

TEST_F(EventsEdit, ChoosingTheValueASwitchHasIsNoChange) {
    events({"First"});
    script({KEY_SHIFT_TAB, "n", KEY_PGDN, KEY_ESC});
    events_edit(session);
    EXPECT_EQ(session.session_changed, 0);
}

}  // namespace
