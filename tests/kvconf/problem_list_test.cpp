// The board checks at start-up: their count on the main screen, their list
// (P), and Enter on a problem going to the screen and record to mend it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor_run_fixture.h"
#include "kvconf/problem_list.h"
#include "record_builders.h"
#include "screen_fixture.h"

namespace {

memory_console* live = nullptr;
std::vector<std::string> shots;
std::vector<std::uint8_t> bar_row_attrs;
std::string live_dir;  // column 10 of rows 4 and 5, per shot
std::uint16_t take_shot(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    shots.push_back(live->screen_text());
    bar_row_attrs.push_back(live->attr_at(4, 10));
    bar_row_attrs.push_back(live->attr_at(5, 10));
    return 0;
}

struct ProblemList : editor_run_fixture {
    void SetUp() override {
        editor_run_fixture::SetUp();
        live = &mc;
        shots.clear();
        bar_row_attrs.clear();
        hotkey_set(KEY_SNAPSHOT, take_shot);
        // The data directory as drive M:, paths as the screens take them.
        setenv("KORVANE_DRIVE_M", dir.path().c_str(), 1);
        bbs_config cfg = make_config();
        cfg.set(bbs_config::menu_path, "M:\\");  // a menu directory without menus
        write_data_files(dir, cfg);
        // Planted: area number 3 twice; file area 5 without a download path.
        write_file(dir.file("msgarea.bbs"),
                   records_of(std::vector<msg_area>{make_msg_area(3, "General"), make_msg_area(3, "Again")}));
        file_area five = make_file_area(5, "Pathless");
        five.set(file_area::list_path, "M:\\");
        write_file(dir.file("filearea.bbs"), records_of(std::vector<file_area>{five}));
        write_file(dir.file("filelist.bbs"), "");
    }
    void TearDown() override {
        editor_run_fixture::TearDown();
        unsetenv("KORVANE_DRIVE_M");
        live = nullptr;
    }
    static bool shown(std::size_t i, const std::string& text) {
        return i < shots.size() && shots[i].find(text) != std::string::npos;
    }
};

TEST_F(ProblemList, TheMainScreenCountsTheProblemsPListsThemAndEnterGoesToTheRecord) {
    // Main menu; P; Enter on the first problem: the message areas with the bar
    // on the second; Esc back to the list; Down, Enter: the file area; back, out.
    keys({KEY_SNAPSHOT, "p", KEY_SNAPSHOT, KEY_ENTER, KEY_SNAPSHOT, KEY_ESC, KEY_DOWN, KEY_ENTER, KEY_SNAPSHOT, KEY_ESC,
          KEY_ESC, "x", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_TRUE(shown(0, "[ P: 2 problems ]")) << shots[0];
    // On the frame line, clear of the clock that takes column 50 on.
    const std::string bottom = shots[0].substr(23 * 81, 80);
    const std::size_t count_at = bottom.find("[ P: 2 problems ]");
    ASSERT_NE(count_at, std::string::npos) << bottom;
    EXPECT_LT(count_at + 17, 50u) << bottom;
    EXPECT_TRUE(shown(1, "Problems Found on the Board")) << shots[1];
    EXPECT_TRUE(shown(1, "msgarea.bbs: area 3 (record 2): area_number: also the number of record 1")) << shots[1];
    EXPECT_TRUE(shown(1, "filearea.bbs: area 5 (record 1): path: empty")) << shots[1];
    EXPECT_TRUE(shown(2, "Select Message Area for Editing")) << shots[2];
    EXPECT_NE(bar_row_attrs[2 * 2 + 1], bar_row_attrs[2 * 2]) << "the bar is on the second area";
    EXPECT_TRUE(shown(3, "Select File Area for Editing")) << shots[3];
}

// A problem too long for the list's width goes on over a second row, and
// Enter on that row goes to the problem's record as on its first.
TEST_F(ProblemList, ALongProblemIsShownWholeAndEnterOnItsSecondRowMendsIt) {
    file_area seven = make_file_area(7, "Far Away");
    seven.set(file_area::path, "Q:\\FILES\\FAR\\");
    seven.set(file_area::list_path, "M:\\");
    file_area five = make_file_area(5, "Pathless");
    five.set(file_area::list_path, "M:\\");
    write_file(dir.file("filearea.bbs"), records_of(std::vector<file_area>{five, seven}));
    keys({"p", KEY_SNAPSHOT, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_SNAPSHOT, KEY_ESC, KEY_ESC, "x", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shown(0, "filearea.bbs: area 7 (record 2): path: drive Q: is not mapped")) << shots[0];
    EXPECT_TRUE(shown(0, "\xb3   (KORVANE_DRIVE_Q)")) << shots[0];
    EXPECT_TRUE(shown(1, "Select File Area for Editing")) << shots[1];
    EXPECT_NE(bar_row_attrs[1 * 2 + 1], bar_row_attrs[1 * 2]) << "the bar is on the second area";
}

TEST_F(ProblemList, ABoardWithoutProblemsSaysNothingOnTheMainScreen) {
    write_file(dir.file("msgarea.bbs"), records_of(std::vector<msg_area>{make_msg_area(3, "General")}));
    write_file(dir.file("filearea.bbs"), "");
    keys({KEY_SNAPSHOT, "x", "y"});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_FALSE(shown(0, "problem")) << shots[0];
}

// A second event whose errorlevel the screens would refuse, beside the two problems of the fixture.
struct ProblemListWithEvents : ProblemList {
    void SetUp() override {
        ProblemList::SetUp();
        event_rec low = make_event("Backup");
        low.set(event_rec::errorlevel, 3);
        write_file(dir.file("events.bbs"), records_of(std::vector<event_rec>{make_event("Mail"), low}));
    }
};

// The errorlevel field from the title, then 7 typed over it and the event stored.
#define MEND_ERRORLEVEL \
    KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_SHIFT_TAB, KEY_ALT_C, "7", KEY_ENTER, KEY_CTRL_END

TEST_F(ProblemListWithEvents, EnterOnAnEventsProblemOpensThatEventAndTheCountFollowsTheMend) {
    keys({KEY_SNAPSHOT, "p", KEY_DOWN, KEY_ENTER, KEY_SNAPSHOT, MEND_ERRORLEVEL, KEY_ESC, KEY_SNAPSHOT, KEY_ESC,
          KEY_SNAPSHOT, "x", "y", "d"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_TRUE(shown(0, "[ P: 3 problems ]")) << shots[0];
    EXPECT_TRUE(shown(1, "Edit Event Configuration")) << shots[1];
    EXPECT_TRUE(shown(1, "Backup")) << shots[1];
    EXPECT_TRUE(shown(2, "2 problems found.")) << shots[2];
    EXPECT_FALSE(shown(2, "errorlevel")) << shots[2];
    EXPECT_TRUE(shown(3, "[ P: 2 problems ]")) << shots[3];
}

TEST_F(ProblemListWithEvents, TheCountFollowsAMendMadeThroughTheMenus) {
    // The event editor from the main menu, PgDn to the second event.
    keys({"6", KEY_PGDN, MEND_ERRORLEVEL, KEY_ESC, KEY_SNAPSHOT, "x", "y", "d"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shown(0, "[ P: 2 problems ]")) << shots[0];
}

TEST_F(ProblemList, TheUserListIsCheckedAgainOnceItIsNoLongerAsChecked) {
    // The user list is read again only when userlist.bbs is no longer as checked:
    // a user the BBS wrote meanwhile joins the count on the return from the user editor.
    write_file(dir.file("userlist.bbs"), records_of(std::vector<user_rec>{make_user("Ann Able", "Here")}));
    keys({KEY_SNAPSHOT, "8", KEY_SNAPSHOT, KEY_ESC, KEY_SNAPSHOT, "x", "y"});
    hotkey_set(KEY_SNAPSHOT, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        shots.push_back(live->screen_text());
        if (shots.size() == 2) {
            // In the user editor: another program adds a user with no screen length.
            user_rec bad = make_user("Bob Bad", "There");
            bad.set(user_rec::screen_length, 0);
            std::FILE* f = std::fopen((live_dir + "/userlist.bbs").c_str(), "ab");
            EXPECT_TRUE(f && std::fwrite(bad.data(), 1, user_rec::record_size, f) == user_rec::record_size);
            if (f) std::fclose(f);
        }
        return 0;
    });
    live_dir = dir.path();
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_TRUE(shown(0, "[ P: 2 problems ]")) << shots[0];
    EXPECT_TRUE(shown(2, "[ P: 3 problems ]")) << shots[2];
}

TEST_F(ProblemList, ProblemsBeyondTheBoundAreCountedAndSaidInOneLine) {
    // Every user without a screen length: more problems than the list keeps of the user list.
    user_rec bad = make_user("Bob Bad", "There");
    bad.set(user_rec::screen_length, 0);
    const std::size_t users = problems_kept_per_part + 5;
    write_file(dir.file("userlist.bbs"), records_of(std::vector<user_rec>(users, bad)));
    keys({KEY_SNAPSHOT, "p", KEY_END, KEY_SNAPSHOT, KEY_ESC, "x", "y"});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shown(0, "[ P: " + std::to_string(users + 2) + " problems ]")) << shots[0];
    EXPECT_TRUE(shown(1, std::to_string(users + 2) + " problems found.")) << shots[1];
    EXPECT_TRUE(shown(1, "userlist.bbs: user 1000: screen_length: 0 is out of range (9-66)")) << shots[1];
    EXPECT_TRUE(shown(1, "... and 5 more like these (kvcfg check lists them all)")) << shots[1];
}

}  // namespace

namespace {

// A user list large enough to be checked in parts on a host with cores to
// spare: the count, the bound and the order are those of one walk.
TEST_F(ProblemList, ALargeUserListIsCountedAndListedInFileOrder) {
    const std::size_t users = 3 * 8192 + 100;
    std::vector<user_rec> list;
    std::size_t bad = 0;
    for (std::size_t i = 0; i < users; ++i) {
        list.push_back(make_user("User " + std::to_string(i), "Town"));
        if (i % 10 == 9) {
            list.back().set(user_rec::screen_length, 0);
            ++bad;
        }
    }
    write_file(dir.file("userlist.bbs"), records_of(list));
    keys({KEY_SNAPSHOT, "p", KEY_END, KEY_SNAPSHOT, KEY_ESC, "x", "y"});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shown(0, "[ P: " + std::to_string(bad + 2) + " problems ]")) << shots[0];
    // The last kept: the thousandth bad user, the 10000th of the file.
    EXPECT_TRUE(shown(1, "userlist.bbs: user 9990: screen_length: 0 is out of range (9-66)")) << shots[1];
    EXPECT_TRUE(shown(1, "userlist.bbs: user 10000: screen_length: 0 is out of range (9-66)")) << shots[1];
    EXPECT_TRUE(shown(1, "... and " + std::to_string(bad - problems_kept_per_part) + " more like these")) << shots[1];
}

}  // namespace
