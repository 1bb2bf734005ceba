// The file board list and form: the new-area defaults, the path fields, the
// number rules and the deleted mark; the listing area choice's paging.
#include <gtest/gtest.h>

#include <cstring>

#include "kvconf/screens.h"
#include "record_fixture.h"

namespace {

// Drives the file board list, its form and the listing area choice with scripted keys, then checks
// the snapshots and the records left in the session. Keys are queued and lists filled before the
// screen starts, and expect_script_used afterwards confirms that the screen took what was queued.
// Stored areas are checked by raw byte offset where the record layout matters and by field
// elsewhere.
struct FileAreaEditor : record_fixture {
    const file_area& area(std::size_t i) { return *session.file_area_list[i]; }
};

TEST_F(FileAreaEditor, ANewAreaTakesTheNewUserLevelAndPathsAreUpperCaseWithoutDots) {
    session.config.set(bbs_config::new_user_priv, 33);
    // Bits 0 and 15 are the first and last of sixteen flags, so the screen shows A and P as
    // capitals: AbcdefghijklmnoP.
    session.config.set(bbs_config::new_user_flags, 0x8001);
    script({KEY_ENTER, KEY_ESC,  // Esc at once: nothing stored
            KEY_ENTER, KEY_SNAPSHOT, "7", KEY_ENTER, "uploads", KEY_ENTER, KEY_TAB, KEY_TAB, "e:\\files.old", KEY_ENTER,
            "d:\\lists", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
    session.msg_area_list.append(make_msg_area(7, "A message area may share the number"));
    file_area_list_screen(session);
    expect_script_used();
    // Still entry #1, because the first form, left with Esc, added no record.
    EXPECT_NE(shot_row(0, 0).find(" Edit File Board Entry #1 [New] "), std::string::npos);
    EXPECT_NE(shot_row(0, 9).find("33_"), std::string::npos);
    EXPECT_NE(shot_row(0, 9).find("AbcdefghijklmnoP"), std::string::npos);
    EXPECT_NE(shot_row(1, 4).find("   7"), std::string::npos);
    EXPECT_NE(shot_row(1, 4).find(" 33  AbcdefghijklmnoP"), std::string::npos);
    ASSERT_EQ(session.file_area_list.count(), 1u);
    const std::uint8_t* b = area(0).data();
    EXPECT_EQ(b[0], 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 2), "Uploads");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 43), "E:\\FILESOLD");  // the full stop was refused
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 104), "D:\\LISTS");
    EXPECT_EQ(b[165], 33);
    // The flags are stored low byte first: 0x01 at 166 and 0x80 at 167 give 0x8001.
    EXPECT_EQ(b[166] | (b[167] << 8), 0x8001);
    EXPECT_EQ(b[168], 0);
    EXPECT_GE(mc.error_beeps(), 1u);
    EXPECT_EQ(session.session_changed, 1);
}

TEST_F(FileAreaEditor, NumbersAreCheckedAgainstEveryOtherAreaDeletedOnesIncluded) {
    session.file_area_list.append(make_file_area(3, "Three"));
    session.file_area_list.append(make_file_area(7, "Seven"));
    session.file_area_list[0]->set(file_area::deleted, 1);
    // In area 7's form, 3 collides with the deleted area, 0 is refused and 1 is accepted. Enter
    // moves on to the next field, so the first Shift-Tab returns to the number and the second
    // wraps round to the deleted mark.
    script({KEY_DOWN,  KEY_ENTER,     KEY_ALT_C,     "3",          KEY_ENTER,    KEY_SNAPSHOT, " ",
            KEY_ALT_C, "0",           KEY_ENTER,     KEY_SNAPSHOT, " ",          KEY_ALT_C,    "1",
            KEY_ENTER, KEY_SHIFT_TAB, KEY_SHIFT_TAB, "y",          KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
    file_area_list_screen(session);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "There is already another file area with number 3!  Choose another."));
    EXPECT_TRUE(shot_has(1, "File area 0 is not a valid file area choice!"));
    // Area 7 became 1, marked deleted, sorted first; both stay listed until the exit save.
    EXPECT_EQ(area(0).get(file_area::area_number), 1);
    EXPECT_EQ(area(0).get(file_area::deleted), 1);
    EXPECT_EQ(area(1).get(file_area::area_number), 3);
    EXPECT_NE(shot_row(2, 4).find("Seven"), std::string::npos);
    EXPECT_NE(shot_row(2, 5).find("Three"), std::string::npos);
}

TEST_F(FileAreaEditor, TheListingChoiceHasNoAddLineAndPagesToTheLastArea) {
    for (int i = 1; i <= 20; ++i) session.file_area_list.append(make_file_area(static_cast<std::uint16_t>(i), "Area"));
    // A page shows 19 lines from row 4, so the twentieth area stands alone on the second page. The
    // second PgDn, Down and End must all leave the bar there; an add line would give Down a row 5
    // to go to.
    script({KEY_PGDN, KEY_BAR_PROBE, KEY_PGDN, KEY_DOWN, KEY_BAR_PROBE, KEY_SNAPSHOT, KEY_END, KEY_BAR_PROBE, KEY_ESC});
    listing_area_choice(session);
    expect_script_used();
    ASSERT_EQ(bar_rows.size(), 3u);
    EXPECT_EQ(bar_rows[0], 4);  // cursor 19 is the first line of the second page
    EXPECT_EQ(bar_rows[1], 4);  // and it stays there
    EXPECT_EQ(shot_row(0, 5).find("Add"), std::string::npos);
    EXPECT_EQ(bar_rows[2], 4);
}

// Searching either list of file areas reads the names as they are: a name
// that fills its array without a terminator keeps every byte.
TEST_F(FileAreaEditor, SearchingLeavesANameWithoutATerminatorAsRead) {
    const struct {
        const char* what;
        void (*screen)(editor_session& s);
    } cases[] = {{"file boards", file_area_list_screen}, {"listing choice", listing_area_choice}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.file_area_list.clear();
        file_area full = make_file_area(3, "");
        // Leaves no zero byte in the array. A search that ended the name in place would overwrite
        // an F, and the comparison of the whole record would fail.
        std::memset(full.data() + file_area::name.off, 'F', file_area::name.size);
        session.file_area_list.append(full);
        session.file_area_list.append(make_file_area(4, "Games"));
        // The pattern matches neither name, so the search cannot stop early at the first area.
        script({KEY_F5, "zzz", KEY_ENTER, " ", KEY_ESC});
        c.screen(session);
        expect_script_used();
        EXPECT_EQ(std::memcmp(area(0).data(), full.data(), file_area::record_size), 0);
    }
}

TEST_F(FileAreaEditor, TheListingChoiceNeedsAnArea) {
    // No Esc is queued: the key that dismisses the message must also end the screen.
    script({KEY_SNAPSHOT, " "});
    listing_area_choice(session);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "There are no file areas currently set up!"));
}

}  // namespace
