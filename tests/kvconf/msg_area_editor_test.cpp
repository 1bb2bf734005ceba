// The message board list and form: adding with the defaults, renumbering and
// re-sorting, the number rules, deleting by mark, addresses and the searches.
#include <gtest/gtest.h>

#include <cstring>

#include "kvconf/screens.h"
#include "record_fixture.h"

namespace {

struct MsgAreaEditor : record_fixture {
    void areas(std::initializer_list<std::pair<int, const char*>> list) {
        for (auto& [n, name] : list) session.msg_area_list.append(make_msg_area(static_cast<std::uint16_t>(n), name));
    }
    const msg_area& area(std::size_t i) { return *session.msg_area_list[i]; }
};

TEST_F(MsgAreaEditor, AddingStoresTheDefaultsAndTheTypedFieldsAtTheirOffsets) {
    session.config.set(bbs_config::new_user_priv, 20);
    session.config.set(bbs_config::new_user_flags, 0x0103);
    script({KEY_SNAPSHOT, KEY_ENTER, KEY_SNAPSHOT, "12", KEY_ENTER, "general chat", KEY_ENTER, KEY_CTRL_END,
            KEY_SNAPSHOT, KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_NE(shot_row(0, 4).find("   1"), std::string::npos);
    EXPECT_NE(shot_row(0, 4).find("< Add a new message area >"), std::string::npos);
    EXPECT_NE(shot_row(1, 0).find(" Edit Message Board Entry #1 [New] "), std::string::npos);
    EXPECT_NE(shot_row(1, 8).find("Local___________"), std::string::npos);
    EXPECT_NE(shot_row(1, 9).find("Public/Private"), std::string::npos);
    EXPECT_NE(shot_row(2, 4).find("  12"), std::string::npos);
    EXPECT_NE(shot_row(2, 5).find("< Add a new message area >"), std::string::npos);

    ASSERT_EQ(session.msg_area_list.count(), 1u);
    const std::uint8_t* b = area(0).data();
    EXPECT_EQ(b[0], 12);
    EXPECT_EQ(b[1], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 2), "General Chat");
    EXPECT_EQ(b[43], 0x19);                   // local, public and private, no aliases
    EXPECT_EQ(b[44], 20);                     // read level
    EXPECT_EQ(b[45] | (b[46] << 8), 0x0103);  // read flags
    EXPECT_EQ(b[47], 20);
    EXPECT_EQ(b[48] | (b[49] << 8), 0x0103);
    EXPECT_EQ(b[50], 255);
    EXPECT_EQ(b[117], 0);
    EXPECT_EQ(b[118], 0);
    EXPECT_EQ(session.session_changed, 1);
}

// Numbers past the form's 9999, as a damaged file may hold, are listed whole in
// both area lists rather than cut to a different number.
TEST_F(MsgAreaEditor, LargeAreaNumbersAreListedWhole) {
    areas({{9999, "Last"}, {65535, "Damaged"}});
    session.file_area_list.append(make_file_area(9999, "Last"));
    session.file_area_list.append(make_file_area(65535, "Damaged"));
    script({KEY_SNAPSHOT, KEY_ESC});
    msg_area_list_screen(session);
    script({KEY_SNAPSHOT, KEY_ESC});
    file_area_list_screen(session);
    for (std::size_t shot : {0u, 1u}) {
        EXPECT_EQ(shot_row(shot, 4).substr(6, 8),
                  "\xB3"
                  " 9999 "
                  "\xB3")
            << shot_row(shot, 4);
        EXPECT_EQ(shot_row(shot, 5).substr(6, 8),
                  "\xB3"
                  " 65535"
                  "\xB3")
            << shot_row(shot, 5);
    }
}

TEST_F(MsgAreaEditor, ZeroAndDuplicateNumbersAreRefusedAndRenumberingResorts) {
    areas({{10, "Ten"}, {20, "Twenty"}, {30, "Thirty"}});
    script({KEY_DOWN,      KEY_DOWN,     KEY_ENTER,                              //
            KEY_ALT_C,     "20",         KEY_ENTER, KEY_SNAPSHOT, " ",           // taken by another area
            KEY_ALT_C,     "0",          KEY_ENTER, KEY_SNAPSHOT, " ",           // never a valid area
            KEY_ALT_C,     "30",         KEY_ENTER,                              // its own number is fine
            KEY_SHIFT_TAB, KEY_ALT_C,    "5",       KEY_ENTER,    KEY_CTRL_END,  // back to the number
            KEY_BAR_PROBE, KEY_SNAPSHOT, KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "There is already another message area with number 20!  Choose another."));
    EXPECT_TRUE(shot_has(1, "Message area 0 is not a valid message area choice!"));
    ASSERT_EQ(session.msg_area_list.count(), 3u);
    EXPECT_EQ(area(0).get(msg_area::area_number), 5);
    EXPECT_EQ(area(0).text(msg_area::name), "Thirty");
    EXPECT_EQ(area(1).get(msg_area::area_number), 10);
    EXPECT_EQ(area(2).get(msg_area::area_number), 20);
    // The bar keeps its line, which now holds area 20.
    ASSERT_EQ(bar_rows.size(), 1u);
    EXPECT_EQ(bar_rows[0], 6);
    EXPECT_NE(shot_row(2, 6).find("Twenty"), std::string::npos);
}

TEST_F(MsgAreaEditor, ANewAreaLeftWithoutANumberIsNotStored) {
    script({KEY_ENTER, KEY_TAB, "lost", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, " ", KEY_ESC, KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "Message area 0 is not a valid message area choice!"));
    EXPECT_EQ(session.msg_area_list.count(), 0u);
}

TEST_F(MsgAreaEditor, CtrlEndBeforeAnyChangeMovesOnAndEscKeepsWhatWasAccepted) {
    areas({{10, "Old Name"}});
    script({KEY_ENTER, KEY_ESC,                                                  // nothing accepted: nothing stored
            KEY_ENTER, KEY_CTRL_END, KEY_ALT_C, "new name", KEY_ENTER, KEY_ESC,  // Ctrl-End went to the name
            KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_EQ(area(0).text(msg_area::name), "New Name");
    EXPECT_EQ(session.session_changed, 1);
}

TEST_F(MsgAreaEditor, DeletingMarksTheAreaAndNUndeletesIt) {
    areas({{10, "Ten"}});
    script({KEY_ENTER, KEY_SHIFT_TAB, "y", KEY_CTRL_END,  // mark it deleted
            KEY_SNAPSHOT,                                 // still listed
            KEY_ENTER, KEY_SHIFT_TAB, "y", KEY_ESC,       // Y again: no change
            KEY_ENTER, KEY_SHIFT_TAB, "n", KEY_CTRL_END, KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_NE(shot_row(0, 4).find("Ten"), std::string::npos);
    ASSERT_EQ(session.msg_area_list.count(), 1u);
    EXPECT_EQ(area(0).get(msg_area::deleted), 0);
}

TEST_F(MsgAreaEditor, TheDeletedMarkIsStored) {
    areas({{10, "Ten"}});
    script({KEY_ENTER, KEY_SHIFT_TAB, "y", KEY_CTRL_END, KEY_ESC});
    msg_area_list_screen(session);
    EXPECT_EQ(area(0).data()[118], 1);
}

TEST_F(MsgAreaEditor, BoardKindsAndAddressesShowAndStoreTheirBits) {
    session.config.set(bbs_config::zone, 1);
    session.config.set(bbs_config::net, 200);
    session.config.set(bbs_config::node, 3);
    session.config.set(bbs_config::aka_zone_at(0), 2);
    session.config.set(bbs_config::aka_net_at(0), 5);
    session.config.set(bbs_config::aka_node_at(0), 7);
    areas({{10, "Ten"}});
    session.msg_area_list[0]->set(msg_area::board_kind, 0xC8);  // fileattach, private only, unknown high bits
    session.msg_area_list[0]->set(msg_area::address_index, 7);
    // Tab to the type, then kinds and aliases; then Shift-Tab from the read level back to the address.
    script({KEY_ENTER, KEY_SNAPSHOT, KEY_TAB, KEY_TAB, "e", "2", "y", KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB,
            KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SNAPSHOT, "3", KEY_CTRL_END, KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_NE(shot_row(0, 8).find("Local Fileattach"), std::string::npos);
    EXPECT_NE(shot_row(0, 9).find("Private"), std::string::npos);
    EXPECT_EQ(shot_row(0, 18).substr(31, 17), "Unknown_________ ");  // a place of 16 columns
    // The address popup: the main address, AKA 1, and "Unknown" for the unset ones, which can be chosen.
    EXPECT_TRUE(shot_has(1, "0. 1:200/3"));
    EXPECT_TRUE(shot_has(1, "1. 2:5/7"));
    EXPECT_TRUE(shot_has(1, "3. Unknown"));
    EXPECT_EQ(area(0).get(msg_area::board_kind), 0xC0 | 0x02 | 0x10 | 0x20);
    EXPECT_EQ(area(0).get(msg_area::address_index), 3);
}

TEST_F(MsgAreaEditor, ALongAddressIsShownInFifteenColumnsAndListedWhole) {
    session.config.set(bbs_config::zone, 65535);
    session.config.set(bbs_config::net, 65535);
    session.config.set(bbs_config::node, 65535);
    areas({{10, "Ten"}});
    script({KEY_ENTER, KEY_SNAPSHOT, KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SNAPSHOT, KEY_ESC, KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_EQ(shot_row(0, 18).substr(31, 17), "65535:65535/655_ ");
    EXPECT_TRUE(shot_has(1, "0. 65535:65535/65535"));
}

TEST_F(MsgAreaEditor, SearchAndSearchAgainFindNamesWithoutWrappingAround) {
    for (int i = 0; i < 40; ++i) {
        std::string name = "Area " + std::to_string(i + 1);
        if (i == 5) name = "Chat Corner";
        if (i == 30) name = "Late Chat";
        session.msg_area_list.append(make_msg_area(static_cast<std::uint16_t>(i + 1), name));
    }
    script({KEY_F6, KEY_SNAPSHOT,  " ",                               // no pattern yet
            KEY_F5, "chat",        KEY_ENTER,    KEY_BAR_PROBE,       // first match on the first page
            KEY_F6, KEY_BAR_PROBE, KEY_SNAPSHOT,                      // the next one, on the page that holds it
            KEY_F6, KEY_SNAPSHOT,  " ",          KEY_BAR_PROBE,       // no more: no wrap-around, the bar stays
            KEY_F5, KEY_ESC,       KEY_F6,       KEY_SNAPSHOT,  " ",  // a cancelled search forgets the pattern
            KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "No previous pattern established for searching!"));
    ASSERT_EQ(bar_rows.size(), 3u);
    EXPECT_EQ(bar_rows[0], 4 + 5);
    EXPECT_EQ(bar_rows[1], 4 + 30 - 19);
    EXPECT_NE(shot_row(1, 4).find("Area 20"), std::string::npos);
    EXPECT_TRUE(shot_has(2, "Nothing with the pattern \"CHAT\" was found!"));
    EXPECT_EQ(bar_rows[2], 4 + 30 - 19);
    EXPECT_TRUE(shot_has(3, "No previous pattern established for searching!"));
}

// A search reads the names as they are: a name that fills its array without a
// terminator is still the same bytes afterwards.
TEST_F(MsgAreaEditor, SearchingLeavesANameWithoutATerminatorAsRead) {
    msg_area full = make_msg_area(7, "");
    std::memset(full.data() + msg_area::name.off, 'M', msg_area::name.size);
    session.msg_area_list.append(full);
    areas({{8, "General Chat"}});
    script({KEY_F5, "zzz", KEY_ENTER, " ", KEY_ESC});
    msg_area_list_screen(session);
    expect_script_used();
    EXPECT_EQ(std::memcmp(area(0).data(), full.data(), msg_area::record_size), 0);
}

// An area number past the form's 9999, as a damaged file may hold, is shown
// whole in the form; Enter on it without typing keeps it, and a switch byte
// other than 0 and 1 answered with what it already says stays as it was.
TEST_F(MsgAreaEditor, TheFormKeepsValuesItWouldNotLetOneType) {
    areas({{65535, "Damaged"}});
    session.msg_area_list[0]->raw[118] = 5;  // "deleted", as some tool wrote it
    const msg_area as_read = area(0);
    script({KEY_ENTER, KEY_SNAPSHOT, KEY_ENTER, KEY_SNAPSHOT, KEY_PGUP, KEY_CTRL_END, KEY_ESC});
    // PgUp on the name field repeats it; Ctrl-End stores after the accepted number.
    msg_area_list_screen(session);
    EXPECT_EQ(shot_row(0, 5).substr(31, 6), "****  ");  // marked while number_edit's 4 digits run
    EXPECT_EQ(shot_row(1, 5).substr(31, 6), "65535 ");
    EXPECT_EQ(shot_row(1, 20).substr(31, 3), "Yes");
    EXPECT_EQ(std::memcmp(area(0).data(), as_read.data(), msg_area::record_size), 0);
}

}  // namespace
